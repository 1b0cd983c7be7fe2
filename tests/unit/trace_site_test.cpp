// The recording platform as the control sees it: initial element state, injected failures with
// their sources, --fail-nth counting, the event pump and the transcript lines of each call.
#include "ports/trace/trace_site.h"
#include "unit/trace_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qph::trace {
namespace {

// Drives a TraceSite over the fixture's recording platform and checks both what its calls return
// and what they leave in the transcript. Tests set the platform's state with scenario text, create
// elements and helper objects through the site, then use them by member name or number. Site and
// scenario act on the same platform, so a directive applied midway changes how objects already
// created behave. A derived fixture hands a call number down the constructors to make one counted
// call fail.
class TraceSiteTest : public test::TracePlatformTest {
protected:
    // The number has to pass through here because the platform is built in the base class, before
    // site binds to it; without a number no call is chosen to fail.
    explicit TraceSiteTest(std::optional<std::int64_t> failNth = std::nullopt) : TracePlatformTest(failNth) {}

    ObjectRef languageText(const char *name = "Auftrag")
    {
        // The test of the design state reads these numbers back, so a change here needs the same
        // change in its expected values.
        ElementDesign design;
        design.name = name;
        design.kind = ElementKind::LanguageText;
        design.geometry = {30, 480, 17490, 570};
        design.font = {"Lucida Sans Unicode", 21.75, 700, true, 0};
        return site.createElement(design);
    }
    ObjectRef element(const char *name, ElementKind kind, bool visible = true)
    {
        ElementDesign design;
        design.name = name;
        design.kind = kind;
        design.geometry = {75, 75, 2085, 1350};
        design.visible = visible;
        // Timers and language selectors are marked as having no geometry, although the helper
        // fills in the numbers for every kind.
        design.hasGeometry = kind != ElementKind::Timer && kind != ElementKind::LanguageSelector;
        return site.createElement(design);
    }

