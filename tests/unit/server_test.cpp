// The library as a registered server: QuenloParameterHandling.so registered into a temporary
// registry, found by ProgID and class id, its control made by the factory and driven by dispatch
// id, and the unload rule of its entry points.
#include "automation/runtime_error.h"
#include "control/parameter_h.h"
#include "server/identity.h"
#include "server/loader.h"
#include "server/registry.h"

#include "unit/recording_site.h"
#include "support/fresh_thread.h"
#include "unit/scratch_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <sys/stat.h>

#ifndef QPH_SERVER_LIBRARY
#error "QPH_SERVER_LIBRARY names the built QuenloParameterHandling.so"
#endif

namespace qph::server {
namespace {

namespace fs = std::filesystem;

using qph::test::onFreshThread;

// Keeps the first argument of each ErrMessage call as a number and answers other calls with an
// empty value. The drive test searches these numbers for 5001 to show that an error raised in
// FakeVariables was reported from inside the library.
class FakeReporter final : public AutomationObject {
public:
    std::string className() const override { return "ErrorReporter"; }
    Variant call(const Member &member, std::span<Variant> args) override
    {
        if (member.is("ErrMessage"))
            numbers.push_back(toDouble(args[0]));
        return {};
    }
    std::vector<double> numbers;
};

// Five machines M1..M5 whose handshake words are all 0; any other name is an error of its own.
class FakeVariables final : public VariableAccess {
public:
    // The number is distinctive so that the test can tell this raise from other errors the control
    // may report.
    static constexpr Int32 kUnknownVariable = 5001;
    Variant ReadVariable(const std::string &name) override
    {
        // Recorded before the name is judged, so a read that ends in an error is in the list too.
        reads.push_back(name);
        if (name == "parameter<.maschinenanzahl>")
            return Int16(5);
        // The prefix is 24 characters long, so position 24 is the first one after it:
        // "parameter<.maschinenbez_2>" answers "M2". One character is taken, which limits the
        // machine numbers to a single digit.
        if (name.starts_with("parameter<.maschinenbez_"))
            return "M" + name.substr(24, 1);
        if (name == "parameter<.aufloesung>")
            return Int16(1280);
        // Matched by prefix, so the words of each machine on channel Ch1 answer 0, such as
        // "Ch1.M2_T_rezept<.mM2_mw_ph_bits_zs>", which the drive test looks for.
        if (name.starts_with("Ch1.") || name.starts_with("Ch-1.param_client<.formatdatum>"))
            return Int16(0);
        // Throws, which is why the function needs no return after it. A name the control asks for
        // beyond those above therefore becomes an error it has to trap.
        raise(kUnknownVariable, "no such variable", "FakeVariables");
    }
    // Writes are dropped and the result argument is left as it came, so no test here can check
    // what the control wrote.
    void WriteVariable(const std::string &, Variant &, Variant &) override {}
    std::vector<std::string> reads;
};

// The control's host, with the variables and the reporter above.
struct TestSite {
    // The two fakes must be declared before the site: members are initialised in declaration order
    // and the site is built from both pointers. The test keeps its own share in them to read their
    // records afterwards.
    std::shared_ptr<FakeVariables> variables = std::make_shared<FakeVariables>();
    std::shared_ptr<FakeReporter> reporter = std::make_shared<FakeReporter>();
    qph::testing::RecordingSite site{variables, reporter};
};

// The four entry points as a host resolves them from the library it loaded.
struct EntryPoints {
    void *handle = nullptr;
    HResult (*registerServer)() = nullptr;
    HResult (*unregisterServer)() = nullptr;
    HResult (*getClassObject)(const Guid *, const Guid *, void **) = nullptr;
    HResult (*canUnloadNow)() = nullptr;

