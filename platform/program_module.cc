#include "platform/program_module.hh"

#include <dlfcn.h>

#include <filesystem>

void* ModuleEntry(const std::string& file, const std::string& what, const char* entry,
                  std::string& problem) {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Without it the folders below would be relative to the current one, and
    // a bare name is looked for on the library path: code from anywhere.
    if (ec || !exe.is_absolute()) {
        problem = what + " (" + file + ") cannot be found: the program's own folder is unknown "
                  "(/proc/self/exe: " + (ec ? ec.message() : exe.string()) + ")";
        return nullptr;
    }
    std::filesystem::path bin = exe.parent_path();
    std::filesystem::path lib = (bin / QRV_MODULE_DIR).lexically_normal();
    problem = what + " (" + file + ") is not installed: it is neither in " + bin.string() +
              " nor in " + lib.string();
    for (const std::filesystem::path& dir : {bin, lib}) {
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
