// The facade from outside: a runtime on examples/qt-host's project, a control on it, and what
// an embedder hears back through the public classes only.
#include <QuenloParameterHandling/control_host.h>
#include <QuenloParameterHandling/runtime.h>
#include <QuenloParameterHandling/version.h>

#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <stdexcept>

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

} // namespace
