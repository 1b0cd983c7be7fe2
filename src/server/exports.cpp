// The entry points of QuenloParameterHandling.so, with the names and results COM hosts expect.
// Nothing else leaves the library (exports.map); no exception crosses these functions.
#include "server/identity.h"
#include "server/server.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include <dlfcn.h>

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
        Dl_info info{};
        if (::dladdr(reinterpret_cast<void *>(&DllRegisterServer), &info) == 0 || !info.dli_fname) {
            complain("cannot find the library's own path");
            return qph::server::hr::SelfRegClass;
        }
        const std::string path = std::filesystem::canonical(info.dli_fname).string();
        std::string error;
        const HResult result = qph::server::registerServer(path, &error);
        if (result != qph::server::hr::Ok)
            complain(error);
        return result;
    } catch (...) {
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
        return qph::server::hr::Fail;
    }
}

QPH_EXPORT HResult DllGetClassObject(const Guid *classId, const Guid *interfaceId, void **object) noexcept
{
    try {
        return qph::server::getClassObject(classId, interfaceId, object);
    } catch (...) {
        return qph::server::hr::Fail;
    }
}

QPH_EXPORT HResult DllCanUnloadNow() noexcept
{
    return qph::server::canUnloadNow();
}
