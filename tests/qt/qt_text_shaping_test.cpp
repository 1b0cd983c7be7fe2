// Lines shaped as a whole by the control's surface: every width it offers is the width Qt
// measures for that piece alone, and what Qt lays out otherwise is left to Qt's measurement.
#include "log/log_cutting.h"
#include "qt_test_support.h"

#include <optional>
#include <random>
#include <string>
#include <vector>

namespace qph::qt::test {
namespace {

class QtShaping : public QtSiteTest {
protected:
    void useFont(double size, bool bold)
    {
        Surface &surface = site->surface();
        surface.setFontAttribute("Name", Variant("DejaVu Sans"));
        surface.setFontAttribute("Size", Variant(size));
        surface.setFontAttribute("Bold", Variant::boolean(bold ? True : False));
    }
};

// Log lines as the plant writes them, and random ones rich in the pairs the font kerns.
std::vector<std::string> latinLines()
{
    std::vector<std::string> lines{
        "22.12.2026 08:15:03  Parameter 1234 von Presse 3 nicht übernommen: Wert außerhalb 0 bis 100",
        "Überdruck in Kammer 3 – Ventil schließt nicht; Störung 17 (AV, To, Wa, Ty, LT, \"F.\")",
        "ffi fl ff -- ... 'quoted' «guillemets» 1/2 ½ € 100% #42 @home [x] {y} <z>",
        "   blanks  at   both ends   ",
        "W",
    };
    const std::vector<std::string> pieces{"A", "V", "T", "o", "W", "a", "y", "L", "F", ".", ",", "r", "e", "ä",
                                          "ß", "É", "1", "7", " ", " ", "-", "f", "i", "l", ":", "'", "\""};
    std::mt19937 random(20261222);
    for (int n = 0; n < 25; ++n) {
        std::string line;
        const int length = std::uniform_int_distribution<int>(1, 90)(random);
        for (int c = 0; c < length; ++c)
            line += pieces[random() % pieces.size()];
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::size_t> cutPlaces(const ShapedText &shaped)
{
    std::vector<std::size_t> places;
    for (std::size_t at = 0; at < shaped.penAt.size(); ++at)
        if (shaped.canCut(at))
            places.push_back(at);
    return places;
}

TEST_F(QtShaping, EveryOfferedWidthIsThatOfThePieceMeasuredAlone)
{
    std::mt19937 random(17);
    for (const double size : {10.0, 12.0, 13.0, 16.0, 18.0, 22.0}) {
        for (const bool bold : {true, false}) {
            useFont(size, bold);
            Surface &surface = site->surface();
            for (const std::string &line : latinLines()) {
                const std::optional<ShapedText> shaped = surface.shapeText(line);
                ASSERT_TRUE(shaped) << line;
                const std::vector<std::size_t> places = cutPlaces(*shaped);
                // Most places can be cut at: a shaping that offered few would save nothing.
                EXPECT_GE(places.size() * 4, 3 * (line.size() + 1) / 2) << line;
                const auto check = [&](std::size_t from, std::size_t to) {
                    EXPECT_EQ(shaped->width(from, to), surface.textWidth(line.substr(from, to - from)))
                        << size << " pt" << (bold ? " bold" : "") << ", [" << from << ", " << to << ") of \"" << line
                        << "\"";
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

TEST_F(QtShaping, TextsQtLaysOutOtherwiseAreLeftToItsMeasurement)
{
    useFont(18, true);
    Surface &surface = site->surface();
    for (const char *text : {
             "خطأ 17 في الضغط",         // right to left, joined
             "Fehler 17 שגיאה",         // a right-to-left run inside
             "Störung\tVentil",         // a tab
             "Ventil e\xCC\x81tanche",  // a combining accent
             "Soft\xC2\xADhyphen",      // a format character Qt hides
             "Wert \xC2\x9C danach",    // U+009C, where Qt's measurement stops
             "Ошибка 17",               // another script
             "漢字 17",                 // another script, and another font
             "Rakete 🚀 17",            // common, but not in the font: Qt takes a fallback font
             "broken \xC3 UTF-8",       // malformed
             "overlong \xC0\xAF slash", // malformed
         }) {
        EXPECT_FALSE(surface.shapeText(text)) << text;
        EXPECT_GE(surface.textWidth(text), 0) << text;
    }
    EXPECT_FALSE(surface.shapeText(std::string(5000, 'x'))); // Qt shapes that in two runs
}

// Shapings are kept like widths; one kept from before a font change would cut for the wrong font.
TEST_F(QtShaping, ShapingFollowsAFontChange)
{
    const std::string line = "Störung 17: Ventil schließt nicht";
    useFont(10, false);
    const float small = *site->surface().shapeText(line)->width(0, line.size());
    useFont(20, false);
    const std::optional<ShapedText> large = site->surface().shapeText(line);
    ASSERT_TRUE(large);
    EXPECT_EQ(large->width(0, line.size()), site->surface().textWidth(line));
    EXPECT_GT(*large->width(0, line.size()), 1.5f * small);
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
        for (const std::string &line : latinLines())
            EXPECT_EQ(shaping.cut(line, W), measuring.cut(line, W)) << "W " << W << ", \"" << line << "\"";
    }
    EXPECT_LT(measuredShaping * 2, measured);
}

} // namespace
} // namespace qph::qt::test