    // RTLD_NOW makes an unresolved symbol fail here rather than at a later call, and RTLD_LOCAL
    // keeps the library's symbols from serving later loads. If the load fails the function
    // pointers stay null.
    explicit EntryPoints(const char *path) : handle(::dlopen(path, RTLD_NOW | RTLD_LOCAL))
    {
        if (!handle)
            return;
        registerServer = reinterpret_cast<HResult (*)()>(::dlsym(handle, "DllRegisterServer"));
        unregisterServer = reinterpret_cast<HResult (*)()>(::dlsym(handle, "DllUnregisterServer"));
        getClassObject =
            reinterpret_cast<HResult (*)(const Guid *, const Guid *, void **)>(::dlsym(handle, "DllGetClassObject"));
        canUnloadNow = reinterpret_cast<HResult (*)()>(::dlsym(handle, "DllCanUnloadNow"));
    }
    // Gives up this object's hold on the library. Controls and factories from it must be released
    // earlier, because their code lives there.
    ~EntryPoints()
    {
        if (handle)
            ::dlclose(handle);
    }
    // False both for a failed load and for a missing entry point, so one check before the first
    // call covers the two.
    bool complete() const { return registerServer && unregisterServer && getClassObject && canUnloadNow; }
};

// A registry folder of its own for each test, named by QPH_REGISTRY as a host would be given it.
class ServerTest : public ::testing::Test {
protected:
    // If the scratch folder could not be made, the assertion ends the set-up and the test body is
    // skipped. TearDown still runs, but nothing has been saved by then, so it changes nothing.
    void SetUp() override
    {
        ASSERT_FALSE(scratch_.path().empty());
        root_ = scratch_.path();
        // Only the name is set; the folder is not created. A later check that a refused write
        // leaves no folder behind depends on this.
        folder_ = root_ / "registry";
        // All three are saved before the first change, because registryFolderFromTheEnvironment
        // overwrites each of them.
        saveEnv("QPH_REGISTRY");
        saveEnv("XDG_DATA_HOME");
        saveEnv("HOME");
        ::setenv("QPH_REGISTRY", folder_.c_str(), 1);
    }
    void TearDown() override
    {
        // An empty optional means the variable did not exist before the test, so it is removed
        // again rather than set to an empty string.
        for (const auto &[name, value] : savedEnv_)
            value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    }
    void saveEnv(const char *name)
    {
        const char *value = std::getenv(name);
        // The text is copied because the pointer getenv returns may no longer hold once the
        // variable is changed.
        savedEnv_[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }

    ScratchFolder scratch_;
    fs::path root_, folder_;
    std::map<std::string, std::optional<std::string>> savedEnv_;
};

TEST_F(ServerTest, registerFindCreateDriveReleaseUnregister)
{
    EntryPoints dll(QPH_SERVER_LIBRARY);
    ASSERT_TRUE(dll.complete()) << ::dlerror();
    // The starting point: nothing has been handed out, so the library may go. The checks after
    // each release expect this same answer.
    EXPECT_EQ(dll.canUnloadNow(), hr::Ok);

    ASSERT_EQ(dll.registerServer(), hr::Ok);
    // Opened on the folder directly, while the library has to find it through QPH_REGISTRY. The
    // lookup succeeds only if the library wrote to that very place.
    const Registry registry(folder_);
    const auto entry = registry.findByProgId("QuenloParameterHandling.ParameterH");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->classId, kClassId);
    // The build may name the library by a relative path or a link, so the comparison uses the
    // resolved path.
    EXPECT_EQ(entry->library, fs::canonical(QPH_SERVER_LIBRARY).string());
    EXPECT_EQ(entry->value("TypeLib.LibID"), "{DF4E5BC7-0CC3-48A9-94D4-957E325A8A41}");
    EXPECT_EQ(entry->value("TypeLib.Version"), "1.0");
    EXPECT_EQ(entry->value("Class.MiscStatus"), "0x20191");
    EXPECT_EQ(entry->value("Class.ToolboxBitmap"), "30000");
    EXPECT_EQ(entry->value("Interface _ParameterH.IID"), "{48B12C87-82A0-4020-BA5F-A538DDB28592}");
    EXPECT_EQ(entry->value("Interface __ParameterH.IID"), "{7F010F69-061F-41D2-ABCC-C986CB285E71}");
    EXPECT_EQ(entry->value("Version.FileVersion"), "1.00.0001");
    ASSERT_TRUE(registry.findByClassId(kClassId));
    EXPECT_EQ(registry.findByClassId(kClassId)->progId, entry->progId);

