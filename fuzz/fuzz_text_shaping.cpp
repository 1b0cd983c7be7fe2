// Any bytes as a log line handed to the Qt surface's shaping: nothing crashes, and whatever it
// shapes has the widths Qt measures, for the whole line and for the pieces between its cut places.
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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static Fonts fonts;
    const std::string text(reinterpret_cast<const char *>(data), size);
    const auto shaped = fonts.shaper->shape(text, kTwipsPerPixel);
    if (!shaped)
        return 0;
    FUZZ_CHECK(shaped->penAt.size() == size + 1);
    FUZZ_CHECK(shaped->width(0, size) == fonts.width(text));
    // A few of its cut places, each with the pieces before and after it.
    std::vector<std::size_t> places;
    for (std::size_t at = 1; at < size; ++at)
        if (shaped->canCut(at))
            places.push_back(at);
    const std::size_t step = places.size() / 8 + 1;
    for (std::size_t k = 0; k < places.size(); k += step) {
        const std::size_t at = places[k];
        FUZZ_CHECK(shaped->width(0, at) == fonts.width(text.substr(0, at)));
        FUZZ_CHECK(shaped->width(at, size) == fonts.width(text.substr(at)));
    }
    return 0;
}
