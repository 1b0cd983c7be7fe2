// The registry through the facade alone: the installed library registered, found by its ProgID
// in any letter case and by its class id, and gone again once unregistered.
#include <QuenloParameterHandling/registry.h>
#include <QuenloParameterHandling/version.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

// Runs one cycle of registering, looking up and unregistering as a plain process and tells the
// outcome by its exit code: 0 with one line on stdout, or 1 after the first step that fails. Each
// look-up needs the entry DllRegisterServer made, and the class id searched for comes from the
// result of the ProgID look-up.
extern "C" std::int32_t DllRegisterServer() noexcept; // the module's HRESULT
extern "C" std::int32_t DllUnregisterServer() noexcept;

namespace {

namespace qph = QuenloParameterHandling;

int fail(const std::string &what)
{
    std::fprintf(stderr, "facade consumer: %s\n", what.c_str());
    return 1;
}

} // namespace

int main()
{
    if (DllRegisterServer() != 0)
        return fail("DllRegisterServer failed");
    std::string error;
    const auto registry = qph::Registry::fromEnvironment(&error);
    if (!registry)
        return fail(error);
    const auto byProgId = registry->findByProgId("quenloparameterhandling.PARAMETERH", &error);
    if (!byProgId)
        return fail("ParameterH is not found by its ProgID: " + error);
    // canonical() resolves symbolic links and throws if the path does not exist, so the entry must
    // name the library's resolved path, not a link to it.
    if (byProgId->progId != "QuenloParameterHandling.ParameterH" ||
        byProgId->library != std::filesystem::canonical(QPH_INSTALLED_LIBRARY))
        return fail("the entry is " + byProgId->progId + " in " + byProgId->library);
    const auto byClassId = registry->findByClassId(byProgId->classId, &error);
    if (!byClassId || byClassId->progId != byProgId->progId)
        return fail("ParameterH is not found by its class id " + byProgId->classId + ": " + error);
    if (registry->findByClassId("not a class id", &error) || error.empty())
        return fail("a malformed class id was taken without a word");
    // The look-up runs only after DllUnregisterServer returned 0, on the registry object made
    // before it.
    if (DllUnregisterServer() != 0 || registry->findByProgId(byProgId->progId))
        return fail("DllUnregisterServer left the entry");
    std::printf("facade consumer: QuenloParameterHandling %s found ParameterH at %s\n", qph::versionString(),
                byProgId->library.c_str());
    return 0;
}