    // A failed assertion in here returns from the lambda only; the unregistering below still runs.
    onFreshThread([&] {
        void *object = nullptr;
        ASSERT_EQ(dll.getClassObject(&entry->classId, &kClassFactoryIid, &object), hr::Ok);
        // Takes over the reference that getClassObject handed out. Were it counted a second time,
        // the library would still be held at the end of this block.
        FactoryRef factory(static_cast<ClassFactory *>(object));
        TestSite host;
        auto &site = host.site;
        std::shared_ptr<AutomationObject> control = factory->CreateInstance(site);
        ASSERT_TRUE(control);
        // The factory goes first, so that the hold seen in the next check can come from the
        // control alone.
        factory.reset();
        EXPECT_EQ(dll.canUnloadNow(), hr::False) << "a live control keeps the library loaded";

        // The ids are written as plain numbers, so they do not follow a change of the library's
        // constants. The machine is set before Start because Start works on the machine chosen by
        // then.
        control->set(Member(0x68030000), Variant(Int16(2)));
        control->set(Member(0x68030001), Variant::boolean(True));

        // Maschine 2 chose M2, Start ran Init and one poll cycle on it and armed the timer.
        const auto &reads = host.variables->reads;
        EXPECT_NE(std::find(reads.begin(), reads.end(), "parameter<.maschinenanzahl>"), reads.end());
        EXPECT_NE(std::find(reads.begin(), reads.end(), "Ch1.M2_T_rezept<.mM2_mw_ph_bits_zs>"), reads.end());
        // Asserted first because the next line goes through the pointer stored under this key.
        ASSERT_TRUE(site.elements.count("Timer"));
        EXPECT_EQ(site.elements["Timer"]->properties["Enabled"], Variant::boolean(True));
        EXPECT_GT(site.canvas.lines, 0) << "Start draws the frame";
        // The host's own error type, thrown across the library boundary, reached the trap as itself.
        EXPECT_NE(std::find(host.reporter->numbers.begin(), host.reporter->numbers.end(),
                            double(FakeVariables::kUnknownVariable)),
                  host.reporter->numbers.end());

        // Released while the host and the library handle still exist, as the control's own
        // clean-up code lies in the library.
        control.reset();
        EXPECT_EQ(dll.canUnloadNow(), hr::Ok);
    });

