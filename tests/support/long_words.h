#pragma once

// Long words without a blank in the scripts whose forms change at a cut, as the tests and the
// benchmarks cut them.
#include <random>
#include <string>
#include <vector>

namespace qph::test {

// `count` pieces drawn from `pieces`, the same in every run: one long word without a blank.
inline std::string longWord(const std::vector<std::string> &pieces, int count, unsigned seed)
{
    std::mt19937 random(seed);
    std::string out;
    for (int c = 0; c < count; ++c)
        out += pieces[random() % pieces.size()];
    return out;
}

struct LongWordScript {
    const char *name;
    std::vector<std::string> pieces;
    int compared = 300; // pieces of the words compared with the rule, whose cost grows as their cube
};

// The scripts whose forms change at a cut, and Latin, which kerns; Latin first.
inline std::vector<LongWordScript> longWordScripts()
{
    return {
        {"Latin", {"A", "V", "T", "o", "W", "a", "y", "f", "i", "l", "ä", "ß"}},
        {"Arabic", {"ب", "ل", "ا", "و", "س", "ي", "ى", "ت", "د", "م", "ر", "ن", "ه", "ع", "لا"}},
        {"Hebrew and Arabic mixed", {"ש", "ל", "ו", "ם", "ב", "ע", "ب", "ل", "ا", "س", "ي", "م", "ن", "3"}},
        {"combining marks", {"a", "e", "o", "\u0301", "\u0308", "\u0327", "\u0323", "b", "\u064E", "ب", "\u0651"}},
        // Colour emoji measure slowly in Qt: fewer of them against the rule.
        {"emoji", {"😀", "👍", "\U0001F3FD", "👨", "\u200D", "👩", "👧", "❤", "\uFE0F", "🇩", "🇪", "a"}, 60},
    };
}

} // namespace qph::test
