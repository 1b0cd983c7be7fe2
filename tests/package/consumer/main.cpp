// Registers the installed library, finds ParameterH by its ProgID, creates it through the
// library's factory on a small site and drives it by its automation interface, as an HMI
// runtime would.
#include <automation/runtime_error.h>
#include <server/identity.h>
#include <server/loader.h>
#include <server/registry.h>

#include "recording_site.h"

#include <cstdio>
#include <filesystem>
#include <vector>

// C linkage makes these names match the library's unmangled exports; declared as C++ functions
// they would not link.
extern "C" qph::server::HResult DllRegisterServer() noexcept;
extern "C" qph::server::HResult DllUnregisterServer() noexcept;
extern "C" qph::server::HResult DllCanUnloadNow() noexcept;

namespace {

using namespace qph;

// Machine 1 of one, all its handshake words 0.
class Variables final : public VariableAccess {
public:
    // Notes the name before answering, so main can tell from a non-empty list that the control has
    // read something. Any name other than the machine count answers 0, unknown ones included.
    Variant ReadVariable(const std::string &name) override
    {
        reads.push_back(name);
        return Int16(name == "parameter<.maschinenanzahl>" ? 1 : 0);
    }
    // Writes are accepted and dropped, and both Variant arguments stay as the caller passed them.
    void WriteVariable(const std::string &, Variant &, Variant &) override {}
    std::vector<std::string> reads;
};

// Accepts any call and answers with an empty Variant, so what the control reports is not kept or
// printed.
class Reporter final : public AutomationObject {
public:
    std::string className() const override { return "Reporter"; }
    Variant call(const Member &, std::span<Variant>) override { return {}; }
};

int fail(const std::string &what)
{
    std::fprintf(stderr, "consumer: %s\n", what.c_str());
    return 1;
}

} // namespace

// Each step builds on the one before, and the first that fails ends the program with exit code 1.
int main()
{
    namespace server = qph::server;
    if (DllRegisterServer() != server::hr::Ok)
        return fail("DllRegisterServer failed");
    std::string error;
    // The lookup finds the entry only if DllRegisterServer wrote to the registry that the
    // environment names here.
    const auto registry = server::Registry::fromEnvironment(&error);
    if (!registry)
        return fail(error);
    const auto entry = registry->findByProgId(server::kProgId);
    if (!entry || entry->classId != server::kClassId)
        return fail("ParameterH is not registered in " + registry->folder().string());
    // canonical resolves symbolic links and throws if the file does not exist, so the entry must
    // hold the resolved path.
    if (entry->library != std::filesystem::canonical(QPH_INSTALLED_LIBRARY))
        return fail("the entry names " + entry->library + ", not the installed library");
    {
        // The block ends the control's life before the unload check below. Within it the control
        // is declared last and so destroyed first, while its page still exists.
        auto variables = std::make_shared<Variables>();
        qph::testing::RecordingSite page(variables, std::make_shared<Reporter>());
        auto control = server::createControlByProgId(*registry, server::kProgId, page, &error);
        if (!control)
            return fail(error);
        // Maschine by the dispatch id the type library publishes for it, Start by name.
        control->set(Member(server::kDispatchMembers[0].dispid), Variant(Int16(1)));
        // Start comes after Maschine, so the control already has its machine number when it
        // starts.
        control->set(Member("Start"), Variant::boolean(True));
        if (variables->reads.empty() || page.elements["Timer"]->properties["Enabled"] != Variant::boolean(True))
            return fail("the control did not start on its machine");
        if (DllCanUnloadNow() != server::hr::False)
            return fail("the library could be unloaded under a live control");
    }
    if (DllCanUnloadNow() != server::hr::Ok)
        return fail("the library is still held after the control was released");
    if (DllUnregisterServer() != server::hr::Ok || registry->findByProgId(server::kProgId))
        return fail("DllUnregisterServer left the entry");
    std::puts("consumer: ParameterH registered, created, driven and released");
    return 0;
}
