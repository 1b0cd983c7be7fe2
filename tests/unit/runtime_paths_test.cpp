#include "runtime/files/project_paths.h"
#include "runtime_temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace qph::runtime;

namespace {

class RuntimePaths : public ::testing::Test {
protected:
    void SetUp() override
    {
        project.write("Standard/OK_1280.gif", "GIF89a");
        project.write("Standard/QuenloParameterHandling/QuenloParameterHandling_Repeat_800.gif", "GIF89a");
        outside.write("secret.gif", "GIF89a");
        std::filesystem::create_symlink(outside.path() / "secret.gif", project.path() / "Standard" / "link.gif");
        std::filesystem::create_directory_symlink(outside.path(), project.path() / "Standard" / "out");
        std::filesystem::create_symlink(project.path() / "Standard" / "OK_1280.gif",
                                        project.path() / "Standard" / "inner.gif");
    }
    std::string in(const std::string &relative) const { return (project.path() / relative).string(); }

    TempDir project, outside;
};

TEST_F(RuntimePaths, NamesResolveInsideTheFolderIgnoringCase)
{
    struct Case {
        const char *name, *path;
    } cases[] = {
        {"Standard\\OK_1280.gif", "Standard/OK_1280.gif"},
        {"STANDARD\\ok_1280.GIF", "Standard/OK_1280.gif"},
        {"standard/quenloparameterhandling\\QUENLOPARAMETERHANDLING_repeat_800.gif",
         "Standard/QuenloParameterHandling/QuenloParameterHandling_Repeat_800.gif"},
        {"Standard\\\\.\\OK_1280.gif", "Standard/OK_1280.gif"},
        // A missing picture keeps its name; loading it fails.
        {"Standard\\Missing_1280.gif", "Standard/Missing_1280.gif"},
        // A link that stays inside the folder is fine.
        {"Standard\\inner.gif", "Standard/inner.gif"},
    };
    for (const auto &c : cases) {
        const auto path = resolveInside(project.str(), c.name);
        ASSERT_TRUE(path) << c.name;
        EXPECT_EQ(*path, in(c.path)) << c.name;
    }
}

TEST_F(RuntimePaths, NamesThatLeaveTheFolderAreRefused)
{
    const std::string refused[] = {
        "..\\x.gif",
        "Standard\\..\\..\\x.gif",
        "Standard/../OK_1280.gif", // even when it would land inside again
        "\\etc\\passwd",
        "/etc/passwd",
        "C:\\Windows\\x.gif",
        "Standard\\link.gif", // a link to a file outside
        "STANDARD\\LINK.GIF", // the same link found ignoring case
        "Standard\\out\\secret.gif", // a folder link to outside
        "standard\\OUT\\SECRET.gif",
        "",
    };
    ProjectPathResolver resolver(project.str());
    for (const auto &name : refused) {
        EXPECT_FALSE(resolveInside(project.str(), name)) << name;
        // The resolver's answer for such a name is a single file name inside the folder that
        // does not exist, so the picture fails to load like a missing one.
        const std::filesystem::path path = resolver.ResolvePath(name);
        EXPECT_EQ(path.parent_path(), project.path()) << name;
        EXPECT_FALSE(std::filesystem::exists(path)) << name;
    }
}

TEST_F(RuntimePaths, DriveMappingPutsWindowsPathsUnderTheirFolder)
{
    TempDir drive;
    drive.write("RuzuzEdodad/qph_errors.log", "x");
    DriveMapping drives;
    drives.map('c', drive.str());
    EXPECT_EQ(drives.localPath("C:\\RuzuzEdodad\\qph_errors.log"), (drive.path() / "RuzuzEdodad/qph_errors.log").string());
    EXPECT_EQ(drives.localPath("c:\\ruzuzedodad\\QPH_ERRORS.LOG"), (drive.path() / "RuzuzEdodad/qph_errors.log").string());
    EXPECT_EQ(drives.localPath("C:/RuzuzEdodad/new.log"), (drive.path() / "RuzuzEdodad/new.log").string());
    EXPECT_FALSE(drives.localPath("D:\\RuzuzEdodad\\qph_errors.log")); // no such drive
    EXPECT_FALSE(drives.localPath("C:\\..\\qph_errors.log"));
    EXPECT_FALSE(drives.localPath("RuzuzEdodad\\qph_errors.log"));
    EXPECT_FALSE(drives.localPath("/var/log/x.log")); // a local path is on no drive
}

} // namespace
