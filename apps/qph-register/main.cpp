// qph-register [--unregister] LIBRARY: loads a server library and calls its DllRegisterServer (or
// DllUnregisterServer), which writes (or removes) its classes' entries in the registry folder of
// the environment ($QPH_REGISTRY). The package's maintainer scripts register the installed
// library for every user with it.
#include "server/loader.h"

#include <cstdio>
#include <string>
#include <string_view>

int main(int argc, char **argv)
{
    bool unregister = false;
    std::string library;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--unregister")
            unregister = true;
        else if (library.empty() && !arg.starts_with("--"))
            library = arg;
        else {
            library.clear(); // anything else is a usage error
            break;
        }
    }
    if (library.empty()) {
        std::fprintf(stderr, "usage: qph-register [--unregister] LIBRARY\n");
        return 2;
    }
    std::string error;
    const auto module = qph::server::ServerModule::load(library, &error);
    if (!module) {
        std::fprintf(stderr, "qph-register: %s\n", error.c_str());
        return 1;
    }
    const auto result = unregister ? module->unregisterServer() : module->registerServer();
    if (result != qph::server::hr::Ok) {
        std::fprintf(stderr, "qph-register: %s of %s failed (0x%08X)\n", unregister ? "DllUnregisterServer" : "DllRegisterServer",
                     library.c_str(), static_cast<unsigned>(result));
        return 1;
    }
    return 0;
}
