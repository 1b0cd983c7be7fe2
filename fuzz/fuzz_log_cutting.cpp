// The cutting of prepared log lines into rows, against the step-by-step rule of the tests,
// for five fonts: uniform, proportional with zero-width characters, kerned pairs, widths that
// grow in whole steps, and pairs (blanks among them) that narrow the text, as joining letters do. Input: a font byte, two bytes of row width, a row limit, the line.
#include "automation/text.h"
#include "fuzz_check.h"
#include "log/log_cutting.h"
#include "support/log_cutting_reference.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using namespace qph;

namespace {

std::vector<std::uint32_t> characters(const std::string &text)
{
    std::vector<std::uint32_t> out;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t n = utf8CharLength(text, pos);
        std::uint32_t c = 0;
        for (std::size_t i = 0; i < n; ++i)
            c = c * 256 + static_cast<unsigned char>(text[pos + i]);
        out.push_back(c);
        pos += n;
    }
    return out;
}

float width(int font, const std::string &text)
{
    double sum = 0;
    std::uint32_t previous = 0;
    double previousWidth = 0;
    for (std::uint32_t c : characters(text)) {
        switch (font) {
        case 0: sum += 100; break;
        case 1: sum += (c * 2654435761u >> 24) % 160; break; // some characters have no width
        case 2:
            sum += 30 + c % 90;
            if (previous != 0 && (previous ^ c) % 5 == 0)
                sum -= 25; // kerning never takes more than a character adds
            break;
        case 3: sum += 40 + c % 70; break;
        default: {
            const double own = 30 + c % 90;
            sum += own;
            if (previous != 0 && (previous + 3 * c) % 4 == 0)
                sum -= 0.9 * previousWidth; // more than this character adds
            previousWidth = own;
            break;
        }
        }
        previous = c;
    }
    return font == 3 ? float(std::ceil(sum / 150) * 150) : float(sum);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 4 || size > 4 + 320)
        return 0;
    const int font = data[0] % 5;
    const float W = float(data[1] * 256 + data[2]) / 4;
    const std::size_t limit = data[3] % 8 == 0 ? std::size_t(data[3] / 8) : SIZE_MAX;
    const std::string line(reinterpret_cast<const char *>(data + 4), size - 4);

    const TextMeasure measure = [font](const std::string &text) { return width(font, text); };
    LogCutter cutter(measure);
    std::vector<std::string> want = test::referenceCut(line, W, measure);
    if (want.size() > limit)
        want.resize(limit);
    FUZZ_CHECK(cutter.cut(line, W, limit) == want);
    return 0;
}
