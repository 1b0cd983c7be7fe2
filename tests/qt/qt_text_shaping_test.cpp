// Lines shaped as a whole by the control's surface: every piece has the width Qt measures for
// that piece alone, and the texts the shaper does not take are left to Qt's measurement.
#include "log/log_cutting.h"
#include "automation/text.h"
#include "ports/qt/control_surface.h"
#include "qt_test_support.h"
#include "../support/log_cutting_reference.h"
#include "../support/long_words.h"

#include <QFontDatabase>
#include <QFontInfo>

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace qph::qt::test {
namespace {

using qph::test::longWord;
using qph::test::longWordScripts;
using qph::test::LongWordScript;

class QtShaping : public QtSiteTest {
protected:
    void useFont(double size, bool bold, const char *family = "DejaVu Sans")
    {
        Surface &surface = site->surface();
        surface.setFontAttribute("Name", Variant(family));
        surface.setFontAttribute("Size", Variant(size));
        surface.setFontAttribute("Bold", Variant::boolean(bold ? True : False));
    }
};

// `lines` and 25 more, each of 1 to `longest` random pieces.
std::vector<std::string> withRandomLines(std::vector<std::string> lines, const std::vector<std::string> &pieces,
                                         int longest, unsigned seed)
{
    std::mt19937 random(seed);
    for (int n = 0; n < 25; ++n) {
        std::string line;
        const int length = std::uniform_int_distribution<int>(1, longest)(random);
        for (int c = 0; c < length; ++c)
            line += pieces[random() % pieces.size()];
        lines.push_back(line);
    }
    return lines;
}

// Log lines as the plant writes them, and random ones rich in the pairs the font kerns.
std::vector<std::string> latinLines()
{
    const std::vector<std::string> lines{
        "22.12.2026 08:15:03  Parameter 1234 von Presse 3 nicht übernommen: Wert außerhalb 0 bis 100",
        "Überdruck in Kammer 3 – Ventil schließt nicht; Störung 17 (AV, To, Wa, Ty, LT, \"F.\")",
        "ffi fl ff -- ... 'quoted' «guillemets» 1/2 ½ € 100% #42 @home [x] {y} <z>",
        "   blanks  at   both ends   ",
        "W",
    };
    const std::vector<std::string> pieces{"A", "V", "T", "o", "W", "a", "y", "L", "F", ".", ",", "r", "e", "ä",
                                          "ß", "É", "1", "7", " ", " ", "-", "f", "i", "l", ":", "'", "\""};
    return withRandomLines(lines, pieces, 90, 20261222);
}

// Log lines of an Arabic installation: the plant's texts in Arabic, the machine's own words and
// numbers left to right in them, and random mixtures.
std::vector<std::string> mixedLines()
{
    const std::vector<std::string> lines{
        "2026-12-22 08:15:03;M1 الضغط في الدائرة منخفض جدا Nr. 17 Ventil 3 Pumpe 4",
        "باب الحماية مفتوح (M2) – 17 % «الطلب 3» ١٢٣ Zylinder 5",
        "درجة حرارة الزيت فوق الحد: 120 °C",
        "Ventil 3: صمام مغلق، Pumpe 4: مضخة",
    };
    const std::vector<std::string> pieces{"ص", "م", "ا", "ل", "ة", "ع", "ي", "ن", " ", " ", "17", "3", ".", ",", ":", "-",
                                          "(", ")", "M", "Ventil", "Nr.", "2026-12-3", "الضغط", "في", "%", "/", "«", "»",
                                          "،", "٣", "To", "AV"};
    return withRandomLines(lines, pieces, 30, 1222);
}

// Hebrew beside Arabic and Latin, and marks on letters of each script (the Hebrew points on Hebrew
// letters only): a mark takes the script and the direction of its letter, and no cut falls
// between them.
std::vector<std::string> hebrewAndMarkedLines()
{
    const std::vector<std::string> lines{
        "Fehler 17 שגיאה",
        "לחץ נמוך במעגל 3 (M1) – Ventil 4: صمام مغلق",
        "Ventil e\xCC\x81tanche, Pumpe ü\xCC\xA3, no\xCC\x88l",
        "صِمام مُغلَق، שָׁלוֹם 12",
        "\xCC\x81 leading mark, then בְּ 3",
    };
    const std::vector<std::string> pieces{"ש", "ל", "ו", "ם", "ב", "ע", "ب", "ل", "ا", "س", "a", "e", "o", "M",
                                          "\u0301", "\u0308", "\u0327", "\u064E", "\u0651", "ש\u05B8", "ב\u05BC",
                                          " ", " ", "3", "17", ".", "-", "(", ")", ":"};
    return withRandomLines(lines, pieces, 30, 3005);
}

// The places a piece may start or end: the starts of characters and the end.
std::vector<std::size_t> characterStarts(const std::string &line)
{
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at < line.size(); at += utf8CharLength(line, at))
        starts.push_back(at);
    starts.push_back(line.size());
    return starts;
}

TEST_F(QtShaping, EveryPieceHasTheWidthQtMeasuresForItAlone)
{
    std::mt19937 random(17);
    for (const double size : {10.0, 12.0, 13.0, 16.0, 18.0, 22.0}) {
        for (const bool bold : {true, false}) {
            useFont(size, bold);
            Surface &surface = site->surface();
            for (const auto &lines : {latinLines(), mixedLines(), hebrewAndMarkedLines()}) {
                for (const std::string &line : lines) {
                    const std::shared_ptr<const ShapedText> shaped = surface.shapeText(line);
                    ASSERT_TRUE(shaped) << line;
                    const std::vector<std::size_t> places = characterStarts(line);
                    const auto check = [&](std::size_t from, std::size_t to) {
                        EXPECT_EQ(shaped->width(from, to), surface.textWidth(line.substr(from, to - from)))
                            << size << " pt" << (bold ? " bold" : "") << ", [" << from << ", " << to << ") of \""
                            << line << "\"";
                    };
                    for (std::size_t at : places) {
                        check(0, at);
                        check(at, line.size());
                    }
                    for (int n = 0; n < 20; ++n) {
                        std::size_t a = places[random() % places.size()];
                        std::size_t b = places[random() % places.size()];
                        check(std::min(a, b), std::max(a, b));
                    }
                }
            }
        }
    }
}

TEST_F(QtShaping, TextsItDoesNotTakeAreLeftToQtsMeasurement)
{
    useFont(18, true);
    Surface &surface = site->surface();
    for (const char *text : {
             "Störung\tVentil",         // a tab
             "पानी 17",                 // a spacing mark, in a script of its own
             "بּ 17",                   // a Hebrew point on an Arabic letter
             "A \xE2\x80\x8F B",         // a right-to-left mark
             "Soft\xC2\xADhyphen",      // a format character Qt hides
             "Wert \xC2\x9C danach",    // U+009C, where Qt's measurement stops
             "Ошибка 17",               // another script
             "漢字 17",                 // another script, and another font
             "Rakete 🚀 17",            // common, but not in the font: Qt takes a fallback font
             "o(ۀب ",                   // U+06C0, which the font lacks but could compose
             "broken \xC3 UTF-8",       // malformed
             "overlong \xC0\xAF slash", // malformed
         }) {
        EXPECT_FALSE(surface.shapeText(text)) << text;
        EXPECT_GE(surface.textWidth(text), 0) << text;
    }
    EXPECT_FALSE(surface.shapeText(std::string(5000, 'x'))); // Qt shapes that in two runs
    EXPECT_TRUE(surface.shapeText("خطأ 17 في الضغط"));
    EXPECT_TRUE(surface.shapeText("Fehler 17 שגיאה"));
    EXPECT_TRUE(surface.shapeText("صِمام, Ventil e\xCC\x81tanche"));
}

// Shapings are kept like widths; one kept from before a font change would cut for the wrong font.
TEST_F(QtShaping, ShapingFollowsAFontChange)
{
    const std::string line = "Störung 17: Ventil schließt nicht";
    useFont(10, false);
    const std::shared_ptr<const ShapedText> small = site->surface().shapeText(line);
    ASSERT_TRUE(small);
    ASSERT_TRUE(small->width(0, line.size()));
    useFont(20, false);
    const std::shared_ptr<const ShapedText> large = site->surface().shapeText(line);
    ASSERT_TRUE(large);
    ASSERT_TRUE(large->width(0, line.size()));
    EXPECT_EQ(large->width(0, line.size()), site->surface().textWidth(line));
    EXPECT_GT(*large->width(0, line.size()), 1.5f * *small->width(0, line.size()));
}

// The log's cutting on the real font: the rows are those of measuring every piece alone.
TEST_F(QtShaping, CuttingWithTheShapedLineGivesTheMeasuredRows)
{
    useFont(18, true);
    Surface &surface = site->surface();
    std::size_t measured = 0;
    std::size_t measuredShaping = 0;
    const auto counting = [&](std::size_t &count) {
        return [&surface, &count](const std::string &text) {
            ++count;
            return surface.textWidth(text);
        };
    };
    for (float W : {900.0f, 4000.0f, 16605.0f}) {
        LogCutter measuring(counting(measured));
        LogCutter shaping(counting(measuredShaping), [&](const std::string &text) { return surface.shapeText(text); });
        for (const auto &lines : {latinLines(), mixedLines(), hebrewAndMarkedLines()})
            for (const std::string &line : lines)
                EXPECT_EQ(shaping.cut(line, W), measuring.cut(line, W)) << "W " << W << ", \"" << line << "\"";
    }
    EXPECT_LT(measuredShaping * 2, measured);
}

// Arabic letters take narrower forms where they join ("ي" alone is wider than "يا"), so a longer
// piece can fit where a shorter one does not; the rows are still the rule's, measured and shaped,
// for short words at a narrow row and for long words without blanks at the log's widths.
TEST_F(QtShaping, ArabicLinesAreCutAsTheRuleCutsThem)
{
    const std::vector<std::string> letters{"ب", "ل", "ا", "و", "س", "ي", "ى", "ت", "د", "م", "ر", "ن", "ه", "ع"};
    std::mt19937 random(23);
    const auto word = [&](int length) {
        std::string out;
        for (int c = 0; c < length; ++c)
            out += letters[random() % letters.size()];
        return out;
    };
    struct Case {
        float W;
        std::vector<std::string> lines;
    };
    std::vector<Case> cases{{300, {"وتمرمم ربلاباووسيىتتد"}}, {16605, {}}, {10378, {}}};
    for (int n = 0; n < 300; ++n)
        cases[0].lines.push_back(word(1 + random() % 8) + " " + word(1 + random() % 14));
    for (int n = 0; n < 12; ++n) {
        cases[1].lines.push_back(word(150 + random() % 150));
        cases[2].lines.push_back(word(150 + random() % 150));
    }
    struct Font {
        const char *family;
        bool bold;
    };
    for (const Font font : {Font{"DejaVu Sans", true}, Font{"DejaVu Sans", false}, Font{"Amiri", true},
                            Font{"Amiri", false}}) {
        const bool bold = font.bold;
        useFont(18, bold, font.family);
        // A missing font would fall back to DejaVu Sans and test it twice.
        const auto *shown = qobject_cast<const ControlSurface *>(site->widget());
        ASSERT_TRUE(shown);
        ASSERT_EQ(QFontInfo(shown->drawingFont()).family(), font.family) << "scripts/packages.txt installs it";
        Surface &surface = site->surface();
        const TextMeasure measure = [&surface](const std::string &text) { return surface.textWidth(text); };
        LogCutter measuring(measure);
        LogCutter shaping(measure, [&](const std::string &text) { return surface.shapeText(text); });
        for (const Case &c : cases) {
            for (const std::string &line : c.lines) {
                const std::vector<std::string> rows = qph::test::referenceCut(line, c.W, measure);
                EXPECT_EQ(measuring.cut(line, c.W), rows) << font.family << ", W " << c.W << (bold ? " bold" : "") << ", \"" << line << "\"";
                EXPECT_EQ(shaping.cut(line, c.W), rows) << font.family << ", W " << c.W << (bold ? " bold" : "") << ", \"" << line << "\"";
            }
        }
    }
}

// A long word without blanks is cut into the rule's rows in every script, measured and shaped.
TEST_F(QtShaping, LongWordsInEveryScriptAreCutAsTheRuleCutsThem)
{
    ASSERT_TRUE(QFontDatabase::families().contains(QStringLiteral("Noto Color Emoji")))
        << "scripts/packages.txt installs it, so that the emoji are real glyphs";
    useFont(18, true);
    Surface &surface = site->surface();
    const TextMeasure measure = [&surface](const std::string &text) { return surface.textWidth(text); };
    for (const LongWordScript &script : longWordScripts()) {
        for (unsigned seed : {1u, 2u}) {
            const std::string line = longWord(script.pieces, script.compared, seed);
            for (float W : {16605.0f, 3000.0f}) {
                const std::vector<std::string> rows = qph::test::referenceCut(line, W, measure);
                LogCutter measuring(measure);
                LogCutter shaping(measure, [&](const std::string &text) { return surface.shapeText(text); });
                EXPECT_EQ(measuring.cut(line, W), rows) << script.name << ", W " << W << ", \"" << line << "\"";
                EXPECT_EQ(shaping.cut(line, W), rows) << script.name << ", W " << W << ", \"" << line << "\"";
            }
        }
    }
}

// A long word costs a few times its own length in measured and shaped text, whatever the script:
// never a measurement of the whole rest for every row, nor one for every end inside it.
TEST_F(QtShaping, ALongWordIsMeasuredAboutLinearlyInEveryScript)
{
    useFont(18, true);
    Surface &surface = site->surface();
    for (const LongWordScript &script : longWordScripts()) {
        const std::string line = longWord(script.pieces, 2000, 3);
        std::size_t bytes = 0;
        LogCutter cutter(
            [&](const std::string &text) {
                bytes += text.size();
                return surface.textWidth(text);
            },
            [&](const std::string &text) {
                bytes += text.size();
                return surface.shapeText(text);
            });
        const auto rows = cutter.cut(line, 16605);
        EXPECT_GT(rows.size(), 5u) << script.name;
        EXPECT_LT(bytes, 12 * line.size()) << script.name;
    }
}

// A panel runs for months, and each log line is new by its time: lines no longer asked for are let
// go, while a line asked for again and again (the log evaluated anew) keeps its one shaping.
TEST_F(QtShaping, KeptShapingsAreLetGoWhileTheLogsLinesStay)
{
    useFont(18, true);
    Surface &surface = site->surface();
    const std::string logLine = "04.01.2027 - 13:21:01;Vom Bediener bestätigt: M1 4711 – Halter 20 mm, Stahl";
    const std::shared_ptr<const ShapedText> first = surface.shapeText(logLine);
    ASSERT_TRUE(first);
    std::vector<std::weak_ptr<const ShapedText>> passing;
    for (int n = 0; n < 5000; ++n) {
        const std::string line =
            "04.01.2027 - " + std::to_string(n) + ";Parametersatz geladen: M1 " + std::to_string(4711 + n);
        const std::shared_ptr<const ShapedText> shaped = surface.shapeText(line);
        ASSERT_TRUE(shaped) << line;
        passing.push_back(shaped);
        ASSERT_EQ(surface.shapeText(logLine), first) << "after " << n << " other lines";
    }
    for (std::size_t n = 0; n < passing.size() / 2; ++n)
        EXPECT_TRUE(passing[n].expired()) << "line " << n << " of " << passing.size();
}

} // namespace
} // namespace qph::qt::test
