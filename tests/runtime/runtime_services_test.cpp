/*
 * Drives RuntimeServices, the Qt side of a runtime, on a small project parsed from a string, and
 * checks language changes, texts, pictures, error reports and variable writes. The fixture builds
 * in a fixed order: the text table on disk, the runtime, the services that refer to it, and a
 * counter on the language signal. Results are read back from return values, from that counter,
 * from an observer or from the log files in the run folder. The run folder swap test makes its own
 * runtime for each case because it moves the folder away.
 */
#include "runtime/runtime_services.h"
#include "runtime_temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace qph;
using namespace qph::runtime;

namespace {

// The run folder is relative, so logs land in "run" below the temporary project folder. No start
// language is named; the tests find German, the first language column of texts.csv.
const char *kProject = R"(
[project]
run_folder = "run"
[texts]
right_to_left = ["ar"]
[[tags]]
name = "parameter<.aufloesung>"
type = "integer"
value = 1024
)";

class RuntimeServicesTest : public ::testing::Test {
protected:
    RuntimeServicesTest()
    {
        folder.write("texts.csv", "id,de,ar\n@a,Auftrag,\xD8\xB7\n");
        runtime.emplace(Project::parse(kProject, folder.str(), "project.toml"), HmiRuntime::Options::quiet());
        services.emplace(*runtime);
        // A plain lambda is called directly inside the signal, so the count is up to date once
        // setLanguage returns.
        QObject::connect(&*services, &qt::HmiServices::languageChanged, [this] { ++changes; });
    }
    TempDir folder;
    std::optional<HmiRuntime> runtime;
    std::optional<RuntimeServices> services;
    int changes = 0;
};

// The first call changes the language and signals. Asking for Arabic again succeeds without a
// signal, and unknown French is refused and leaves Arabic in place, so the count stays at 1.
TEST_F(RuntimeServicesTest, LanguageChangeIsSignalledOnceAndOnlyForAChange)
{
    EXPECT_EQ(services->currentLanguage(), QStringLiteral("de"));
    EXPECT_FALSE(services->rightToLeft());
    EXPECT_TRUE(services->setLanguage(QStringLiteral("ar")));
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(services->rightToLeft());
    EXPECT_TRUE(services->setLanguage(QStringLiteral("ar")));
    EXPECT_FALSE(services->setLanguage(QStringLiteral("fr")));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(services->currentLanguage(), QStringLiteral("ar"));
}

TEST_F(RuntimeServicesTest, TextsComeInTheCurrentLanguage)
{
    QString text;
    ASSERT_TRUE(services->lookupText(QStringLiteral("@a"), &text));
    EXPECT_EQ(text, QStringLiteral("Auftrag"));
    services->setLanguage(QStringLiteral("ar"));
    ASSERT_TRUE(services->lookupText(QStringLiteral("@a"), &text));
    EXPECT_EQ(text, QString::fromUtf8("\xD8\xB7"));
    EXPECT_FALSE(services->lookupText(QStringLiteral("@missing"), &text));
}

// The resolver names the picture inside the project folder; reading it later does not follow a
// link put there in the meantime out of the folder.
TEST_F(RuntimeServicesTest, PicturesAreReadBeneathTheProjectFolder)
{
    TempDir outside;
    folder.write("Standard/OK_1280.gif", "GIF89a inside");
    folder.write("Standard/Inner_1280.gif", "GIF89a inner");
    outside.write("secret.gif", "GIF89a outside");
    const std::string picture = services->createPathResolver()->ResolvePath("Standard\\OK_1280.gif");
    EXPECT_EQ(services->readPicture(QString::fromStdString(picture)), QByteArray("GIF89a inside"));
    const struct {
        const char *target;
        std::optional<QByteArray> bytes;
    } links[] = {
        {"Inner_1280.gif", QByteArray("GIF89a inner")},
        {"", std::nullopt}, // the outside file, by its absolute path
    };
    for (const auto &link : links) {
        // create_symlink fails if the name exists, so the old entry goes first. In the second
        // round that entry is the link itself, and removing it leaves Inner_1280.gif alone.
        std::filesystem::remove(picture);
        // The relative target is resolved from the link's own folder, Standard, and so stays in
        // the project; the absolute one leaves it and must give no bytes.
        std::filesystem::create_symlink(*link.target ? link.target : outside.str() + "/secret.gif", picture);
        EXPECT_EQ(services->readPicture(QString::fromStdString(picture)), link.bytes) << link.target;
    }
}

