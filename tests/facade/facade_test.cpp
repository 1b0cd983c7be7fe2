// The facade from outside: a runtime on examples/qt-host's project, a control on it, and what
// an embedder hears back through the public classes only.
#include <QuenloParameterHandling/control_host.h>
#include <QuenloParameterHandling/form_control.h>
#include <QuenloParameterHandling/registry.h>
#include <QuenloParameterHandling/runtime.h>
#include <QuenloParameterHandling/version.h>

#include <QPointer>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace qph = QuenloParameterHandling;

const std::string kBitsVs = "Ch1.Press_T_rezept<.mPress_mw_ph_bits_vs>";

qph::Runtime::Options quietIn(const QTemporaryDir &folder)
{
    qph::Runtime::Options options;
    options.reportsToStandardError = false;
    options.runFolder = folder.path().toStdString();
    return options;
}

TEST(Facade, TheControlInTheSharedLibraryKeepsTheLibraryName)
{
    QTemporaryDir run;
    qph::Runtime runtime(QPH_EXAMPLE_PROJECT, quietIn(run));
    QWidget page;
    qph::ControlHost host(runtime, &page);
    // The file is libQuenloParameterHandling.so.1: prefix and version suffix are no part of it.
    EXPECT_EQ(host.libraryName(), "QuenloParameterHandling");
    host.setMachine(1);
    host.start();
    ASSERT_NE(host.widget(), nullptr);
    EXPECT_EQ(host.widget()->parentWidget(), &page);
}

// A form's control once the host attaches it: a live control in its place, one at a time, that
// ends with the form.
TEST(FormControl, AttachedItHoldsOneLiveControlThatEndsWithTheForm)
{
    QTemporaryDir run;
    qph::Runtime runtime(QPH_EXAMPLE_PROJECT, quietIn(run));
    QPointer<QWidget> first;
    QPointer<QWidget> second;
    {
        qph::FormControl form;
        form.setMaschine(1);
        form.setStart(true);
        EXPECT_EQ(form.host(), nullptr) << "a form's control is a drawing until it is attached";
        form.attach(runtime);
        ASSERT_NE(form.host(), nullptr);
        first = form.host()->widget();
        EXPECT_EQ(first->parentWidget(), &form);
        EXPECT_EQ(form.host()->libraryName(), "QuenloParameterHandling");

        std::vector<std::string> reports;
        form.attach(runtime, [&reports](const qph::ControlReport &report) {
            reports.push_back(report.procedure + ": " + report.description);
        });
        second = form.host()->widget();
        EXPECT_TRUE(first.isNull()) << "the first control's surface stays behind";
        EXPECT_EQ(second->parentWidget(), &form);
        // The live control follows what the form is given afterwards: the project has one
        // machine, so the control reports the tags of a second one it cannot read.
        form.setStart(false);
        form.setStart(true);
        EXPECT_TRUE(reports.empty()) << "the control reported in " << reports.front();
        form.setStart(false);
        form.setMaschine(2);
        form.setStart(true);
        ASSERT_FALSE(reports.empty()) << "the live control does not follow the form's Maschine";
        EXPECT_NE(reports.front().find("Unknown process variable"), std::string::npos) << reports.front();
    }
    EXPECT_TRUE(second.isNull());
}

TEST(Facade, TagsAreWrittenAndReadByNameAndABadWriteSaysWhy)
{
    QTemporaryDir run;
    qph::Runtime runtime(QPH_EXAMPLE_PROJECT, quietIn(run));
    EXPECT_TRUE(runtime.writeInteger(kBitsVs, 10));
    EXPECT_EQ(runtime.readInteger(kBitsVs), 10);
    EXPECT_EQ(runtime.readText("parameter<.maschinenbez_1>"), "Press");

    std::string error;
    EXPECT_FALSE(runtime.writeInteger("no such tag", 1, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(runtime.readInteger("no such tag"));
    // Beyond the 16-bit tag's range: refused, the old value kept.
    error.clear();
    EXPECT_FALSE(runtime.writeInteger(kBitsVs, std::int64_t(1) << 40, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(runtime.readInteger(kBitsVs), 10);
}

TEST(Facade, ABadProjectIsAnErrorThatNamesIt)
{
    QTemporaryDir empty;
    try {
        qph::Runtime runtime(empty.path().toStdString());
        FAIL() << "a folder without project.toml was taken";
    } catch (const std::runtime_error &e) {
        EXPECT_NE(std::string(e.what()).find("project.toml"), std::string::npos) << e.what();
    }
}

TEST(Facade, TheLibraryIsTheVersionOfItsHeaders)
{
    const qph::Version version = qph::version();
    EXPECT_EQ(version.major, QUENLO_PARAMETER_HANDLING_VERSION_MAJOR);
    EXPECT_EQ(version.minor, QUENLO_PARAMETER_HANDLING_VERSION_MINOR);
    EXPECT_EQ(version.patch, QUENLO_PARAMETER_HANDLING_VERSION_PATCH);
    EXPECT_STREQ(qph::versionString(), QUENLO_PARAMETER_HANDLING_VERSION_STRING);
}

// A host loads the library a registry entry names only as the loader would: a library someone
// else could have replaced, or one without the four entry points, is refused with the reason.
TEST(Facade, AServerLibraryIsLoadedOnlyWhenItIsSafeAndComplete)
{
    namespace fs = std::filesystem;
    const fs::path scratch = fs::path(QPH_FACADE_SCRATCH) / "server-library";
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    fs::permissions(scratch, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    const fs::path writable = scratch / "QuenloParameterHandling.so";
    fs::copy_file(QPH_SERVER_LIBRARY, writable);
    fs::permissions(writable, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_all |
                                  fs::perms::others_read | fs::perms::others_write);
    struct Case {
        std::string path;
        const char *reason;
    } refused[] = {
        {"QuenloParameterHandling.so", "cannot load"},
        {(scratch / "missing.so").string(), "cannot load"},
        {writable.string(), "is writable by group or others (mode 0676)"},
        {fs::canonical(QPH_FACADE_LIBRARY).string(), "is no server library: DllRegisterServer is missing"},
    };
    for (const Case &c : refused) {
        std::string error;
        EXPECT_FALSE(qph::ServerLibrary::load(c.path, &error)) << c.path;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.path << ": " << error;
    }

    std::string error;
    const std::string installed = fs::canonical(QPH_SERVER_LIBRARY).string();
    const auto library = qph::ServerLibrary::load(installed, &error);
    ASSERT_TRUE(library) << error;
    EXPECT_EQ(library->path(), installed);
    EXPECT_TRUE(library->canUnloadNow()) << "nothing of it lives yet";
    fs::remove_all(scratch);
}

} // namespace
