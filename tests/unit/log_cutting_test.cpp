#include "log/log_cutting.h"
#include "automation/text.h"
#include "support/log_cutting_reference.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace qph {
namespace {

using test::referenceCut;

std::vector<char32_t> decode(const std::string &text)
{
    std::vector<char32_t> out;
    for (std::size_t pos = 0; pos < text.size();) {
        // A damaged byte measures by its own value, so damaged texts still differ in width.
        const auto [length, codePoint, damaged] = utf8CharAt(text, pos);
        out.push_back(damaged ? static_cast<unsigned char>(text[pos]) : codePoint);
        pos += length;
    }
    return out;
}

// 100 twips a character, as the trace port measures.
float uniform(const std::string &text) { return 100.0f * static_cast<float>(decode(text).size()); }

// Widths that differ by character, with pairs that kern closer: estimates from single
// characters are then off, and only the real measurement decides. Still grows with every
// character (no character is narrower than its kerning).
float proportional(const std::string &text)
{
    float width = 0;
    char32_t previous = 0;
    for (char32_t c : decode(text)) {
        width += c == ' ' ? 40.0f : 60.0f + static_cast<float>(c % 7) * 15.0f + (c > 0x2E80 ? 80.0f : 0.0f);
        if (previous != 0 && (previous + c) % 3 == 0)
            width -= 12.0f;
        previous = c;
    }
    return width;
}

// Like `proportional`, but some pairs (blanks among them) take back most of the first
// character's width, more than the second adds: the text gets narrower with a character added,
// as Arabic does where letters join.
float narrowing(const std::string &text)
{
    float width = 0;
    float previousWidth = 0;
    char32_t previous = 0;
    for (char32_t c : decode(text)) {
        const float own = c == ' ' ? 40.0f : 60.0f + static_cast<float>(c % 7) * 15.0f + (c > 0x2E80 ? 80.0f : 0.0f);
        width += own;
        if (previous != 0 && (previous + 2 * c) % 5 == 0)
            width -= 0.9f * previousWidth;
        previous = c;
        previousWidth = own;
    }
    return width;
}

// The shaping a surface would give for `proportional`: a pen position before each character,
// and a piece known only between places no kerning pair spans (a piece cut there is as wide as
// measured alone). Texts with 漢字 are refused, as a surface leaves what it cannot shape to
// measurement.
class ProportionalShaping final : public ShapedText {
public:
    explicit ProportionalShaping(const std::string &text) : penAt_(text.size() + 1, -1)
    {
        float pen = 0;
        char32_t previous = 0;
        std::size_t pos = 0;
        for (char32_t c : decode(text)) {
            const bool kerned = previous != 0 && (previous + c) % 3 == 0;
            if (!kerned)
                penAt_[pos] = pen;
            pen += proportional(std::string(text.substr(pos, utf8CharLength(text, pos)))) - (kerned ? 12.0f : 0.0f);
            pos += utf8CharLength(text, pos);
            previous = c;
        }
        penAt_[0] = 0;
        penAt_[text.size()] = pen;
    }
    std::optional<float> width(std::size_t from, std::size_t to) const override
    {
        if (from > to || to >= penAt_.size() || penAt_[from] < 0 || penAt_[to] < 0)
            return std::nullopt;
        return penAt_[to] - penAt_[from];
    }

private:
    std::vector<float> penAt_;
};

std::shared_ptr<const ShapedText> proportionalShaping(const std::string &text)
{
    if (text.find("漢字") != std::string::npos)
        return nullptr;
    return std::make_shared<ProportionalShaping>(text);
}

std::vector<std::string> corpus()
{
    std::vector<std::string> lines{
        "",
        " ",
        "     ",
        "kurz",
        "   leading blanks and trailing blanks   ",
        "runs  of   blanks    between     words",
        "a veryveryveryveryveryveryveryveryveryveryverylongword in the middle",
        "Überdruck in Kammer 3 – Ventil schließt nicht; Störung 17",
        "漢字のテキストと English words mixed 😀 with emoji 😀😀",
        "x",
        "ab ",
        "trailing blank at a cut ",
    };
    std::mt19937 random(20261222);
    const std::vector<std::string> pieces{"a", "é", "ß", "漢", "😀", "W", "i", "0", "-", ";", "!"};
    for (int n = 0; n < 120; ++n) {
        std::string line;
        const int words = std::uniform_int_distribution<int>(0, 16)(random);
        if (random() % 4 == 0)
            line.append(random() % 5, ' ');
        for (int w = 0; w < words; ++w) {
            const int length = random() % 10 == 0 ? std::uniform_int_distribution<int>(30, 90)(random)
                                                  : std::uniform_int_distribution<int>(1, 12)(random);
            for (int c = 0; c < length; ++c)
                line += pieces[random() % pieces.size()];
            line.append(random() % 6 == 0 ? 1 + random() % 4 : 1, ' ');
        }
        lines.push_back(line);
    }
    return lines;
}

TEST(LogCutting, GivesTheRowsOfTheStepByStepRule)
{
    const std::vector<std::string> lines = corpus();
    for (const auto &[name, measure] : std::vector<std::pair<const char *, TextMeasure>>{
             {"uniform", uniform}, {"proportional", proportional}, {"narrowing", narrowing}}) {
        for (float W : {0.0f, 50.0f, 99.0f, 100.0f, 101.0f, 250.0f, 400.0f, 1000.0f, 1666.0f, 3000.0f, 16605.0f}) {
            LogCutter cutter(measure);
            for (const std::string &line : lines)
                ASSERT_EQ(cutter.cut(line, W), referenceCut(line, W, measure))
                    << name << ", W " << W << ", line \"" << line << "\"";
        }
    }
}

// A cutter keeps what it learnt of a font from line to line; after a font change it must not
// take a pair that narrows the text now for one that did not before.
TEST(LogCutting, WhatWasLearntOfAFontGoesWithIt)
{
    const std::vector<std::string> lines = corpus();
    TextMeasure font = proportional;
    LogCutter cutter([&font](const std::string &text) { return font(text); });
    for (float W : {250.0f, 1000.0f}) {
        for (const std::string &line : lines)
            cutter.cut(line, W);
        font = narrowing;
        cutter.forgetMeasurements();
        for (const std::string &line : lines)
            ASSERT_EQ(cutter.cut(line, W), referenceCut(line, W, narrowing)) << "W " << W << ", line \"" << line << "\"";
        font = proportional;
        cutter.forgetMeasurements();
    }
}

// Widths taken from one shaping of the line are those of the pieces measured alone, so the rows
// stay the same while most measurements are saved; a refused or unsafe place falls back.
TEST(LogCutting, ShapedLinesGiveTheSameRowsWithFewerMeasurements)
{
    const std::vector<std::string> lines = corpus();
    for (float W : {0.0f, 99.0f, 250.0f, 400.0f, 1000.0f, 1666.0f, 16605.0f}) {
        std::size_t measuredBytes = 0;
        std::size_t measuredBytesShaping = 0;
        const auto counting = [](std::size_t &bytes) {
            return [&bytes](const std::string &text) {
                bytes += text.size();
                return proportional(text);
            };
        };
        LogCutter measuring(counting(measuredBytes));
        LogCutter shaping(counting(measuredBytesShaping), proportionalShaping);
        for (const std::string &line : lines) {
            const auto rows = shaping.cut(line, W);
            ASSERT_EQ(rows, referenceCut(line, W, proportional)) << "W " << W << ", line \"" << line << "\"";
            ASSERT_EQ(rows, measuring.cut(line, W));
        }
        EXPECT_LT(measuredBytesShaping, measuredBytes / 2) << "W " << W;
    }
}

// Where a longer piece is narrower, the rule's piece is the first that fits from the long end,
// not the one before the first that does not fit.
TEST(LogCutting, ALongerPieceThatFitsAgainIsTaken)
{
    // Each character adds 100, an "a" after a "b" takes 50 back: "ab" 200, "aba" 150, "abab" 250.
    const TextMeasure m = [](const std::string &text) {
        float width = 0;
        for (std::size_t i = 0; i < text.size(); ++i)
            width += text[i] == 'a' && i > 0 && text[i - 1] == 'b' ? -50.0f : 100.0f;
        return width;
    };
    struct Case {
        std::string line;
        float W;
    };
    for (const Case &c : std::vector<Case>{
             {"ababab", 150},       // inside a word: "aba" fits, "abab" does not
             {"abababab", 260},     // "ababa" 200 fits, "ababab" 300 does not, "abababa" 250 does
             {"abababab ba", 260},
             {"ab ab ab ab", 250},  // at blanks: "ab ab" 300 does not fit, "ab ab ab" 250 does again
             {"bbab bab ba", 300},  // both, and rows starting inside the line
             {"ba ba ba ba ba", 220},
         }) {
        LogCutter cutter(m);
        EXPECT_EQ(cutter.cut(c.line, c.W), referenceCut(c.line, c.W, m)) << c.line << ", W " << c.W;
    }
}

// A word of a joining script can be narrower with its blank than the blank alone, when its
// letters take back more than they add: the text before it, blank included, too wide for the
// row, fits again once the word is complete.
TEST(LogCutting, AJoinedWordThatNarrowsTheTextIsMeasuredWhole)
{
    // "a" and "b" 150, 120 less together; a blank 160; "ي" and "ا" 100, 300 less together:
    // "ab" 180 (estimated 300), "ab " 340, "ab يا" 240.
    const TextMeasure m = [](const std::string &text) {
        float width = 0;
        char32_t previous = 0;
        for (char32_t c : decode(text)) {
            width += c == ' ' ? 160.0f : c < 0x80 ? 150.0f : 100.0f;
            if (previous == U'a' && c == U'b')
                width -= 120.0f;
            if (previous == U'ي' && c == U'ا')
                width -= 300.0f;
            previous = c;
        }
        return width;
    };
    for (const std::string line : {"ab يا b", "ab يا", "ab يا ab يا b"}) {
        LogCutter cutter(m);
        EXPECT_EQ(cutter.cut(line, 250), referenceCut(line, 250, m)) << line;
    }
}

TEST(LogCutting, ExactFitStaysOneRowAndOneTwipMoreIsCut)
{
    LogCutter cutter(uniform);
    EXPECT_EQ(cutter.cut("abc def", 700), (std::vector<std::string>{"abc def"}));
    EXPECT_EQ(cutter.cut("abc def", 699), (std::vector<std::string>{"abc", "def"}));
    // The word that fits exactly is kept whole; the blank it was cut at starts no row.
    EXPECT_EQ(cutter.cut("abc  defg", 300), (std::vector<std::string>{"abc", "def", "g"}));
}

TEST(LogCutting, WordWiderThanARowIsCutIntoTheLongestStartsThatFit)
{
    LogCutter cutter(uniform);
    EXPECT_EQ(cutter.cut("ab cdefghij kl", 300), (std::vector<std::string>{"ab", "cde", "fgh", "ij", "kl"}));
}

TEST(LogCutting, NarrowerThanACharacterTakesOneCharacterPerRowAndEnds)
{
    LogCutter cutter(uniform);
    // The last piece takes the whole rest, which leaves the rule's empty last row.
    EXPECT_EQ(cutter.cut("ab c", 50), (std::vector<std::string>{"a", "b", "c", ""}));
    EXPECT_EQ(cutter.cut("é漢", -10), (std::vector<std::string>{"é", "漢", ""}));
    EXPECT_EQ(cutter.cut("", -10), (std::vector<std::string>{""}));
}

TEST(LogCutting, NeverCutsInsideACharacter)
{
    LogCutter cutter(uniform);
    EXPECT_EQ(cutter.cut("😀😀😀😀😀", 200), (std::vector<std::string>{"😀😀", "😀😀", "😀"}));
}

// An overlong form is damaged bytes, each a character of its own, never the character it spells:
// its bytes are cut apart as the rule cuts them, also where the text narrows beside them.
TEST(LogCutting, AnOverlongFormIsNotTakenAsItsCharacter)
{
    struct Case {
        std::string line;
        float W;
        std::vector<std::string> rows; // with 100 twips a character
    };
    for (const Case &c : std::vector<Case>{
             {"\xC1\x81\xC1\x81", 200, {"\xC1\x81", "\xC1\x81"}},         // "A" in two bytes
             {"a\xC1\x81b", 200, {"a\xC1", "\x81b"}},
             {"\xE0\x83\xA9\xE0\x83\xA9", 400, {"\xE0\x83\xA9\xE0", "\x83\xA9"}}, // "é" in three
             {"\xF0\x80\x81\x81x", 300, {"\xF0\x80\x81", "\x81x"}},
         }) {
        LogCutter uniformCutter(uniform);
        EXPECT_EQ(uniformCutter.cut(c.line, c.W), c.rows) << c.W;
        LogCutter narrowingCutter(narrowing);
        const std::string line = c.line + "\xC3\xA9 " + c.line + c.line;
        for (float W : {150.0f, 250.0f, 400.0f})
            EXPECT_EQ(narrowingCutter.cut(line, W), referenceCut(line, W, narrowing)) << W;
    }
}

// A line cut again at the same width gives its rows without a measurement; another width, or more
// rows than a limit let through before, is cut anew.
TEST(LogCutting, ALineCutAgainIsNotMeasuredAgain)
{
    const std::string line = "Messwert " + std::string(300, 'x') + " ausserhalb der Grenzen";
    std::size_t measurements = 0;
    LogCutter cutter([&](const std::string &text) {
        ++measurements;
        return proportional(text);
    });
    struct Case {
        float W;
        std::size_t maxRows;
        bool measures;
    };
    for (const Case &c : std::vector<Case>{{1000, SIZE_MAX, true}, {1000, SIZE_MAX, false}, {1000, 3, false},
                                           {2500, 2, true}, {2500, 2, false}, {2500, SIZE_MAX, true},
                                           {2500, 1, false}, {1000, SIZE_MAX, false}}) {
        measurements = 0;
        std::vector<std::string> rows = referenceCut(line, c.W, proportional);
        rows.resize(std::min(rows.size(), c.maxRows));
        EXPECT_EQ(cutter.cut(line, c.W, c.maxRows), rows) << "W " << c.W << ", " << c.maxRows << " rows";
        EXPECT_EQ(measurements > 0, c.measures) << "W " << c.W << ", " << c.maxRows << " rows";
    }
}

// A font where a run of joined letters shrinks into one narrow glyph narrows the text by far more
// than a character: once the pieces measured show it, the cutter searches as the rule does.
TEST(LogCutting, AFontThatNarrowsByMoreThanACharacterGetsTheRulesRows)
{
    // "ب" and "ا" 100 each; a run of "ب" followed by "ا" is one glyph of 100.
    const TextMeasure m = [](const std::string &text) {
        float width = 0;
        std::size_t run = 0;
        for (char32_t c : decode(text)) {
            if (c == U'ا' && run > 0)
                width -= 100.0f * static_cast<float>(run);
            run = c == U'ب' ? run + 1 : 0;
            width += 100.0f;
        }
        return width;
    };
    std::string line;
    for (int k = 0; k < 12; ++k)
        line += "ب";
    line += "ا" + line + "ا" + line;
    LogCutter cutter(m);
    for (float W : {1000.0f, 1150.0f, 700.0f})
        EXPECT_EQ(cutter.cut(line, W), referenceCut(line, W, m)) << W;
}

TEST(LogCutting, StopsAtTheRowsAskedFor)
{
    LogCutter cutter(uniform);
    EXPECT_EQ(cutter.cut("aa bb cc dd", 200, 2), (std::vector<std::string>{"aa", "bb"}));
}

// The cost stays about linear: a long line is never measured whole for each of its rows, nor up
// to a blank far beyond the row, as inside one long word.
TEST(LogCutting, MeasuresAboutLinearlyInTheLineLength)
{
    std::string words;
    while (words.size() < 32000)
        words += "Messwert ausserhalb der Grenzen ";
    const std::string longWord = "Messwert " + std::string(32000, 'x') + " Grenzen";
    for (const std::string &line : {words, longWord}) {
        std::size_t measuredCharacters = 0;
        LogCutter cutter([&](const std::string &text) {
            measuredCharacters += text.size();
            return proportional(text);
        });
        const auto rows = cutter.cut(line, 16605);
        EXPECT_GT(rows.size(), 100u);
        EXPECT_LT(measuredCharacters, 8 * line.size()) << line.substr(0, 20);

        // Shaped a few rows at a time from a row's start, never the whole rest for each row.
        std::size_t shapedCharacters = 0;
        LogCutter shaping(proportional, [&](const std::string &text) {
            shapedCharacters += text.size();
            return proportionalShaping(text);
        });
        EXPECT_EQ(shaping.cut(line, 16605), rows);
        EXPECT_LT(shapedCharacters, 8 * line.size()) << line.substr(0, 20);
    }
}

} // namespace
} // namespace qph
