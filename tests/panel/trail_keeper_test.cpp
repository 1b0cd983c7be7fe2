// Who keeps the trail, as the bar shows it: a mark beside the operator where the panel keeps its
// own trail, none where the trail service keeps it, and the strip's condition while that service
// takes no lines, until it takes them again.
#include "panel_fixture.h"
#include "trail_choice.h"

#include <QTest>

#include <atomic>

namespace {

// The trail service as the runtime reaches it: up or down as the test says.
class FakeService final : public qph::runtime::Trail {
public:
    // The flag is shared with the test, which flips it while the panel runs; each method reads it
    // afresh, so the change counts from the next call. Being atomic, it can be read from another
    // thread than the one that sets it.
    explicit FakeService(std::shared_ptr<std::atomic<bool>> up) : up_(std::move(up)) {}
    std::string where() const override { return "/run/test/trail.socket"; }
    bool keptByPanel() const override { return false; }
    bool reserve() override { return *up_; }
    // Up, every line gets the same number, 1, so nothing here can tell two lines apart by it;
    // down, the empty optional says that the line was not taken.
    std::optional<std::uint64_t> sending(const std::string &, const qph::Variant &, std::string_view,
                                         const qph::runtime::AnswerShown *) override
    {
        return *up_ ? std::optional<std::uint64_t>(1) : std::nullopt;
    }
    bool record(const std::string &, const qph::Variant &, qph::runtime::WriteOutcome, const std::string &,
                std::string_view, std::optional<std::uint64_t>) override
    {
        return *up_;
    }
    bool note(const std::string &, std::string_view) override { return *up_; }
    // The vector passed in is left as it came, whether the service is up or down.
    bool beginSession(std::string_view, std::string_view, std::string_view, std::vector<std::uint64_t> *) override
    {
        return *up_;
    }
    bool endSession() override { return *up_; }

private:
    std::shared_ptr<std::atomic<bool>> up_;
};

// The demo plant naming a trail service, which `up` says is up or down.
struct ServicePlant : DemoCopy {
    std::shared_ptr<std::atomic<bool>> up = std::make_shared<std::atomic<bool>>(true);
    // The new section goes in front of [access] and the header is written back after it, so the
    // keys below still belong to [access]. Nothing has to listen at the path, since FakeService
    // opens no socket.
    ServicePlant() { replaceInProjectFile("[access]", "[audit]\nservice = \"/run/test/trail.socket\"\n\n[access]"); }
    HmiRuntime::Options options() const
    {
        auto options = HmiRuntime::Options::quiet();
        // The lambda holds its own copy of the pointer and not `this`, so the options stay usable
        // after the plant is gone. Each call makes a new FakeService, and all of them obey the one
        // flag.
        options.openTrailService = [up = up](const std::string &socket, const Project &,
                                             std::shared_ptr<qph::runtime::StandingConditions>) {
            EXPECT_EQ(socket, "/run/test/trail.socket");
            return HmiRuntime::TrailService{std::make_shared<FakeService>(up), {}};
        };
        return options;
    }
};

TEST(TrailKeeper, TheBarMarksATrailThePanelKeepsAndSaysWhyOnTouchInTheOperatorsLanguage)
{
    for (const int width : {800, 1280}) {
        SCOPED_TRACE(testing::Message() << width << " pixels");
        Panel panel(width);
        auto &mark = panel.child<QAbstractButton>("TrailKeptByPanel");
        ASSERT_TRUE(mark.isVisible());
        EXPECT_GE(mark.width(), kTouchPixels);
        EXPECT_GE(mark.height(), kTouchPixels);
        // The mark's corner is mapped into the bar's coordinates first, because its own position
        // counts from its direct parent.
        EXPECT_TRUE(panel.bar().rect().contains(QRect(mark.mapTo(&panel.bar(), QPoint(0, 0)), mark.size())));
        QTest::mouseClick(&mark, Qt::LeftButton);
        EXPECT_EQ(panel.text("BarNote"),
                  QStringLiteral("Das Prüfprotokoll führt das eigene Konto des Panels, das es umschreiben könnte"));
        EXPECT_TRUE(panel.child<QLabel>("BarNote").isVisible());
        panel.chooseLanguage("en", false);
        QTest::mouseClick(&mark, Qt::LeftButton);
        EXPECT_EQ(panel.text("BarNote"),
                  QStringLiteral("The audit trail is kept by the panel's own account, which could rewrite it"));
    }
}

TEST(TrailKeeper, ATrailTheServiceKeepsHasNoMarkAndItsLossStandsOnTheStripUntilItIsBack)
{
    // The service goes down before the panel is built, so the runtime meets the loss from its
    // first call.
    ServicePlant plant;
    *plant.up = false;
    Panel panel(1024, 0, plant.folder.str(), plant.options());
    EXPECT_FALSE(panel.window->findChild<QAbstractButton *>(QStringLiteral("TrailKeptByPanel")));
    EXPECT_EQ(panel.runtime->trailService(), "/run/test/trail.socket");
    auto &strip = panel.child<QLabel>("StandingConditions");
    ASSERT_TRUE(settle([&] { return strip.isVisible(); })) << "the service's loss is not on the strip";
    EXPECT_EQ(strip.text(), QStringLiteral("Protokolldienst /run/test/trail.socket nicht erreichbar: Antworten werden abgelehnt"));
    *plant.up = true;
    // Only the flag has changed: the same panel has to notice by itself that lines are taken
    // again, without a restart.
    EXPECT_TRUE(settle([&] { return !strip.isVisible(); })) << "the strip still stands with the service back";
}

TEST(TrailKeeper, AProjectNamingAServiceDoesNotStartWhereTheProgramCannotReachOne)
{
    ServicePlant plant;
    auto project = Project::load(plant.folder.str());
    TempDir run;
    // Set before the project is moved into the runtime, so that a trail started by mistake would
    // land in the folder looked at below.
    project.runFolder = run.str();
    try {
        // These options get no openTrailService, unlike those of ServicePlant::options().
        HmiRuntime runtime(std::move(project), HmiRuntime::Options::quiet());
        ADD_FAILURE() << "the runtime kept its own trail for a project that names a service";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "audit.service: \"/run/test/trail.socket\": this program cannot keep its trail with a "
                               "trail service");
    }
    // The refusal has to come before a trail of the panel's own is begun, not after.
    EXPECT_FALSE(std::filesystem::exists(run.path() / "audit.log"));
}

} // namespace