    ASSERT_EQ(dll.unregisterServer(), hr::Ok);
    // The Registry object is the one made before the removal, so this also shows that a lookup
    // reads the folder anew instead of remembering the entry.
    EXPECT_FALSE(registry.findByProgId("QuenloParameterHandling.ParameterH"));
    EXPECT_FALSE(fs::exists(registry.entryPath(kClassId)));
    EXPECT_EQ(dll.unregisterServer(), hr::Ok) << "unregistering twice is no error";
}

// A host that loaded the library by a name relative to its folder at the time, and has left
// that folder since, still registers the library's real path.
TEST_F(ServerTest, registrationNamesTheLibraryWhereverTheHostWentSince)
{
    // Resolved before the working folder changes, since a relative QPH_SERVER_LIBRARY would mean
    // another file afterwards.
    const fs::path library = fs::canonical(QPH_SERVER_LIBRARY);
    const fs::path before = fs::current_path();
    fs::current_path(library.parent_path());
    // The "./" matters: dlopen looks up a name without a slash on its search path, not in the
    // current folder.
    EntryPoints dll(("./" + library.filename().string()).c_str());
    fs::current_path(root_);
    // The results are kept and asserted only after the working folder is restored. An assertion
    // failing earlier would leave the test and leave the process in the scratch folder for the
    // tests that follow.
    const bool loaded = dll.complete();
    const HResult registered = loaded ? dll.registerServer() : hr::Fail;
    fs::current_path(before);
    ASSERT_TRUE(loaded) << ::dlerror();
    ASSERT_EQ(registered, hr::Ok);
    const auto entry = Registry(folder_).findByProgId("QuenloParameterHandling.ParameterH");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->library, library.string());
    EXPECT_EQ(dll.unregisterServer(), hr::Ok);
}

// The loader opens the library through its descriptor; the library still registers its real path.
TEST_F(ServerTest, aLibraryLoadedThroughItsDescriptorRegistersItsRealPath)
{
    const std::string library = fs::canonical(QPH_SERVER_LIBRARY).string();
    std::string error;
    // The path is made absolute first, because load refuses a relative one.
    const auto module = ServerModule::load(library, &error);
    ASSERT_TRUE(module) << error;
    ASSERT_EQ(module->registerServer(), hr::Ok);
    const auto entry = Registry(folder_).findByClassId(kClassId, &error);
    ASSERT_TRUE(entry) << error;
    EXPECT_EQ(entry->library, library);
    EXPECT_EQ(module->unregisterServer(), hr::Ok);
}

// References and locks each hold the library. The test passes the hold from one to the other, then
// checks that surplus releases do not upset the count.
TEST_F(ServerTest, factoryReferencesAndLocksHoldTheLibrary)
{
    EntryPoints dll(QPH_SERVER_LIBRARY);
    ASSERT_TRUE(dll.complete());
    void *object = nullptr;
    ASSERT_EQ(dll.getClassObject(&kClassId, &kClassFactoryIid, &object), hr::Ok);
    auto *factory = static_cast<ClassFactory *>(object);
    EXPECT_EQ(dll.canUnloadNow(), hr::False) << "a referenced factory";
    // Locked before the reference is released, so there is no moment between the two at which the
    // library may go.
    EXPECT_EQ(factory->LockServer(true), hr::Ok);
    // The raw pointer is used again below, so the test relies on the factory object outliving its
    // last reference.
    factory->Release();
    EXPECT_EQ(dll.canUnloadNow(), hr::False) << "a locked server";
    EXPECT_EQ(factory->LockServer(false), hr::Ok);
    EXPECT_EQ(dll.canUnloadNow(), hr::Ok);
    // An unbalanced unlock or release must not make a later lock count for nothing.
    factory->LockServer(false);
    // Both counts are already zero here and must stay there. If the unlock took the lock count to
    // -1, the next lock would only bring it back to 0 and the library would seem free to unload
    // while locked.
    factory->Release();
    factory->LockServer(true);
    EXPECT_EQ(dll.canUnloadNow(), hr::False);
    factory->LockServer(false);
    EXPECT_EQ(dll.canUnloadNow(), hr::Ok);
}

TEST_F(ServerTest, getClassObjectRefusals)
{
    EntryPoints dll(QPH_SERVER_LIBRARY);
    ASSERT_TRUE(dll.complete());
    const Guid other = guid("{00000001-0000-0000-C000-000000000046}"); // COM's IClassFactory
    // Each row spoils one argument of an otherwise valid call, so the expected code belongs to
    // that argument. The first row passes an interface's id where a class id is due.
    struct Case {
        const Guid *classId;
        const Guid *interfaceId;
        HResult expected;
    } cases[] = {
        {&kDispatchInterface.iid, &kClassFactoryIid, hr::ClassNotAvailable},
        {&kClassId, &other, hr::NoInterface},
        {nullptr, &kClassFactoryIid, hr::Pointer},
        {&kClassId, nullptr, hr::Pointer},
    };
    for (const Case &c : cases) {
        // Starts as a non-null value so that the check below proves the call cleared it.
        void *object = reinterpret_cast<void *>(1);
        EXPECT_EQ(dll.getClassObject(c.classId, c.interfaceId, &object), c.expected);
        EXPECT_EQ(object, nullptr) << "a refused call hands out nothing";
    }
    // Kept out of the table because there is no place for a result to be cleared.
    EXPECT_EQ(dll.getClassObject(&kClassId, &kClassFactoryIid, nullptr), hr::Pointer);
    // None of the refused calls may leave a reference behind.
    EXPECT_EQ(dll.canUnloadNow(), hr::Ok);
}

TEST_F(ServerTest, hostCreatesTheControlByProgIdAndClassId)
{
    {
        // This handle is closed at the end of the block, so the controls below are created from
        // the entry on disk and the library it names.
        EntryPoints dll(QPH_SERVER_LIBRARY);
        ASSERT_EQ(dll.registerServer(), hr::Ok);
    }
    const auto registry = Registry::fromEnvironment();
    ASSERT_TRUE(registry);
    EXPECT_EQ(registry->folder(), folder_);
    onFreshThread([&] {
        TestSite host;
        auto &site = host.site;
        std::string error;
        // The ProgID is given in lower case on purpose: the lookup ignores case.
        auto byProgId = createControlByProgId(*registry, "quenloparameterhandling.parameterh", site, &error);
        ASSERT_TRUE(byProgId) << error;
        auto byClassId = createControlByClassId(*registry, kClassId, site, &error);
        ASSERT_TRUE(byClassId) << error;
        // Loading a library that is already open yields the same instance, so this module reports
        // on the very counts the two controls hold. It must be the same file for that to work.
        auto module = ServerModule::load(fs::canonical(QPH_SERVER_LIBRARY).string());
        ASSERT_TRUE(module);
        byProgId->set(Member(dispid::Maschine), Variant(Int16(1)));
        // Two controls live until here. Releasing one leaves one, so the answer is still False,
        // and only the second release turns it to Ok.
        byProgId.reset();
        EXPECT_EQ(module->canUnloadNow(), hr::False) << "the second control still lives";
        byClassId.reset();
        EXPECT_EQ(module->canUnloadNow(), hr::Ok);

        // An unknown ProgID gives an empty result, not an exception, and the error text must name
        // what was looked for.
        EXPECT_FALSE(createControlByProgId(*registry, "QuenloParameterHandling.Other", site, &error));
        EXPECT_NE(error.find("QuenloParameterHandling.Other"), std::string::npos);
    });
    // Driven as a host drives it: Maschine by the dispatch id the type library publishes, Start
    // by name.
    onFreshThread([&] {
        TestSite driven;
        std::string error;
        auto control = createControlByProgId(*registry, kProgId, driven.site, &error);
        ASSERT_TRUE(control) << error;
        auto module = ServerModule::load(fs::canonical(QPH_SERVER_LIBRARY).string());
        ASSERT_TRUE(module);
        // Depends on the first row of the table being Maschine; reordering the table would drive
        // another member.
        control->set(Member(kDispatchMembers[0].dispid), Variant(Int16(1)));
        control->set(Member("Start"), Variant::boolean(True));
        EXPECT_FALSE(driven.variables->reads.empty()) << "the control did not poll its machine";
        EXPECT_EQ(driven.site.elements["Timer"]->properties["Enabled"], Variant::boolean(True));
        EXPECT_EQ(module->canUnloadNow(), hr::False) << "the library could be unloaded under a live control";
        control.reset();
        EXPECT_EQ(module->canUnloadNow(), hr::Ok) << "the library is still held after the control was released";
    });
}

TEST_F(ServerTest, loaderRefusesALibraryOthersCanChange)
{
    // A copy is used so that the modes can be changed without touching the built library. Its mode
    // is set explicitly before each load, since copy_file carries over that of the source.
    const fs::path copy = root_ / "QuenloParameterHandling.so";
    fs::copy_file(QPH_SERVER_LIBRARY, copy);
    ::chmod(copy.c_str(), 0664);
    std::string error;
    EXPECT_FALSE(ServerModule::load(copy.string(), &error));
    EXPECT_NE(error.find("is writable by group or others (mode 0664)"), std::string::npos) << error;
    ::chmod(copy.c_str(), 0644);
    // The same file loads once the group's write bit is gone, so the refusal above was due to the
    // mode alone.
    EXPECT_TRUE(ServerModule::load(copy.string(), &error)) << error;
    EXPECT_FALSE(ServerModule::load("QuenloParameterHandling.so", &error)) << "a relative path";
    EXPECT_FALSE(ServerModule::load((root_ / "missing.so").string(), &error));
}

TEST_F(ServerTest, registryFolderFromTheEnvironment)
{
    // The order is QPH_REGISTRY, then XDG_DATA_HOME, then HOME. An empty QPH_REGISTRY counts as
    // unset and a relative XDG_DATA_HOME is passed over for HOME, but a relative QPH_REGISTRY is
    // an error with no fallback.
    struct Case {
        const char *registry, *xdg, *home;
        std::optional<std::string> folder;
    } cases[] = {
        {"/srv/reg", "/x", "/h", "/srv/reg"},
        {"", "/x", "/h", "/x/QuenloParameterHandling/registry"},
        {nullptr, "relative", "/h", "/h/.local/share/QuenloParameterHandling/registry"},
        {nullptr, nullptr, "/h", "/h/.local/share/QuenloParameterHandling/registry"},
        {"relative/reg", "/x", "/h", std::nullopt},
        {nullptr, nullptr, nullptr, std::nullopt},
    };
    // A null value removes the variable while "" sets it empty, two cases the table keeps apart.
    const auto put = [](const char *name, const char *value) {
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    };
    for (const Case &c : cases) {
        put("QPH_REGISTRY", c.registry);
        put("XDG_DATA_HOME", c.xdg);
        put("HOME", c.home);
        std::string error;
        const auto registry = Registry::fromEnvironment(&error);
        EXPECT_EQ(registry ? std::optional(registry->folder().string()) : std::nullopt, c.folder)
            << (c.registry ? c.registry : "-") << " " << (c.xdg ? c.xdg : "-");
        if (!c.folder) {
            EXPECT_FALSE(error.empty());
        } else {
            // The package's registration is read after the user's own, unless QPH_REGISTRY names the one folder.
            const bool overridden = c.registry && *c.registry;
            // The second row's empty QPH_REGISTRY is no override, so the system folder is still
            // expected there.
            EXPECT_EQ(registry->readAfter(), overridden ? std::vector<fs::path>{}
                                                        : std::vector<fs::path>{fs::path(kSystemRegistryFolder)});
        }
    }
}

// The user's registration hides the system's for the same class; a class only the system folder
// has is still found; writing and removing never touch the system folder.
TEST_F(ServerTest, theSystemFolderIsReadAfterTheUsersOwn)
{
    const fs::path system = root_ / "system";
    const Guid shared = guid("{11111111-2222-3333-4444-555555555555}");
    const Guid systemOnly = guid("{66666666-2222-3333-4444-555555555555}");
    // The system entries are written through a Registry of their own, because one with further
    // folders to read writes only to its first.
    ASSERT_TRUE(Registry(system).write({"Vendor.Thing", shared, "/usr/lib/system-thing.so", {}}));
    ASSERT_TRUE(Registry(system).write({"Vendor.Other", systemOnly, "/usr/lib/other.so", {}}));
    const Registry registry(folder_, {system});
    // The user's folder does not exist yet, so the lookup must take a missing folder as an empty
    // one and go on to the next.
    EXPECT_EQ(registry.findByProgId("vendor.thing")->library, "/usr/lib/system-thing.so") << "the user has none yet";

    ASSERT_TRUE(registry.write({"Vendor.Thing", shared, "/home/op/thing.so", {}}));
    EXPECT_EQ(registry.findByProgId("Vendor.Thing")->library, "/home/op/thing.so");
    EXPECT_EQ(registry.findByClassId(shared)->library, "/home/op/thing.so");
    EXPECT_EQ(registry.findByClassId(systemOnly)->progId, "Vendor.Other");
    // The shared class is present in both folders but may be listed only once, with the user's
    // library, and the user's entries come first.
    std::vector<std::string> libraries;
    for (const ClassEntry &entry : registry.entries())
        libraries.push_back(entry.library);
    EXPECT_EQ(libraries, (std::vector<std::string>{"/home/op/thing.so", "/usr/lib/other.so"}));

    // Removing the user's entry uncovers the system's, which had been hidden, not replaced.
    ASSERT_TRUE(registry.remove(shared));
    EXPECT_EQ(registry.findByClassId(shared)->library, "/usr/lib/system-thing.so") << "the system's entry stays";
    EXPECT_TRUE(registry.remove(systemOnly)) << "not the user's: nothing to remove";
    EXPECT_TRUE(Registry(system).findByClassId(systemOnly));
}

TEST(ServerGuid, readsAndWritesTheRegistryForm)
{
    EXPECT_EQ(toString(kClassId), "{EA326AFF-CE94-4224-9B22-9EE7E0326043}");
    EXPECT_EQ(toString(kTypeLibrary.libId), "{DF4E5BC7-0CC3-48A9-94D4-957E325A8A41}");
    EXPECT_EQ(parseGuid("ea326aff-ce94-4224-9b22-9ee7e0326043"), kClassId) << "no braces, lower case";
    // The last two groups are stored byte by byte in the order written, so "9B22" begins with 0x9B
    // whatever the machine's byte order.
    EXPECT_EQ(kClassId.data4[0], 0x9B);
    // In turn: empty, one digit short, an underscore for a hyphen, a letter that is no hex digit,
    // and a closing brace without its opening one. Braces may be left out, but only as a pair.
    for (const char *bad : {"", "{EA326AFF-CE94-4224-9B22-9EE7E032604}", "{EA326AFF-CE94-4224-9B22_9EE7E0326043}",
                            "{EA326AFF-CE94-4224-9B22-9EE7E032604G}", "EA326AFF-CE94-4224-9B22-9EE7E0326043}"})
        EXPECT_FALSE(parseGuid(bad)) << bad;
}

TEST_F(ServerTest, entriesRoundTripAndMalformedOnesAreRefused)
{
    ClassEntry entry{"Vendor.Thing", guid("{11111111-2222-3333-4444-555555555555}"), "/usr/lib/thing.so",
                     {{"TypeLib.Name", "Thing"}, {"Interface _Thing.Go", "0x1 method ()"}}};
    const auto parsed = parseEntry(formatEntry(entry));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->progId, entry.progId);
    EXPECT_EQ(parsed->classId, entry.classId);
    EXPECT_EQ(parsed->library, entry.library);
    EXPECT_EQ(parsed->values, entry.values);

