#include "platform/program_module.hh"

#include <dlfcn.h>

#include <filesystem>

void* ModuleEntry(const std::string& file, const std::string& what, const char* entry,
                  std::string& problem) {
    problem = what + " (" + file + ") is not installed beside the program";
    std::error_code ec;
    std::filesystem::path bin = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
    for (const std::filesystem::path& dir : {bin, bin / QRV_MODULE_DIR}) {
        std::filesystem::path path = dir / file;
        if (void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            if (void* symbol = dlsym(module, entry))
                return symbol;
            problem = dlerror();
            return nullptr;
        }
        if (std::filesystem::exists(path, ec))  // there, but it cannot be loaded
            problem = dlerror();
    }
    return nullptr;
}
