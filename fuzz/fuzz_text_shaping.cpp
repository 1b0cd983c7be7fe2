// Any bytes as a log line handed to the Qt surface's shaping: nothing crashes, and whatever it
// shapes has the widths Qt measures, for the whole line and for every piece it gives a width of.
#include "automation/text.h"
#include "fuzz_check.h"
#include "ports/qt/text_shaper.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr double kTwipsPerPixel = 15;

struct Fonts {
    Fonts()
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "fuzz_text_shaping";
        static char *argv[] = {name, nullptr};
        app = new QGuiApplication(argc, argv);
        font = QFont("DejaVu Sans");
        font.setPointSize(18);
        font.setBold(true);
        shaper = new qph::qt::TextShaper(font);
        metrics = new QFontMetricsF(font);
    }
    // Qt releases its font configuration with the application, before the leak check at exit.
    ~Fonts()
    {
        delete metrics;
        delete shaper;
        delete app;
    }
    float width(const std::string &text) const
    {
        return static_cast<float>(metrics->horizontalAdvance(QString::fromStdString(text)) * kTwipsPerPixel);
    }
    QGuiApplication *app;
    QFont font;
    qph::qt::TextShaper *shaper;
    QFontMetricsF *metrics;
};

} // namespace

// The places a piece may start or end: the starts of characters and the end.
std::vector<std::size_t> characterStarts(const std::string &text)
{
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at < text.size(); at += qph::utf8CharLength(text, at))
        starts.push_back(at);
    starts.push_back(text.size());
    return starts;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static Fonts fonts;
    const std::string text(reinterpret_cast<const char *>(data), size);
    const auto shaped = fonts.shaper->shape(text, kTwipsPerPixel);
    if (!shaped)
        return 0;
    FUZZ_CHECK(shaped->width(0, size) == fonts.width(text));
    // A few pieces, each either known with Qt's width of it alone or left to measurement.
    const std::vector<std::size_t> starts = characterStarts(text);
    const std::size_t step = starts.size() / 6 + 1;
    for (std::size_t i = 0; i < starts.size(); i += step) {
        for (std::size_t j = i; j < starts.size(); j += step) {
            const std::size_t from = starts[i];
            const std::size_t to = starts[j];
            if (const auto width = shaped->width(from, to))
                FUZZ_CHECK(*width == fonts.width(text.substr(from, to - from)));
        }
    }
    FUZZ_CHECK(size == 0 || !shaped->width(size, 0));
    return 0;
}
