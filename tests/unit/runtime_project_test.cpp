/*
 * Checks how a project text becomes a Project and how HmiRuntime starts from it. Project::parse
 * takes the text, the project folder and the name used in messages; it resolves paths against that
 * folder and refuses mistakes by line and setting. The runtime tests parse first and then
 * construct an HmiRuntime, where links, a changed run folder and an unwritable one come to light.
 * Further tests change the language and follow it into a tag, and look up fonts by class name.
 * Temporary folders hold the files a case needs.
 */
#include "runtime/project/font_classes.h"
#include "runtime/hmi_runtime.h"
#include "runtime/project/project.h"
#include "runtime_temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

using namespace qph;
using namespace qph::runtime;

namespace {

// Shared by several tests, which rely on its details. The drive is given as a small c,
// screen_width differs from the value of parameter<.aufloesung>, and [simulator] sets neither
// enabled nor log_file, so their defaults show. The text ends inside [simulator]: whatever a test
// appends must open a table of its own.
const char *kProject = R"(
[project]
name = "Line 4"
screen_width = 1024
run_folder = "state"

[texts]
table = "texts.csv"
languages = ["en", "ar"]
language = "en"
right_to_left = ["ar"]
right_to_left_tag = "Ch-1.param_client<.arabisch>"

[fonts.classes]
Caption = { family = "DejaVu Serif", size = 11, bold = true }

[files]
code_page = "WINDOWS-1252"
drives = { c = "drive_c" }

[[tags]]
name = "parameter<.aufloesung>"
type = "integer"
value = 1280

[[tags]]
name = "Ch-1.param_client<.arabisch>"
type = "boolean"
value = false

[[tags]]
name = "parameter<.maschinenbez_1>"
type = "string"
value = "M1"

[[pages]]
name = "Line"
slots = [{ maschine = 1 }, { maschine = 3 }]

[simulator]
machines = ["M1"]
)";

TEST(RuntimeProject, FileNamesEverything)
{
    TempDir folder;
    // The test writes no texts.csv into the folder, so parsing must work out the path of the table
    // without needing the file.
    const auto p = Project::parse(kProject, folder.str(), "project.toml");
    EXPECT_EQ(p.name, "Line 4");
    EXPECT_EQ(p.screenWidth, 1024);
    // A relative run_folder and text table are joined to the project folder.
    EXPECT_EQ(p.runFolder, folder.str() + "/state");
    EXPECT_EQ(p.textTable, folder.str() + "/texts.csv");
    // The key was written as c and is found under C, so drive letters are stored as capitals. The
    // folder stays as it was written.
    EXPECT_EQ(p.drives.at('C'), "drive_c"); // the runtime takes it from the run folder
    // Stops the test if the size is wrong, since the next line reads the third element. The same
    // holds for the two checks on pages and controls.
    ASSERT_EQ(p.tags.size(), 3u);
    EXPECT_EQ(p.tags[2].type, TagType::String);
    ASSERT_EQ(p.pages.size(), 1u);
    ASSERT_EQ(p.pages[0].controls.size(), 2u);
    EXPECT_EQ(p.pages[0].controls[1].machine, 3);
    // Neither this nor the log file is set in the text: naming the table with its machines is
    // enough to enable the simulator, and the log path is the default.
    EXPECT_TRUE(p.simulator.enabled);
    EXPECT_EQ(p.simulator.logFile, "C:\\RuzuzEdodad\\qph_errors.log");
}

