/*
 * Loads the demo plant's project and checks that what the operator would see is there: texts in
 * three languages, handshake tags and pictures of the expected size. The fixture puts the run
 * folder in a temporary directory and builds a new runtime for each test, so a language change
 * stays inside one test. The project loading test goes without a runtime, since parsing alone
 * shows a bad key. The picture test builds its own runtime from a second project path and finds
 * the files with that runtime's path resolver.
 */
#include "protocol/handshake.h"
#include "runtime/hmi_runtime.h"
#include "runtime_temp_dir.h"

#include <QImageReader>

#include <filesystem>
#include <fstream>
#include <set>

#include <gtest/gtest.h>

using namespace qph;
using namespace qph::runtime;

namespace {

class DemoPlant : public ::testing::Test {
protected:
    DemoPlant()
    {
        auto project = Project::load(QPH_DEMO_SOURCE);
        project.runFolder = run.str();
        runtime.emplace(std::move(project), HmiRuntime::Options::quiet());
    }
    // Declared before the runtime, so it is destroyed after it and the folder outlives whatever
    // the runtime still uses.
    TempDir run;
    std::optional<HmiRuntime> runtime;
};

bool hasArabicLetter(const std::string &text)
{
    // The loop variable is unsigned because a plain char may be signed, and 0xD8 would then be
    // negative and never match. U+0637, for example, is stored as D8 B7 and matches on its first
    // byte.
    for (unsigned char c : text)
        if (c >= 0xD8 && c <= 0xDB) // lead bytes of U+0600 to U+06FF
            return true;
    return false;
}

TEST_F(DemoPlant, EveryTextTheSimulatedMachinesShowExistsInAllThreeLanguages)
{
    const std::string prefix = "@QuenloParameterHandling.";
    std::vector<std::string> ids = {prefix + "10", prefix + "20", prefix + "30"};
    // Both ends count: range("Unit", 1, 6) adds the six ids from Unit.1 to Unit.6 behind the
    // prefix.
    auto range = [&](const std::string &key, int from, int to) {
        for (int n = from; n <= to; ++n)
            ids.push_back(prefix + key + "." + std::to_string(n));
    };
    range("Unit", 1, 6);
    range("Order", 0, 4);
    range("State", 0, 7);
    range("ButtonOK", 1, 2);
    range("ButtonRepeat", 1, 1);
    range("Err", 1, 5);
    ASSERT_EQ(runtime->languages(), (std::vector<std::string>{"de", "en", "ar"}));
    for (const auto &id : ids) {
        const auto de = runtime->texts().lookup(id, "de");
        const auto en = runtime->texts().lookup(id, "en");
        const auto ar = runtime->texts().lookup(id, "ar");
        // Stops here if a language is missing, because the lines below dereference the three
        // optionals.
        ASSERT_TRUE(de && en && ar) << id;
        EXPECT_FALSE(de->empty()) << id;
        EXPECT_NE(*en, *de) << id << " has no English text of its own";
        EXPECT_TRUE(hasArabicLetter(*ar)) << id << " has no Arabic text";
    }
}

TEST_F(DemoPlant, ArabicSwitchesTheControlToRightToLeft)
{
    // Read before the switch as well, so a tag that was True from the start could not pass.
    EXPECT_EQ(runtime->tags().read("Ch-1.param_client<.arabisch>"), Variant::boolean(False));
    ASSERT_TRUE(runtime->setLanguage("ar"));
    EXPECT_EQ(runtime->tags().read("Ch-1.param_client<.arabisch>"), Variant::boolean(True));
}

TEST_F(DemoPlant, HandshakeOfEveryMachineIsInTheTagTable)
{
    for (const char *machine : {"M1", "M2", "M3"})
        for (const char *member : {"apparat", "auftrag", "status", "button1", "button2", "bits_vs", "bits_zs"}) {
            const std::string name = qph::protocol::HandshakeName(machine, std::string("_mw_ph_") + member + ">");
            EXPECT_EQ(runtime->tags().read(name), Variant(Int16(0))) << name;
        }
    EXPECT_EQ(runtime->tags().read("parameter<.maschinenanzahl>"), Variant(Int16(3)));
    // The drive letter becomes a folder below the run folder and the backslashes become slashes,
    // so a Windows path ends up inside the temporary directory.
    EXPECT_EQ(runtime->localPath("C:\\RuzuzEdodad\\qph_errors.log"), run.str() + "/drive_c/RuzuzEdodad/qph_errors.log");
}

// The project reader refuses keys it does not know, so a shipped project file or README snippet
// with a stale key shows here.
TEST(ShippedProjects, EveryProjectFileAndReadmeSnippetLoads)
{
    const std::filesystem::path examples = std::filesystem::path(QPH_DEMO_SOURCE).parent_path();
    std::set<std::string> loaded;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(examples))
        if (entry.path().extension() == ".toml") {
            EXPECT_NO_THROW(Project::load(entry.path().parent_path().string(), entry.path().filename().string()))
                << entry.path();
            loaded.insert(std::filesystem::relative(entry.path(), examples).string());
        }
    // A walk that found no project file would pass without checking anything, so two known files
    // must be among those visited.
    EXPECT_TRUE(loaded.count("demo-plant/project.toml") && loaded.count("demo-plant/project-modbus.toml"));