TEST_F(RuntimeServicesTest, ReportsAndFallbackLinesReachTheReportLog)
{
    auto reporter = services->createErrorReporter();
    std::vector<Variant> args{Variant(5.0), Variant("Invalid procedure call or argument"), Variant("QuenloParameterHandling"),
                              Variant("###U:### ###B:false### ###F:0###Rahmen"), Variant::boolean(True)};
    reporter->call("ErrMessage", args);
    services->fallbackReport(QStringLiteral("QuenloParameterHandling: Picture 'x' can not be loaded !"));
    // Read while the services still exist, so both lines have to be in the file without waiting
    // for a destructor.
    const std::string log = folder.read("run/reports.log");
    EXPECT_NE(log.find("report 5 \"Invalid procedure call or argument\""), std::string::npos) << log;
    EXPECT_NE(log.find("fallback \"QuenloParameterHandling: Picture 'x' can not be loaded !\""), std::string::npos) << log;
}

// Someone who may write the folder above the run folder swaps the run folder for a link once the
// panel runs: the trail and the reports stay in the folder the panel opened, never in the link's
// target, whether they were open before the swap or are first opened after it.
TEST(RuntimeRunFolder, ARunFolderSwappedForALinkIsNotFollowed)
{
    const struct {
        const char *what;
        bool openBefore;
    } cases[] = {{"files open before the swap", true}, {"files first opened after the swap", false}};
    for (const auto &c : cases) {
        TempDir place;
        place.write("texts.csv", "id,de,ar\n@a,Auftrag,\xD8\xB7\n");
        HmiRuntime runtime(Project::parse(kProject, place.str(), "project.toml"), HmiRuntime::Options::quiet());
        RuntimeServices services(runtime);
        const std::shared_ptr<VariableAccess> access = services.createVariableAccess();
        auto reporter = services.createErrorReporter();
        // One call touches both files: the write adds a line to the trail and the error message
        // one to the reports.
        const auto answerAndReport = [&](Int16 answer, const char *report) {
            Variant value(answer), ignored;
            access->WriteVariable("parameter<.aufloesung>", value, ignored);
            std::vector<Variant> args{Variant(5.0), Variant(report), Variant("QuenloParameterHandling"), Variant(""),
                                      Variant::boolean(True)};
            reporter->call("ErrMessage", args);
        };
        if (c.openBefore)
            answerAndReport(7, "before the swap");
        // Renaming keeps the directory itself, so a handle held on it still leads to the same
        // place, now called original.
        std::filesystem::rename(place.path() / "run", place.path() / "original");
        std::filesystem::create_directory(place.path() / "elsewhere");
        std::filesystem::create_directory_symlink("elsewhere", place.path() / "run");
        answerAndReport(8, "after the swap");

        EXPECT_TRUE(std::filesystem::is_empty(place.path() / "elsewhere")) << c.what << ": the link was followed";
        const std::string trail = place.read("original/audit.log"), reports = place.read("original/reports.log");
        // Looks for 8, the value written after the swap, because the 7 of the first case was
        // written before it and would prove nothing.
        EXPECT_NE(trail.find("write \"parameter<.aufloesung>\" 8 delivered"), std::string::npos) << c.what << ": " << trail;
        EXPECT_NE(reports.find("after the swap"), std::string::npos) << c.what << ": " << reports;
    }
}

// A host sets its observer when it likes: the access a control made before is told as well,
// and an observer taken back is told no more.
TEST_F(RuntimeServicesTest, TheWriteObserverReachesAnAccessMadeBeforeIt)
{
    const std::shared_ptr<VariableAccess> access = services->createVariableAccess();
    std::vector<std::string> observed;
    runtime->setWriteObserver([&](const std::string &name, const Variant &, WriteOutcome outcome) {
        observed.push_back(name + " " + outcomeName(outcome));
    });
    Variant value(Int16(8)), ignored;
    access->WriteVariable("parameter<.aufloesung>", value, ignored);
    // An empty function takes the observer back, so the second write must add nothing and the list
    // holds exactly one entry.
    runtime->setWriteObserver({});
    access->WriteVariable("parameter<.aufloesung>", value, ignored);
    const std::string delivered = std::string("parameter<.aufloesung> ") + outcomeName(WriteOutcome::Delivered);
    EXPECT_EQ(observed, std::vector<std::string>{delivered});
}

} // namespace