// Sets an environment variable for one test, or unsets it (nullptr), and restores it after.
class ScopedEnvironment {
public:
    // The old value is copied before the change, because the pointer from getenv may no longer be
    // valid after setenv or unsetenv. The environment belongs to the whole process, so no other
    // thread should read or change it meanwhile.
    ScopedEnvironment(const char *name, const char *value) : name_(name)
    {
        if (const char *old = std::getenv(name))
            old_ = old;
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    // A variable that was unset before is unset again rather than left empty, since the two can
    // mean different things to a reader of the environment.
    ~ScopedEnvironment() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

private:
    // Just the pointer is kept and the destructor uses it again, so the name must outlive the
    // object; string literals do.
    const char *name_;
    // No value means the variable was not set; an empty string means it was set to nothing.
    std::optional<std::string> old_;
};

// A project that names no run folder runs from the user's state folder, never from its own
// folder, which may be installed and read-only.
TEST(RuntimeProject, WithoutARunFolderItRunsFromTheUsersStateFolder)
{
    // An absolute XDG_STATE_HOME is used, with or without a slash at its end. Unset, empty or
    // relative, it gives way to .local/state below HOME.
    struct Case {
        const char *stateHome, *home, *expected;
    } cases[] = {
        {"/var/state", "/home/op", "/var/state/QuenloParameterHandling/demo-plant"},
        {"/var/state/", "/home/op", "/var/state/QuenloParameterHandling/demo-plant"},
        {nullptr, "/home/op", "/home/op/.local/state/QuenloParameterHandling/demo-plant"},
        {"", "/home/op", "/home/op/.local/state/QuenloParameterHandling/demo-plant"},
        {"relative/state", "/home/op", "/home/op/.local/state/QuenloParameterHandling/demo-plant"},
    };
    for (const Case &c : cases) {
        // Both variables must be in place before parse reads them. The guards end with each pass
        // of the loop, so no case sees the values of the one before.
        ScopedEnvironment state("XDG_STATE_HOME", c.stateHome);
        ScopedEnvironment home("HOME", c.home);
        // The last part of the project folder, demo-plant, names the state folder, and the slash
        // after it makes no difference. The project's name "x" does not appear in the result.
        const auto p = Project::parse("[project]\nname = \"x\"\n", "/usr/share/QuenloParameterHandling/demo-plant/",
                                      "project.toml");
        EXPECT_EQ(p.runFolder, c.expected) << "XDG_STATE_HOME=" << (c.stateHome ? c.stateHome : "(unset)");
    }
}

TEST(RuntimeProject, FormPagesComeFromTheProjectFolder)
{
    TempDir folder;
    // The form files must exist before parsing, because parse refuses a page whose form cannot be
    // read.
    folder.write("pages/pair.ui", "<ui/>");
    // An absolute path, but still inside the project folder; one outside it would be refused.
    const std::string elsewhere = folder.write("abs/one.ui", "<ui/>");
    const auto p = Project::parse("[[pages]]\nname = \"Pair\"\nform = \"pages/pair.ui\"\ndesign_width = 800\n"
                                  "[[pages]]\nform = \"" + elsewhere + "\"\n",
                                  folder.str(), "project.toml");
    ASSERT_EQ(p.pages.size(), 2u);
    EXPECT_EQ(p.pages[0].name, "Pair");
    // The relative form is joined to the project folder, while the absolute one of the second page
    // is kept as given.
    EXPECT_EQ(p.pages[0].form, folder.str() + "/pages/pair.ui");
    EXPECT_EQ(p.pages[0].designWidth, 800);
    EXPECT_TRUE(p.pages[0].controls.empty());
    EXPECT_EQ(p.pages[1].form, elsewhere);
    EXPECT_EQ(p.pages[1].designWidth, 0); // the project's screen width
}

TEST(RuntimeProject, MistakesNameFileLineAndSetting)
{
    struct Case {
        const char *toml, *message;
    } cases[] = {
        // Keys no table knows, at every level.
        {"[projekt]\nname = \"x\"\n", "project.toml:1: unknown key \"projekt\"; did you mean \"project\"?"},
        {"[project]\nscreen_widht = 1024\n", "project.toml:2: project: unknown key \"screen_widht\"; did you mean \"screen_width\"?"},
        {"[texts]\nlangauge = \"de\"\n", "project.toml:2: texts: unknown key \"langauge\"; did you mean \"language\"?"},
        {"[fonts]\nsize = 12\n", "project.toml:2: fonts: unknown key \"size\""},
        {"[fonts.classes]\nBig = { size = 12, italic = true }\n", "project.toml:2: fonts.classes.Big: unknown key \"italic\""},
        {"[files]\ncodepage = \"UTF-8\"\n", "project.toml:2: files: unknown key \"codepage\"; did you mean \"code_page\"?"},
        {"[[tags]]\nname = \"a\"\ninitial = 1\n", "project.toml:3: tags[1]: unknown key \"initial\""},
        {"[[pages]]\nslots = [{ maschine = 1 }]\ncolumns = 2\n", "project.toml:3: pages[1]: unknown key \"columns\""},
        {"[[pages]]\nslots = [{ machine = 2 }]\n", "project.toml:2: pages[1].slots[1]: unknown key \"machine\"; did you mean \"maschine\"?"},
        {"[simulator]\nmachine = [\"M1\"]\n", "project.toml:2: simulator: unknown key \"machine\"; did you mean \"machines\"?"},
        {"[modbus]\ntimeout_ms = 50\n", "project.toml:2: modbus: unknown key \"timeout_ms\""},
        {"[[modbus.controllers]]\nhost = \"h\"\nport = 1502\nadress = 3\n",
         "project.toml:4: modbus.controllers[1]: unknown key \"adress\""},
        // Wrong types.
        {"[project]\nscreen_width = \"wide\"\n", "project.toml:2: project.screen_width: not an integer"},
        {"[project]\nname = 4\n", "project.toml:2: project.name: not a string"},
        {"texts = 3\n", "project.toml:1: texts: not a table"},
        {"[texts]\nlanguages = \"de\"\n", "project.toml:2: texts.languages: not an array of strings"},
        {"[texts]\nlanguages = [\"de\", 1]\n", "project.toml:2: texts.languages: not an array of strings"},
        {"[fonts]\nbold = \"yes\"\n", "project.toml:2: fonts.bold: not true or false"},
        {"[fonts.classes]\nBig = 12\n", "project.toml:2: fonts.classes.Big: not a table"},
        {"[files]\ndrives = { c = 1 }\n", "project.toml:2: files.drives.c: not a string"},
        {"tags = 1\n", "project.toml:1: tags: not an array of tables"},
        {"[[tags]]\ntype = \"integer\"\n", "project.toml:1: tags[1].name: missing"},
        {"[[tags]]\nname = \"a\"\ntype = \"colour\"\n",
         "project.toml:3: tags[1].type: \"colour\" is none of integer, long, boolean, double, string"},
        {"[[tags]]\nname = \"a\"\nvalue = [1]\n", "project.toml:3: tags[1].value: not a number, a string or true/false"},
        {"[[pages]]\nslots = [1]\n", "project.toml:2: pages[1].slots[1]: not a table"},
        {"[simulator]\nenabled = 1\n", "project.toml:2: simulator.enabled: not true or false"},
        {"[[modbus.controllers]]\nhost = \"h\"\nport = \"502\"\n", "project.toml:3: modbus.controllers[1].port: not an integer"},
        // Values out of their range, and settings that do not go together.
        {"[project]\nscreen_width = 900\n", "project.toml:2: project.screen_width: must be 800, 1024 or 1280"},
        {"[fonts.classes]\nBig = { size = 900 }\n", "project.toml:2: fonts.classes.Big.size: 900 is outside 1 to 200"},
        {"[files]\ndrives = { CC = \"x\" }\n", "project.toml:2: files.drives.CC: not a drive letter"},
        {"[[pages]]\nslots = [{ maschine = 6 }]\n", "project.toml:2: pages[1].slots[1].maschine: 6 is outside 1 to 5"},
        {"[[pages]]\nslots = []\n", "project.toml:2: pages[1].slots: must list at least one slot"},
        {"[[pages]]\nname = \"x\"\n", "project.toml:1: pages[1].slots: must list at least one slot"},
        {"[[pages]]\nform = \"a.ui\"\ndesign_width = 900\n", "project.toml:3: pages[1].design_width: must be 800, 1024 or 1280"},
        {"[[pages]]\nform = \"a.ui\"\nslots = [{ maschine = 1 }]\n",
         "project.toml:1: pages[1]: names its controls either by slots or by a form, not both"},
        {"[[pages]]\nform = \"\"\n", "project.toml:2: pages[1].form: not a non-empty string"},
        {"[[pages]]\nform = \"pages/none.ui\"\n",
         "project.toml:2: pages[1].form: \"pages/none.ui\" cannot be read; name a .ui file of the project"},
        {"[[tags]]\nname = \"parameter<.maschinenanzahl>\"\nvalue = 2\n[[pages]]\nslots = [{ maschine = 1 },\n{ maschine = 3 }]\n",
         "project.toml:6: pages[1].slots[2].maschine: machine 3, but parameter<.maschinenanzahl> is 2; name a machine from 1 to 2"},
        {"[[tags]]\nname = \"n\"\nvalue = 40000\n",
         "project.toml:3: tags[1].value: does not fit type \"integer\" (Overflow)"},
        {"[[tags]]\nname = \"n\"\ntype = \"boolean\"\nvalue = \"yes\"\n",
         "project.toml:4: tags[1].value: does not fit type \"boolean\" (Type mismatch)"},
        {"[[tags]]\nname = \"n\"\n[[tags]]\nname = \"n\"\n", "project.toml:4: tags[2].name: \"n\" is defined twice"},
        {"[[modbus.controllers]]\nhost = \"h\"\nport = 70000\n",
         "project.toml:3: modbus.controllers[1].port: 70000 is outside 1 to 65535"},
        {"[project\n", "project.toml:1: Error while parsing table header: expected ']', saw '\\n'"},
    };
    for (const auto &c : cases) {
        try {
            // The case with pages/none.ui needs that file to be absent below /tmp. The cases with
            // a.ui fail on other grounds, and their messages say nothing about reading the file.
            Project::parse(c.toml, "/tmp", "project.toml");
            ADD_FAILURE() << "accepted: " << c.toml;
        } catch (const std::runtime_error &e) {
            // The catch takes the base class, so the TOML syntax error in the last case is
            // compared in the same way as the refusals of single settings.
            EXPECT_EQ(std::string(e.what()), c.message) << c.toml;
        }
    }
}

// The panel reads the project's files and writes the plant's beneath the project and the run
// folder; a path that leaves its folder is refused before anything is opened or made there.
TEST(RuntimeProject, PathsOutsideTheirFolderAreRefusedNamingTheKey)
{
    TempDir folder;
    // The test does not create the run folder, so the refusals must come without it being there.
    const std::string project = folder.str(), run = project + "/run";
    // Builds the part of the message that the cases share; the base says which folder the path was
    // held against. Drive folders are held against the run folder, the text table and forms
    // against the project folder.
    auto outsideOf = [](const std::string &given, const std::string &base) {
        return "\"" + given + "\" does not lie inside the " + base + "; name a path inside it";
    };
    const std::string runFolder = "run folder (" + run + ")", projectFolder = "project folder (" + project + ")";
    struct Case {
        std::string toml, message;
    } cases[] = {
        {"[files]\ndrives = { C = \"../../../../../../etc\" }\n",
         "project.toml:4: files.drives.C: " + outsideOf("../../../../../../etc", runFolder)},
        {"[files]\ndrives = { C = \"/etc\" }\n", "project.toml:4: files.drives.C: " + outsideOf("/etc", runFolder)},
        {"[files]\ndrives = { C = \"drive_c/../..\" }\n",
         "project.toml:4: files.drives.C: " + outsideOf("drive_c/../..", runFolder)},
        {"[files]\ndrives = { C = \".\" }\n", "project.toml:4: files.drives.C: " + outsideOf(".", runFolder)},
        {"[texts]\ntable = \"../texts.csv\"\n", "project.toml:4: texts.table: " + outsideOf("../texts.csv", projectFolder)},
        {"[texts]\ntable = \"/etc/passwd\"\n", "project.toml:4: texts.table: " + outsideOf("/etc/passwd", projectFolder)},
        {"[[pages]]\nform = \"../x.ui\"\n", "project.toml:4: pages[1].form: " + outsideOf("../x.ui", projectFolder)},
        {"[files]\ndrives = { C = \"drive_c\" }\n[simulator]\nlog_file = \"/etc/qph_errors.log\"\n",
         "project.toml:6: simulator.log_file: \"/etc/qph_errors.log\" is no Windows path of a file on a drive of "
         "[files] drives, such as \"C:\\RuzuzEdodad\\qph_errors.log\" (no \"..\")"},
        {"[files]\ndrives = { C = \"drive_c\" }\n[simulator]\nlog_file = 'C:\\..\\..\\etc\\x.log'\n",
         "project.toml:6: simulator.log_file: \"C:\\..\\..\\etc\\x.log\" is no Windows path of a file on a drive of "
         "[files] drives, such as \"C:\\RuzuzEdodad\\qph_errors.log\" (no \"..\")"},
        {"[files]\ndrives = { C = \"drive_c\" }\n[simulator]\nlog_file = 'D:\\x.log'\n",
         "project.toml:6: simulator.log_file: \"D:\\x.log\" lies on drive D, which [files] drives does not map"},
    };
    for (const auto &c : cases) {
        try {
            Project::parse("[project]\nrun_folder = \"run\"\n" + c.toml, project, "project.toml");
            ADD_FAILURE() << "accepted: " << c.toml;
        } catch (const std::runtime_error &e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.toml;
        }
    }
}

// A drive folder that is a link out of the run folder at start, or a run folder given on the
// command line that the project's absolute drive folder is not in, stops the start; nothing is
// made outside.
TEST(RuntimeProject, ADriveFolderLeadingOutOfTheRunFolderStopsTheStart)
{
    // The second folder is the target of the link and must still be empty after each case.
    TempDir folder, outside;
    folder.write("texts.csv", "id,de\n");
    // The run folder has to exist before the link can be made in it.
    std::filesystem::create_directories(folder.path() / "run");
    std::filesystem::create_directory_symlink(outside.path(), folder.path() / "run/drive_c");
    const std::string run = folder.str() + "/run";
    struct Case {
        // In the first two cases the run folder is the one parsed and the link leads out of it. In
        // the third, run/drive_d is absolute and lies inside the run folder while parsing, and
        // falls outside once the run folder is changed to "other".
        std::string drive, runFolder, message;
    } cases[] = {
        {"drive_c", run, "files.drives.C: \"drive_c\" leads out of the run folder (" + run + ") through a link"},
        {"drive_c/RuzuzEdodad", run,
         "files.drives.C: \"drive_c/RuzuzEdodad\" leads out of the run folder (" + run + ") through a link"},
        {run + "/drive_d", folder.str() + "/other",
         "files.drives.C: \"" + run + "/drive_d\" does not lie inside the run folder (" + folder.str() + "/other)"},
    };
    for (const auto &c : cases) {
        // Outside the try block, since parsing has to succeed: the link is not refused until the
        // runtime starts. That is also why the expected messages carry no file name or line.
        Project project = Project::parse("[project]\nrun_folder = \"run\"\n[files]\ndrives = { C = \"" + c.drive + "\" }\n",
                                         folder.str(), "project.toml");
        project.runFolder = c.runFolder; // as --run-folder sets it
        try {
            HmiRuntime runtime(project, HmiRuntime::Options::quiet());
            ADD_FAILURE() << "started with " << c.drive;
        } catch (const std::runtime_error &e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        // Checked after each case, so a folder such as RuzuzEdodad made through the link before
        // the refusal would be noticed.
        EXPECT_TRUE(std::filesystem::is_empty(outside.path())) << c.drive;
    }
}

TEST(RuntimeProject, ARunFolderThatCannotBeWrittenStopsTheStart)
{
    TempDir folder;
    folder.write("texts.csv", "id,de\n");
    // A plain file stands where a parent folder is needed, so creating taken/run fails with "Not a
    // directory" whoever runs the test. Taking away write permission would not stop a test run as
    // root.
    const std::string file = folder.write("taken", "a file where the run folder should be");
    try {
        HmiRuntime runtime(Project::parse("[project]\nrun_folder = \"taken/run\"\n", folder.str(), "project.toml"), HmiRuntime::Options::quiet());
        ADD_FAILURE() << "started without a run folder";
    } catch (const std::runtime_error &e) {
        // The message starts with the full path of the run folder, not with project.toml and a
        // line, because it comes from the start and not from parsing.
        EXPECT_EQ(std::string(e.what()), file + "/run: the run folder cannot be written (Not a directory); give "
                                                "project.run_folder or --run-folder a folder the panel may write");
    }
}

TEST(RuntimeProject, LanguageChangeSetsTheRightToLeftTag)
{
    TempDir folder;
    // The table has a column de that the project does not offer, which a check below needs. The
    // two escaped bytes are one Arabic letter in UTF-8.
    folder.write("texts.csv", "id,de,en,ar\n@QuenloParameterHandling.10,Auftrag,Order,\xD8\xB7\n");
    HmiRuntime runtime(Project::parse(kProject, folder.str(), "project.toml"), HmiRuntime::Options::quiet());
    EXPECT_EQ(runtime.language(), "en");
    // The screen width of the project is what the control reads.
    EXPECT_EQ(runtime.tags().read("parameter<.aufloesung>"), Variant(Int16(1024)));
    EXPECT_EQ(runtime.lookupText("@QuenloParameterHandling.10").value_or(""), "Order");
    // The start language en is not listed in right_to_left, so the tag is false before the change
    // and the change to true below comes from setLanguage.
    EXPECT_EQ(runtime.tags().read("Ch-1.param_client<.arabisch>"), Variant::boolean(False));
    EXPECT_TRUE(runtime.setLanguage("ar"));
    EXPECT_TRUE(runtime.rightToLeft());
    EXPECT_EQ(runtime.tags().read("Ch-1.param_client<.arabisch>"), Variant::boolean(True));
    // Neither in the table nor offered by the project.
    EXPECT_FALSE(runtime.setLanguage("fr"));
    EXPECT_FALSE(runtime.setLanguage("de")); // a column of the table, but not offered
    // The drive letter becomes the mapped folder below the run folder, and backslashes become
    // slashes: C: turns into state/drive_c here.
    EXPECT_EQ(runtime.localPath("C:\\RuzuzEdodad\\qph_errors.log"), folder.str() + "/state/drive_c/RuzuzEdodad/qph_errors.log");
    // The two refused changes leave the last accepted language in place.
    EXPECT_EQ(runtime.language(), "ar");
}

TEST(RuntimeFonts, LsuClassesAreBoldSansOfTheirSize)
{
    // No project classes are given, so what is found comes from the built-in rule alone.
    FontClasses fonts;
    // Differs from the rule's result in family, size and weight, so a fallback returned by mistake
    // would fail the checks below.
    const QFont fallback(QStringLiteral("Serif"), 7);
    const QFont lsu18 = fonts.font(QStringLiteral("LSU18"), fallback);
    EXPECT_EQ(lsu18.family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(lsu18.pointSize(), 18);
    EXPECT_TRUE(lsu18.bold());
    EXPECT_EQ(fonts.font(QStringLiteral("LSU8"), fallback).pointSize(), 8);
    // The rule needs LSU followed directly by a number above zero. No digits, a letter, 0, a minus
    // sign, another prefix or a space each lead to the fallback, returned unchanged.
    for (const char *other : {"LSU", "LSUx", "LSU0", "LSU-3", "ABC18", "LSU 18"})
        EXPECT_EQ(fonts.font(QString::fromLatin1(other), fallback), fallback) << other;
}

} // namespace

TEST(RuntimeFonts, ProjectClassesWinOverTheSizeRule)
{
    TempDir folder;
    folder.write("texts.csv", "id,de,en,ar\n");
    // The appended table needs its own header, since kProject ends inside [simulator]. It adds one
    // more class to fonts.classes beside Caption, which TOML allows because LSU18 is not defined
    // there yet.
    HmiRuntime runtime(Project::parse(std::string(kProject) + "\n[fonts.classes.LSU18]\nfamily = \"DejaVu Sans Mono\"\nsize = 9\n",
                                      folder.str(), "project.toml"),
                       HmiRuntime::Options::quiet());
    const QFont fallback;
    // The project defines the class as Caption, so finding it as caption shows that capitals do
    // not matter in the lookup.
    const QFont caption = runtime.fonts().font(QStringLiteral("caption"), fallback);
    EXPECT_EQ(caption.family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(caption.pointSize(), 11);
    EXPECT_TRUE(caption.bold());
    // The size rule would give DejaVu Sans for this name, so the Mono family shows that the
    // project's class is looked up first.
    EXPECT_EQ(runtime.fonts().font(QStringLiteral("LSU18"), fallback).family(), QStringLiteral("DejaVu Sans Mono"));
    // The project defines no LSU22, so the size rule still answers for names it leaves out.
    EXPECT_EQ(runtime.fonts().font(QStringLiteral("LSU22"), fallback).pointSize(), 22);
    // "de" is a column of the table but the project offers only en and ar.
    EXPECT_EQ(runtime.languages(), (std::vector<std::string>{"en", "ar"}));
}
