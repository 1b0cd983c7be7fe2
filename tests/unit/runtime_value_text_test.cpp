#include "runtime/files/value_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace qph::runtime {
namespace {

// The logs keep a text on one line: quotes, backslashes and control bytes are escaped, every
// byte from 0x80 on is written as it came.
TEST(RuntimeValueText, QuotedTextEscapesWhatWouldBreakALogLine)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", R"("")"},
        {"Ventil 3", R"("Ventil 3")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {R"(C:\log)", R"("C:\\log")"},
        {"a\r\nb\tc", R"("a\r\nb\tc")"},
        {std::string("\0\x01\x1F\x7F", 4), R"("\x00\x01\x1F\x7F")"},
        {"St\xC3\xB6rung \xC2\x85 \xFF", "\"St\xC3\xB6rung \xC2\x85 \xFF\""},
    };
    for (const auto &[text, quoted] : cases) {
        SCOPED_TRACE(quoted);
        EXPECT_EQ(quotedText(text), quoted);
    }
}

} // namespace
} // namespace qph::runtime