    const char *malformed[] = {
        "[Class]\nProgID = A.B\nLibrary = /l.so\n",                                // no class id
        "[Class]\nProgID = A.B\nClassID = {1234}\nLibrary = /l.so\n",              // bad class id
        "ProgID = A.B\n[Class]\nClassID = {11111111-2222-3333-4444-555555555555}\nLibrary = /l.so\n", // no section
        "[Class]\nProgID A.B\nClassID = {11111111-2222-3333-4444-555555555555}\nLibrary = /l.so\n",  // no '='
        "[Class\nProgID = A.B\nClassID = {11111111-2222-3333-4444-555555555555}\nLibrary = /l.so\n", // open section
    };
    for (const char *text : malformed)
        EXPECT_FALSE(parseEntry(text)) << text;
    // A value is what follows "= ", to its end: only a Windows line end is not part of it.
    const std::string classLines = "[Class]\nProgID = A.B\nClassID = {11111111-2222-3333-4444-555555555555}\n";
    // Blanks and tabs after the '=' are skipped and those at the end are kept: "=\t/l.so\t" reads
    // as "/l.so" with its last tab. With "\r\n" the carriage return is dropped as part of the line
    // end.
    for (const auto &[line, library] : {std::pair{"Library = /l.so \n", "/l.so "}, std::pair{"Library=/l.so\r\n", "/l.so"},
                                        std::pair{"Library =\t/l.so\t", "/l.so\t"}}) {
        const auto read = parseEntry(classLines + line);
        ASSERT_TRUE(read) << line;
        EXPECT_EQ(read->library, library);
    }

