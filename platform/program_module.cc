/*
 * Looks for a module in the program's own folder, then in QRV_MODULE_DIR taken relative to it, and
 * returns one symbol from the first that loads. The module stays loaded, since the returned
 * pointer leads into it.
 */
#include "platform/program_module.hh"

#include <dlfcn.h>

#include <filesystem>

#include "platform/host_machine.hh"

void* ModuleEntry(const std::string& file, const std::string& what, const char* entry,
                  std::string& problem) {
    std::error_code ec;
    std::filesystem::path bin = ExecutableDir();
    // Without it a bare name would be looked for on the library path.
    if (bin.empty()) {
        problem = what + " (" + file + ") cannot be found: the program's own folder is unknown "
                  "(no /proc/self/exe)";
        return nullptr;
    }
    std::filesystem::path lib = (bin / QRV_MODULE_DIR).lexically_normal();
    // Set before the search as the answer if neither folder has the file. It stays set on success
    // too, so callers must go by the returned pointer.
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