    TraceSite site{platform};
};

TEST_F(TraceSiteTest, ElementsStartInTheirDesignState)
{
    ObjectRef text = languageText();
    EXPECT_EQ(text->className(), "VWSIndex");
    EXPECT_EQ(text->get("Left"), Variant(30.0f));
    EXPECT_EQ(text->get("top"), Variant(480.0f)); // names in any letter case
    EXPECT_EQ(text->get("Width"), Variant(17490.0f));
    EXPECT_EQ(text->get("Visible"), Variant::boolean(True));
    EXPECT_EQ(text->get(Member(17)), Variant(Int32(16777215)));
    EXPECT_EQ(text->get(Member(28)), Variant(""));
    EXPECT_EQ(text->get("Alignment"), Variant(Int16(0)));
    // The returned Variant is a temporary, so this reference stays usable only while text keeps
    // its font alive.
    AutomationObject &font = deref(toObject(text->get(Member(dispid::StdFont))));
    // Name and number must lead to the same font object, not to equal copies, so that a change
    // made through one shows through the other.
    EXPECT_EQ(toObject(text->get("Font")).get(), &font);
    EXPECT_EQ(font.get("Name"), Variant("Lucida Sans Unicode"));
    EXPECT_EQ(font.get(Member(dispid::FontSize)), Variant(21.75));
    EXPECT_EQ(font.get(Member(dispid::FontBold)), Variant::boolean(True));
    EXPECT_EQ(font.get(Member(dispid::FontWeight)), Variant(Int16(700)));
    EXPECT_EQ(font.get(Member(dispid::FontCharset)), Variant(Int16(0)));

    ObjectRef box = element("MaschinenPic", ElementKind::PictureBox, false);
    EXPECT_EQ(box->get(Member(-501)), Variant(Int32(16777215)));
    EXPECT_EQ(box->get("Visible"), Variant::boolean(False));
    EXPECT_EQ(box->get("Alignment"), Variant(Int16(0)));

    ObjectRef timer = element("Timer", ElementKind::Timer);
    EXPECT_EQ(timer->get("Enabled"), Variant::boolean(False));
    // Creating elements prints nothing either, or the transcript would not be empty here.
    EXPECT_TRUE(transcript().empty()); // reads that succeed print nothing
}

TEST_F(TraceSiteTest, FontClassIsRecordedAndChangesNoFont)
{
    ObjectRef text = languageText();
    text->set("FontClass", Variant("LSU12"));
    AutomationObject &font = deref(toObject(text->get("Font")));
    EXPECT_EQ(font.get("Size"), Variant(21.75));
    // The size is set as an Int16 where the design gave a double, and it is expected back as the
    // Int16 that was set.
    font.set("Size", Variant(Int16(12)));
    EXPECT_EQ(font.get("Size"), Variant(Int16(12)));
    EXPECT_EQ(transcript(), (std::vector<std::string>{"set Auftrag FontClass \"LSU12\"", "set Font Auftrag Size 12"}));
}

TEST_F(TraceSiteTest, AnImageTakesTheSizeOfItsPicture)
{
    // The path is unescaped twice, by C++ and by the scenario parser, so four backslashes here
    // stand for one in the name; the transcript doubles it again.
    apply("picture \"Standard\\\\M.gif\" 1200 900\n");
    ObjectRef image = element("MaschinenSym", ElementKind::Image);
    // The helper's design asks for 2085 by 1350, but an image reads 0 by 0 until it gets a
    // picture.
    EXPECT_EQ(image->get("Width"), Variant(0.0f));
    EXPECT_EQ(image->get("Height"), Variant(0.0f));
    ObjectRef picture = site.loadPicture("Standard\\M.gif");
    image->set("Picture", Variant(picture));
    EXPECT_EQ(image->get("Width"), Variant(1200.0f));
    EXPECT_EQ(image->get("Height"), Variant(900.0f));
    image->set("Picture", Variant::nothing()); // no picture leaves the size as it was
    EXPECT_EQ(image->get("Width"), Variant(1200.0f));
    EXPECT_EQ(transcript(), (std::vector<std::string>{"load \"Standard\\\\M.gif\" -> ok",
                                                      "set MaschinenSym Picture <picture \"Standard\\\\M.gif\">",
                                                      "set MaschinenSym Picture none"}));
}

TEST_F(TraceSiteTest, TheTimerAndTheSurfaceHaveLinesOfTheirOwn)
{
    ObjectRef timer = element("Timer", ElementKind::Timer);
    timer->set("Enabled", Variant::boolean(True));
    timer->set("Enabled", Variant::boolean(False));
    Surface &surface = site.surface();
    surface.setBackColor(12632256);
    surface.setFontAttribute("Name", Variant("Arial"));
    surface.cls();
    surface.line(0, 0, 6000, 0, 16777215);
    // Floats are printed after widening to double: 6918.75 is exact in binary, while 0.8f shows
    // its rounding as 0.800000011920929.
    surface.box(15, 15, 6918.75f, 0.8f, 8421504);
    // The default is 100 per character, not per byte: 3 * 100 = 300. After textwidth 90, two
    // characters give 180. Measuring leaves no line in the transcript.
    EXPECT_EQ(surface.textWidth("a\xC3\xA4\xE2\x82\xAC"), 300); // three characters, six bytes
    apply("textwidth 90\n");
    EXPECT_EQ(surface.textWidth("ab"), 180);
    EXPECT_EQ(transcript(), (std::vector<std::string>{
                                "timer on", "timer off", "set UserControl BackColor 12632256",
                                "set UserControl Font.Name \"Arial\"", "cls", "line 0 0 6000 0 16777215",
                                "box 15 15 6918.75 0.800000011920929 8421504"}));
}

TEST_F(TraceSiteTest, LookupTakesTheCurrentLanguage)
{
    ObjectRef selector = element("VWSLanguage", ElementKind::LanguageSelector);
    apply("text de \"@Q.10\" = \"Auftrag\"\ntext en \"@Q.10\" = \"Order\"\n");
    std::vector<Variant> args = {Variant("@Q.10")};
    EXPECT_EQ(selector->call(Member(34), args), Variant("Auftrag"));
    // The selector made earlier sees the new language at its next call, so the language is looked
    // up per call and not kept from creation.
    platform.language = "en";
    EXPECT_EQ(selector->call(Member(34), args), Variant("Order"));
    // An ID without a text in the current language fails; it does not fall back to the German or
    // English one. The error's source is the element's name.
    platform.language = "fr";
    const ErrorInfo missing = failure([&] { selector->call(Member(34), args); });
    EXPECT_EQ(missing.number, 5);
    EXPECT_EQ(missing.source, "VWSLanguage");
    EXPECT_EQ(transcript(), (std::vector<std::string>{"lookup \"@Q.10\" -> \"Auftrag\"", "lookup \"@Q.10\" -> \"Order\"",
                                                      "lookup \"@Q.10\" -> fails 5"}));
}

// Every call receives both the site and the shared element and uses the one it needs, so a single
// loop can run reads, writes, property access and object creation alike.
struct InjectedCase {
    const char *scenario;
    std::function<void(TraceSite &, ObjectRef &)> call;
    ErrorInfo expected;
    const char *line; // the transcript line of the failing call, or "" for none
};

TEST_F(TraceSiteTest, InjectedFailuresCarryTheirNumbersAndSources)
{
    // The name must match the one in the fail set and fail get scenarios, or their failures would
    // not hit this element.
    ObjectRef text = languageText("AuftragBeschr");
    // Shared by the first two cases, which differ only in the number the scenario gives; without
    // one the default number applies.
    auto read = [](TraceSite &s, ObjectRef &) { s.createVariableAccess()->ReadVariable("v"); };
    // Failures pile up, since nothing is healed between the cases. The order therefore matters:
    // fail varaccess has to follow the read and write cases, which need createVariableAccess to
    // work. A later directive for the same target replaces the earlier one, as with the second
    // fail read v. The last case injects nothing: a picture the scenario never declared fails by
    // itself with 481.
    const InjectedCase cases[] = {
        {"fail read v\n", read, {-2147467259, "Unspecified error", "VariableAccess"}, "read \"v\" -> fails -2147467259"},
        {"fail read v 13\n", read, {13, "Type mismatch", "VariableAccess"}, "read \"v\" -> fails 13"},
        {"fail write v 7 \"Full\"\n",
         [](TraceSite &s, ObjectRef &) {
             Variant value(Int16(8)), ignored;
             s.createVariableAccess()->WriteVariable("v", value, ignored);
         },
         {7, "Full", "VariableAccess"}, "write \"v\" 8 -> fails 7"},
        {"fail set AuftragBeschr 17\n", [](TraceSite &, ObjectRef &e) { e->set(Member(17), Variant(Int32(255))); },
         {438, "Object doesn't support this property or method", "QuenloParameterHandling"},
         "set AuftragBeschr 17 255 -> fails 438"},
        {"fail get AuftragBeschr Font\n", [](TraceSite &, ObjectRef &e) { e->get("font"); },
         {438, "Object doesn't support this property or method", "QuenloParameterHandling"},
         "get AuftragBeschr font -> fails 438"},
        {"fail get UserControl Width\n", [](TraceSite &s, ObjectRef &) { s.surface().width(); },
         {438, "Object doesn't support this property or method", "QuenloParameterHandling"},
         "get UserControl Width -> fails 438"},
        {"fail set UserControl Font.Size\n",
         [](TraceSite &s, ObjectRef &) { s.surface().setFontAttribute("Size", Variant(18.0)); },
         {438, "Object doesn't support this property or method", "QuenloParameterHandling"},
         "set UserControl Font.Size 18 -> fails 438"},
        {"fail lookup\n",
         [](TraceSite &s, ObjectRef &) {
             // The shared element is a language text, so the lookup needs a selector of its own,
             // and that selector's name becomes the source of the error.
             std::vector<Variant> args = {Variant("x")};
             ElementDesign design;
             design.name = "VWSLanguage";
             design.kind = ElementKind::LanguageSelector;
             s.createElement(design)->call(Member(34), args);
         },
         {5, "Invalid procedure call or argument", "VWSLanguage"}, "lookup \"x\" -> fails 5"},
        {"fail resolver\n", [](TraceSite &s, ObjectRef &) { s.createPathResolver()->ResolvePath("p"); },
         {-2147467259, "Unspecified error", "PathResolver"}, ""},
        {"fail varaccess\n", [](TraceSite &s, ObjectRef &) { s.createVariableAccess(); },
         {429, "ActiveX component can't create object", "QuenloParameterHandling"},
         "create \"VariableAccess\" -> fails 429"},
        {"fail reporter\n", [](TraceSite &s, ObjectRef &) { s.createErrorReporter(); },
         {429, "ActiveX component can't create object", "ErrorReporter"}, "create \"ErrorReporter\" -> fails 429"},
        {"fail library\n", [](TraceSite &s, ObjectRef &) { s.moduleFileName(); },
         {5, "Invalid procedure call or argument", "QuenloParameterHandling"}, ""},
        {"", [](TraceSite &s, ObjectRef &) { s.loadPicture("Standard\\none.gif"); },
         {481, "Invalid picture", "QuenloParameterHandling"}, "load \"Standard\\\\none.gif\" -> fails 481"},
    };
    for (const InjectedCase &c : cases) {
        // Empties the transcript so that the search for fails below cannot find the line of an
        // earlier case.
        out.str("");
        apply(c.scenario);
        // A call that does not fail gives number 0, which no case expects, so a missed injection
        // shows in the first comparison.
        const ErrorInfo info = failure([&] { c.call(site, text); });
        EXPECT_EQ(info.number, c.expected.number) << c.scenario;
        EXPECT_EQ(info.description, c.expected.description) << c.scenario;
        EXPECT_EQ(info.source, c.expected.source) << c.scenario;
        if (*c.line)
            EXPECT_EQ(transcript().back(), c.line) << c.scenario;
        else
            EXPECT_EQ(out.str().find("fails"), std::string::npos) << c.scenario; // a call without a line
    }
    // Healed, the same calls succeed.
    apply("heal read v\nheal set AuftragBeschr 17\nheal get AuftragBeschr Font\nheal resolver\nheal library\n"
          "heal varaccess\n");
    // The result is an empty Variant and not 8, because the injected write failure stored nothing
    // under v.
    EXPECT_EQ(site.createVariableAccess()->ReadVariable("v"), Variant());
    EXPECT_NO_THROW(text->set(Member(17), Variant(Int32(255))));
    EXPECT_EQ(site.createPathResolver()->ResolvePath("Standard\\x.gif"), "Standard\\x.gif");
    // The name must first occur right after the last slash. Without any slash, rfind gives npos,
    // and adding 1 wraps to 0, the start of the string.
    EXPECT_EQ(site.moduleFileName().find("QuenloParameterHandling"), site.moduleFileName().rfind('/') + 1);
}

TEST_F(TraceSiteTest, VariablesHoldWhatWasWrittenAndTheReporterRecordsItsCalls)
{
    apply("var \"a\" = 6918.75\n");
    std::shared_ptr<VariableAccess> va = site.createVariableAccess();
    EXPECT_EQ(va->ReadVariable("a"), Variant(6918.75));
    Variant value(Int16(40)), ignored;
    va->WriteVariable("b", value, ignored);
    // The written value is visible to the next read and is still an Int16.
    EXPECT_EQ(va->ReadVariable("b"), Variant(Int16(40)));
    ObjectRef reporter = site.createErrorReporter();
    // The report line starts with Timer_Timer, the tail of the fourth argument after its last ###,
    // followed by all five arguments in order. The double 9.0 prints as 9.
    std::vector<Variant> args = {Variant(9.0), Variant("Subscript out of range"), Variant("QuenloParameterHandling"),
                                 Variant("###U:### ###B:false### ###F:0###Timer_Timer"), Variant::boolean(True)};
    reporter->call("ErrMessage", args);
    reporter->call("CloseMe", {});
    // Only the message reaches the transcript; the second argument does not.
    site.messageBox("Picture 'x' can not be loaded !", "QuenloParameterHandling");
    site.fallbackReport("ReportError: Init: 5 oops");
    EXPECT_EQ(transcript(),
              (std::vector<std::string>{"create \"VariableAccess\"", "read \"a\" -> 6918.75", "write \"b\" 40",
                                        "read \"b\" -> 40", "create \"ErrorReporter\"",
                                        "report \"Timer_Timer\" 9 \"Subscript out of range\" \"QuenloParameterHandling\" "
                                        "\"###U:### ###B:false### ###F:0###Timer_Timer\" True",
                                        "closeme", "msgbox \"Picture 'x' can not be loaded !\"",
                                        "# fallback ReportError: Init: 5 oops"}));
}

TEST_F(TraceSiteTest, OnPumpRunsItsActionInTheKthPassAfterTheLine)
{
    std::vector<std::string> ran;
    // The test supplies the hook, so the "> " lines come from this lambda. It refers to the local
    // list, so no pump may run once the test body has ended.
    platform.runHostAction = [&](const Directive &d) {
        ran.push_back(d.written);
        platform.print("> " + d.written);
    };
    // This pass comes before the on pump lines and does not count: their numbering starts when
    // they are applied.
    site.pumpEvents();
    // The later pass is given first to show that the pass number decides, not the order of the
    // lines. Of the three passes below, the first runs tick, the second scroll 3 and the third
    // nothing.
    apply("on pump 2 scroll 3\non pump 1 tick\n");
    site.pumpEvents();
    site.pumpEvents();
    site.pumpEvents();
    EXPECT_EQ(ran, (std::vector<std::string>{"tick", "scroll 3"}));
    // Each pass prints its pump line before its action runs, so the echo follows the pass that
    // caused it.
    EXPECT_EQ(transcript(), (std::vector<std::string>{"pump", "pump", "> tick", "pump", "> scroll 3", "pump"}));
}

class TraceSiteFailNthTest : public TraceSiteTest {
protected:
    // The 4 refers to the counted calls numbered in the test below; a counted call added before
    // the fourth would move the failure.
    TraceSiteFailNthTest() : TraceSiteTest(4) {}
};

TEST_F(TraceSiteFailNthTest, TheKthFailableCallFailsWith5AndNoOther)
{
    // With the picture declared, loading it can fail only by being chosen; undeclared, it would
    // give 481 and hide a wrong count.
    apply("picture \"p\" 10 10\nfile \"f\" raw \"x\"\n");
    ObjectRef text = languageText();
    std::shared_ptr<VariableAccess> va = site.createVariableAccess(); // creating counts nothing
    EXPECT_NO_THROW(va->ReadVariable("a"));                               // 1
    EXPECT_NO_THROW(text->get(Member(28)));                               // 2
    EXPECT_NO_THROW(site.surface().textWidth("abc"));                     // 3
    // From here to the module name, no call may count. If one did, it would become the fourth and
    // the failure would hit it instead of exists.
    site.messageBox("not counted", "");
    site.pumpEvents();
    site.createPathResolver()->ResolvePath("not counted");
    site.screen();
    site.moduleFileName();
    const ErrorInfo chosen = failure([&] { site.files().exists("f"); }); // 4
    EXPECT_EQ(chosen.number, 5);
    EXPECT_EQ(chosen.description, "Invalid procedure call or argument");
    EXPECT_EQ(chosen.source, "QuenloParameterHandling");
    EXPECT_NO_THROW(site.loadPicture("p"));                               // 5
    EXPECT_NO_THROW(site.surface().cls());                                // 6
    // The failing call is counted too: three before it, itself and two after it make 6.
    EXPECT_EQ(platform.calls(), 6);
    const std::vector<std::string> lines = transcript();
    // One line with this ending shows that no other call failed the same way; the next check ties
    // it to exists.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string &l) { return l.ends_with("fails 5"); }), 1);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "exists \"f\" -> fails 5"), lines.end());
}

} // namespace
} // namespace qph::trace
