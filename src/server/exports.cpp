// The entry points of QuenloParameterHandling.so, with the names and results COM hosts expect.
// Nothing else leaves the library (exports.map); no exception crosses these functions.
#include "server/identity.h"
#include "server/server.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include <dlfcn.h>
#include <link.h>

#define QPH_EXPORT extern "C" __attribute__((visibility("default")))

using qph::server::Guid;
using qph::server::HResult;

QPH_EXPORT HResult DllRegisterServer() noexcept;
QPH_EXPORT HResult DllUnregisterServer() noexcept;
QPH_EXPORT HResult DllGetClassObject(const Guid *classId, const Guid *interfaceId, void **object) noexcept;
QPH_EXPORT HResult DllCanUnloadNow() noexcept;

namespace {

// The version resource, readable with `readelf -p .qph_version QuenloParameterHandling.so`.
constexpr std::string_view kVersionParts[] = {"FileVersion=", qph::server::kFileVersion, ";ProductVersion=",
                                              qph::server::kProductVersion, ";Language=", qph::server::kLanguage,
                                              ";OLESelfRegister"};
constexpr std::array<char, 128> versionResource()
{
    std::array<char, 128> text{};
    std::size_t at = 0;
    for (std::string_view part : kVersionParts)
        for (char c : part)
            text.at(at++) = c;
    return text;
}
[[gnu::used, gnu::section(".qph_version")]] constexpr std::array<char, 128> kVersionResource = versionResource();

void complain(const std::string &what)
{
    std::fprintf(stderr, "QuenloParameterHandling: %s\n", what.c_str());
}

} // namespace

QPH_EXPORT HResult DllRegisterServer() noexcept
{
    try {
        // The loader's name of the library may be relative to a folder the host has since left;
        // the folder it was loaded from (its origin) is absolute.
        Dl_info info{};
        link_map *object = nullptr;
        std::array<char, 4096> origin{};
        if (::dladdr1(reinterpret_cast<void *>(&DllRegisterServer), &info, reinterpret_cast<void **>(&object),
                      RTLD_DL_LINKMAP) == 0 ||
            !object || !info.dli_fname || ::dlinfo(object, RTLD_DI_ORIGIN, origin.data()) != 0) {
            complain("cannot find the library's own path");
            return qph::server::hr::SelfRegClass;
        }
        const std::filesystem::path file = std::filesystem::path(origin.data()) / std::filesystem::path(info.dli_fname).filename();
        const std::string path = std::filesystem::canonical(file).string();
        std::string error;
        const HResult result = qph::server::registerServer(path, &error);
        if (result != qph::server::hr::Ok)
            complain(error);
        return result;
    } catch (...) {
        // An entry point of the module: nothing may cross into the loader; failure is its result code.
        return qph::server::hr::Fail;
    }
}

QPH_EXPORT HResult DllUnregisterServer() noexcept
{
    try {
        std::string error;
        const HResult result = qph::server::unregisterServer(&error);
        if (result != qph::server::hr::Ok)
            complain(error);
        return result;
    } catch (...) {
        // An entry point of the module: nothing may cross into the loader; failure is its result code.
        return qph::server::hr::Fail;
    }
}

QPH_EXPORT HResult DllGetClassObject(const Guid *classId, const Guid *interfaceId, void **object) noexcept
{
    try {
        return qph::server::getClassObject(classId, interfaceId, object);
    } catch (...) {
        // An entry point of the module: nothing may cross into the loader; failure is its result code.
        return qph::server::hr::Fail;
    }
}

QPH_EXPORT HResult DllCanUnloadNow() noexcept
{
    return qph::server::canUnloadNow();
}
