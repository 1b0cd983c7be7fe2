// A trail changed behind the trail service's back (its last line removed while the service was
// down, as only root could): the panel that opens that trail next shows what the service found on
// the strip below the bar, in the operator's language, for as long as the service says so.
#include "panel_fixture.h"
#include "service_process.h"
#include "trail_choice.h"

namespace {

TEST(TrailKeeper, ATrailChangedBehindTheServicesBackStandsOnTheStrip)
{
    Service service;
    std::filesystem::create_directory(service.state());
    std::filesystem::permissions(service.state(), std::filesystem::perms::owner_all);
    ASSERT_TRUE(service.process.start()) << service.process.said();
    DemoCopy plant;
    plant.replaceInProjectFile("[access]", "[audit]\nservice = \"" + service.socket() + "\"\n\n[access]");
    auto options = HmiRuntime::Options::quiet();
    options.openTrailService = openServiceTrail;
    {
        Panel first(1024, 0, plant.folder.str(), options);
        EXPECT_FALSE(first.child<QLabel>("StandingConditions").isVisible()) << first.text("StandingConditions").toStdString();
    }
    service.process.stop();
    auto lines = service.lines();
    ASSERT_GE(lines.size(), 2u);
    lines.pop_back();
    std::ofstream out(service.trail(), std::ios::binary | std::ios::trunc);
    for (const auto &line : lines)
        out << line << '\n';
    out.close();
    ASSERT_TRUE(service.process.start()) << service.process.said();

    Panel next(1024, 0, plant.folder.str(), options);
    auto &strip = next.child<QLabel>("StandingConditions");
    ASSERT_TRUE(settle([&] { return strip.isVisible(); })) << "the service's finding is not on the strip";
    EXPECT_TRUE(strip.text().startsWith(QStringLiteral("Protokolldienst fand das Prüfprotokoll verändert: the trail ends at ")))
        << strip.text().toStdString();
}

} // namespace