    const Registry registry(folder_);
    std::string error;
    ClassEntry twoLines = entry;
    // Written as it stands, this value would continue as a second [Class] section with a Library
    // of its own when read back, so a value with a line break is refused.
    twoLines.values.emplace_back("TypeLib.HelpString", "one\n[Class]\nLibrary = /tmp/evil.so");
    EXPECT_FALSE(registry.write(twoLines, &error));
    ClassEntry relative = entry;
    relative.library = "thing.so";
    EXPECT_FALSE(registry.write(relative, &error));
    EXPECT_FALSE(Registry("relative/folder").write(entry, &error));
    // The reader skips blanks after the '=', so this value could not come back unchanged.
    ClassEntry leadingBlank = entry;
    leadingBlank.values.emplace_back("TypeLib.HelpString", " would read back without its blank");
    EXPECT_FALSE(registry.write(leadingBlank, &error));
    EXPECT_FALSE(fs::exists(folder_)) << "nothing written for a refused entry";
    // Created by hand so that it can be given a mode the writer must refuse. The mode is set by
    // chmod because the process's umask would trim it at creation.
    fs::create_directories(folder_);
    ::chmod(folder_.c_str(), 0777);
    EXPECT_FALSE(registry.write(entry, &error)) << "hosts would refuse the folder";
    EXPECT_NE(error.find("is writable by group or others (mode 0777)"), std::string::npos) << error;
    ::chmod(folder_.c_str(), 0755);

    ASSERT_TRUE(registry.write(entry, &error)) << error;
    ASSERT_TRUE(registry.write(entry, &error)) << "rewriting replaces the entry";
    std::vector<std::string> files;
    for (const auto &file : fs::directory_iterator(folder_))
        files.push_back(file.path().filename().string());
    // The file is named after the class id, so writing the same class twice leaves one file.
    // Comparing the whole listing also catches a leftover under another name.
    EXPECT_EQ(files, std::vector<std::string>{"11111111-2222-3333-4444-555555555555.ini"}) << "no temporary file left";
    EXPECT_TRUE(registry.findByProgId("vendor.THING"));
    // A file that is not an entry beside the good one does not hide it.
    std::ofstream(folder_ / "junk.ini") << "this is no entry\n";
    // Only the good entry counts; the unreadable file is skipped without failing the listing.
    EXPECT_EQ(registry.entries().size(), 1u);
}

} // namespace
} // namespace qph::server