    // The snippets describe the demo plant, so they are read in its folder, where their forms are.
    std::ifstream readme(examples.parent_path() / "README.md");
    ASSERT_TRUE(readme);
    std::string line, snippet;
    bool inSnippet = false;
    bool anySnippet = false;
    while (std::getline(readme, line)) {
        // Only a line that is exactly the fence opens or closes a snippet, and the fences stay out
        // of the parsed text.
        if (!inSnippet && line == "```toml") {
            inSnippet = true;
            snippet.clear();
        } else if (inSnippet && line == "```") {
            inSnippet = false;
            anySnippet = true;
            EXPECT_NO_THROW(Project::parse(snippet, QPH_DEMO_SOURCE, "README.md")) << snippet;
        } else if (inSnippet) {
            snippet += line + "\n";
        }
    }
    EXPECT_TRUE(anySnippet);
}

TEST(DemoPlantPictures, EveryPictureIsAGifForEachWidth)
{
    auto project = Project::load(QPH_DEMO_BUILT);
    TempDir run;
    project.runFolder = run.str();
    HmiRuntime runtime(std::move(project), HmiRuntime::Options::quiet());
    auto resolver = runtime.createPathResolver();
    struct Width {
        const char *text;
        int keySide, symbolWidth, symbolHeight;
    } widths[] = {{"800", 42, 78, 46}, {"1024", 54, 100, 60}, {"1280", 72, 125, 80}};
    // Six pictures for each width, three keys and three machine symbols, make 18 files in all.
    for (const auto &w : widths) {
        const std::string suffix = std::string("_") + w.text + ".gif";
        std::vector<std::pair<std::string, QSize>> pictures = {
            {"Standard\\OK" + suffix, QSize(w.keySide, w.keySide)},
            {"Standard\\QuenloParameterHandling\\QuenloParameterHandling_Repeat" + suffix, QSize(w.keySide, w.keySide)},
            {"Standard\\QuenloParameterHandling\\QuenloParameterHandling_Service" + suffix, QSize(w.keySide, w.keySide)},
        };
        for (const char *machine : {"M1", "M2", "M3"})
            pictures.push_back({std::string("Standard\\MachineSymbol_") + machine + suffix, QSize(w.symbolWidth, w.symbolHeight)});
        for (const auto &[name, size] : pictures) {
            QImageReader reader(QString::fromStdString(resolver->ResolvePath(name)));
            // The format comes from the file's content, so another image type renamed to .gif
            // fails here.
            EXPECT_EQ(reader.format(), QByteArray("gif")) << name;
            const QImage image = reader.read();
            EXPECT_FALSE(image.isNull()) << name << ": " << reader.errorString().toStdString();
            EXPECT_EQ(image.size(), size) << name;
        }
    }
}

} // namespace
