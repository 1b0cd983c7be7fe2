// A host of the registered library through the facade alone: the installed library loaded with
// the loader's checks and registered, ParameterH found by its ProgID in any letter case and by
// its class id in the installed library, and gone again once unregistered. Creating the control
// through the library's factory takes the platform's site, which stays inside the library; the
// server's unit test drives that path (tests/unit/server_test.cpp).
#include <QuenloParameterHandling/registry.h>
#include <QuenloParameterHandling/version.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

namespace qph = QuenloParameterHandling;

// The identity hosts have registered the control under since its first release.
constexpr const char *kProgId = "QuenloParameterHandling.ParameterH";
constexpr const char *kClassId = "{EA326AFF-CE94-4224-9B22-9EE7E0326043}";

int fail(const std::string &what)
{
    std::fprintf(stderr, "consumer: %s\n", what.c_str());
    return 1;
}

} // namespace

int main()
{
    std::string error;
    const std::string installed = std::filesystem::canonical(QPH_INSTALLED_LIBRARY);
    const auto library = qph::ServerLibrary::load(installed, &error);
    if (!library)
        return fail(error);
    if (!library->registerServer())
        return fail("DllRegisterServer failed");
    const auto registry = qph::Registry::fromEnvironment(&error);
    if (!registry)
        return fail(error);
    const auto byProgId = registry->findByProgId("quenloparameterhandling.PARAMETERH", &error);
    if (!byProgId)
        return fail("ParameterH is not found by its ProgID in " + registry->folders().front() + ": " + error);
    if (byProgId->progId != kProgId || byProgId->classId != kClassId)
        return fail("the entry is " + byProgId->progId + " " + byProgId->classId);
    if (byProgId->library != installed)
        return fail("the entry names " + byProgId->library + ", not the installed library");
    const auto byClassId = registry->findByClassId(byProgId->classId, &error);
    if (!byClassId || byClassId->progId != byProgId->progId)
        return fail("ParameterH is not found by its class id " + byProgId->classId + ": " + error);
    if (registry->findByClassId("not a class id", &error) || error.empty())
        return fail("a malformed class id was taken without a word");
    if (!library->canUnloadNow())
        return fail("the library is held though it made no control");
    if (!library->unregisterServer() || registry->findByProgId(kProgId))
        return fail("DllUnregisterServer left the entry");
    std::printf("consumer: QuenloParameterHandling %s registered, found and unregistered ParameterH at %s\n",
                qph::versionString(), byProgId->library.c_str());
    return 0;
}