namespace {

TEST(TrailKeeper, TheInstalledSettingsNameTheServiceAndAreReadStrictly)
{
    TempDir etc;
    const struct {
        const char *what;
        const char *text; // nullptr: no file
        // "" stands for no service named; nullptr, in the cases that must fail, for nothing to
        // compare.
        const char *service;
        // A part of the message, or nullptr where reading must succeed.
        const char *error;
    } cases[] = {
        {"the package's file", "service = \"/run/quenlo-parameter-handling/trail.socket\"\n",
         "/run/quenlo-parameter-handling/trail.socket", nullptr},
        {"emptied by the administrator", "service = \"\"\n", "", nullptr},
        {"no file", nullptr, "", nullptr},
        {"a misspelt key", "servce = \"/run/x\"\n", nullptr, "trail.toml:1: unknown key \"servce\"; did you mean \"service\"?"},
        {"not a text", "service = 3\n", nullptr, "trail.toml:1: service: "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = (etc.path() / "trail.toml").string();
        // The cases share one file name. Without the removal, "no file" would read the emptied
        // file of the case before it, get the same "" and pass for the wrong reason.
        std::filesystem::remove(file);
        if (c.text)
            etc.write("trail.toml", c.text);
        try {
            const std::string service = installedTrailService(file);
            EXPECT_EQ(c.error, nullptr) << "no error";
            if (c.service)
                EXPECT_EQ(service, c.service);
        } catch (const std::runtime_error &e) {
            // ASSERT rather than EXPECT: an unexpected error must leave the test here, as the
            // search below cannot take a null pointer.
            ASSERT_NE(c.error, nullptr) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
    }
}

TEST(TrailKeeper, APanelOfTheBuildTreeReadsNoInstalledSettingsAndAnInstalledOneReadsItsPrefixs)
{
    EXPECT_EQ(installedTrailSettings(QStringLiteral(QPH_PANEL_BUILD_DIR)), "");
    TempDir prefix;
    std::filesystem::create_directories(prefix.path() / "bin");
    // The settings file itself is never created, so the path is worked out from the program's
    // folder alone. The expected prefix is canonical because the temporary folder may be reached
    // through a symbolic link.
    EXPECT_EQ(installedTrailSettings(QString::fromStdString((prefix.path() / "bin").string())),
              std::filesystem::canonical(prefix.path()).string() + "/etc/quenlo-parameter-handling/trail.toml");
    // The prefix /usr is the exception: its settings are under /etc, not /usr/etc.
    if (std::filesystem::is_directory("/usr/bin"))
        EXPECT_EQ(installedTrailSettings(QStringLiteral("/usr/bin")), "/etc/quenlo-parameter-handling/trail.toml");
}

} // namespace
