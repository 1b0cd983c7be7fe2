// The preparation of an error-log line: language-text references, the protected "@", the date
// field; and readNumber on its own. Nothing escapes, every reference is looked up at most once,
// and a line without "@", ";" and "%%%" comes out as it went in.
#include "automation/runtime_error.h"
#include "automation/text.h"
#include "fuzz_check.h"
#include "log/log_line.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

using namespace qph;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const Int16 dateFormat = static_cast<Int16>(static_cast<std::int8_t>(data[0]) % 4);
    const std::string line(reinterpret_cast<const char *>(data + 1), size - 1);

    std::size_t lookups = 0;
    // Texts with "@", "!" and "%%%" of their own, and identifiers without a text.
    const LogLookup lookup = [&](const std::string &identifier) -> std::string {
        ++lookups;
        FUZZ_CHECK(!identifier.empty() && identifier.front() == '@');
        switch (identifier.size() % 3) {
        case 0: return "<" + identifier + ">";
        case 1: return "a@b!%%%c";
        default: throw AutomationError({5, "Invalid procedure call or argument", "VWSLanguage"});
        }
    };
    LogDateParts dateParts{};
    const std::string prepared = PrepareLogLine(line, dateFormat, dateParts, lookup);
    FUZZ_CHECK(lookups <= std::size_t(std::count(line.begin(), line.end(), '@')));
    if (line.find_first_of("@;") == std::string::npos && line.find("%%%") == std::string::npos)
        FUZZ_CHECK(prepared == firstCharacters(line, kLogLineMaxCharacters));

    try {
        FUZZ_CHECK(std::isfinite(readNumber(line)));
    } catch (const AutomationError &e) {
        FUZZ_CHECK(e.number() == err::Overflow);
    }
    return 0;
}
