// The sending line of an answer says what the operator saw: the order and state texts of that
// machine as the control showed them, in the language it showed them in, read from the screen
// of a real control at the press.
#include "control/parameter_h.h"
#include "ports/qt/qt_site.h"
#include "protocol/handshake.h"
#include "runtime/audit/trail_line.h"
#include "runtime/runtime_services.h"
#include "runtime_temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace qph;
using namespace qph::runtime;

namespace {

class AnswerShownTest : public ::testing::Test {
protected:
    AnswerShownTest()
    {
        auto project = Project::load(QPH_DEMO_SOURCE);
        project.runFolder = run.str();
        runtime.emplace(std::move(project), HmiRuntime::Options::quiet());
        services.emplace(*runtime);
        site.emplace(*services, nullptr, [this](Site &on) { return control = std::make_shared<ParameterH>(on); });
    }
    // Machine `designation`'s handshake word.
    void set(const char *designation, const char *member, Int16 value)
    {
        runtime->tags().write(protocol::HandshakeName(designation, std::string("_mw_ph_") + member + ">"), Variant(value));
    }
    // The sending lines of the trail, taken apart.
    std::vector<TrailLine> sendingLines() const
    {
        std::vector<TrailLine> found;
        std::ifstream in(run.str() + "/audit.log");
        for (std::string line; std::getline(in, line);)
            if (auto parsed = parseTrailLine(line); parsed && parsed->record.starts_with("sending "))
                found.push_back(*parsed);
        return found;
    }
    std::string text(const std::string &id, const char *language) const
    {
        return runtime->texts().lookup("@QuenloParameterHandling." + id, language).value_or("(none)");
    }

    TempDir run;
    std::optional<HmiRuntime> runtime;
    std::optional<RuntimeServices> services;
    std::shared_ptr<ParameterH> control;
    std::optional<qt::QtSite> site;
};

// German first, then Arabic after the operator changed the language: each press has the texts of
// the language on the screen at that press. The order text has quotes, which the line escapes.
TEST_F(AnswerShownTest, TheLineHasTheOrderAndStateTextsInTheLanguageShown)
{
    set("M1", "auftrag", 3);
    set("M1", "status", 2);
    set("M1", "bits_vs", 8 + 32);
    control->set(Member("Maschine"), Variant(Int16(1)));
    control->set(Member("Start"), Variant::boolean(True));
    control->Timer_Timer();
    control->Antwort1_Click();
    ASSERT_TRUE(services->setLanguage(QStringLiteral("ar")));
    control->Antwort2_Click();

    const auto lines = sendingLines();
    ASSERT_EQ(lines.size(), 2u);
    const struct {
        const char *key;
        const char *language;
    } pressed[] = {{"OK", "de"}, {"Repeat", "ar"}};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(pressed[i].key);
        EXPECT_EQ(lines[i].machine, "M1");
        EXPECT_EQ(lines[i].key, pressed[i].key);
        EXPECT_EQ(lines[i].order, text("Order.3", pressed[i].language));
        EXPECT_EQ(lines[i].state, text("State.2", pressed[i].language));
        EXPECT_EQ(lines[i].language, pressed[i].language);
    }
    EXPECT_NE(lines[1].order, lines[0].order) << "the Arabic line kept the German texts";
}

// Maschine changed to M2, pressed before a poll cycle read M2: the screen still shows M1's
// texts, which are not M2's, so M2's line has none. M1's texts stay M1's.
TEST_F(AnswerShownTest, APressForAMachineTheControlHasNotShownYetHasEmptyTexts)
{
    set("M1", "auftrag", 1);
    set("M1", "status", 3);
    set("M2", "auftrag", 2);
    control->set(Member("Maschine"), Variant(Int16(1)));
    control->set(Member("Start"), Variant::boolean(True));
    control->Timer_Timer();
    control->set(Member("Maschine"), Variant(Int16(2)));
    control->Antwort1_Click();
    control->Timer_Timer();
    set("M2", "bits_zs", 0);
    control->Timer_Timer();
    control->Antwort1_Click();

    const auto lines = sendingLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].machine, "M2");
    EXPECT_EQ(lines[0].order, "");
    EXPECT_EQ(lines[0].state, "");
    EXPECT_EQ(lines[0].language, "");
    EXPECT_EQ(lines[1].machine, "M2");
    EXPECT_EQ(lines[1].order, text("Order.2", "de"));
    EXPECT_EQ(lines[1].state, text("State.0", "de"));
    EXPECT_EQ(lines[1].language, "de");
}

} // namespace
