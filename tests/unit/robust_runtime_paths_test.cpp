// Machine designations that look like paths ("..\", "/", a drive, an absolute path) become part
// of the picture name the control loads. The name the control builds, taken from its
// transcript, goes through the runtime's project resolver: the path, links followed, stays
// inside the project folder and names nothing there, so the picture fails to load like a missing one, even where a
// file waits at the place the name points to outside.
#include "ports/trace/trace_runner.h"
#include "ports/trace/trace_values.h"
#include "runtime/files/project_paths.h"
#include "runtime_temp_dir.h"
#include "support/fresh_thread.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

namespace qph {
namespace {

// The picture name the control loads for machine 1 with this designation.
std::string machinePictureName(const std::string &designation)
{
    std::ostringstream out, err;
    const std::string scenario = "var \"parameter<.maschinenanzahl>\" = 1\n"
                                 "var \"parameter<.maschinenbez_1>\" = " + trace::quote(designation) + "\n"
                                 "Maschine 1\n";
    qph::test::onFreshThread([&] { EXPECT_EQ(trace::runScenario(scenario, out, err), 0) << err.str(); });
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) {
        const std::string head = "load \"";
        if (line.rfind(head, 0) != 0)
            continue;
        const std::size_t end = line.rfind("\" -> ");
        if (auto name = trace::unescape(std::string_view(line).substr(head.size(), end - head.size()),
                                        trace::HexEscape::CodePoint))
            return *name;
    }
    ADD_FAILURE() << "no picture loaded for " << designation;
    return {};
}

TEST(RobustPaths, DesignationsThatLookLikePathsNeverLeaveTheProjectFolder)
{
    TempDir root;
    const std::filesystem::path project = root.path() / "project";
    std::filesystem::create_directories(project / "Standard");
    // Where the names would point if they were taken as plain relative paths.
    root.write("secret_1280.gif", "GIF89a");
    root.write("etc/passwd_1280.gif", "GIF89a");

    const std::string designations[] = {
        "..\\..\\..\\secret",
        "../../../secret",
        "x\\..\\..\\..\\..\\secret",
        "..\\..\\..\\etc\\passwd",
        "/" + root.str() + "/secret",
        "C:\\Windows\\secret",
        "\\\\server\\share\\secret",
    };
    runtime::ProjectPathResolver resolver(project.string());
    for (const std::string &designation : designations) {
        const std::string name = machinePictureName(designation);
        ASSERT_NE(name.find(designation), std::string::npos) << name;
        const std::filesystem::path path = resolver.ResolvePath(name);
        const std::string inside = std::filesystem::weakly_canonical(path).string();
        EXPECT_EQ(inside.rfind(std::filesystem::canonical(project).string() + "/", 0), 0u) << inside;
        EXPECT_FALSE(std::filesystem::exists(path)) << designation;
    }
}

TEST(RobustPaths, DotsAndSlashesThatStayInsideResolveInside)
{
    TempDir project;
    project.write("Standard/MachineSymbol_M..1_1280.gif", "GIF89a");
    project.write("Standard/MachineSymbol_a/b_1280.gif", "GIF89a");
    runtime::ProjectPathResolver resolver(project.str());
    // ".." inside a part is no step up; a "/" or "\" in a designation makes a folder inside.
    EXPECT_EQ(resolver.ResolvePath(machinePictureName("M..1")), project.str() + "/Standard/MachineSymbol_M..1_1280.gif");
    EXPECT_EQ(resolver.ResolvePath(machinePictureName("a/b")), project.str() + "/Standard/MachineSymbol_a/b_1280.gif");
    EXPECT_EQ(resolver.ResolvePath(machinePictureName("A\\B")), project.str() + "/Standard/MachineSymbol_a/b_1280.gif");
}

} // namespace
} // namespace qph
