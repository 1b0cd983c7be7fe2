// The kit's text label draws what QLabel draws, lower only where the ink would leave the box.
#include "ports/qt/ink_fitting_label.h"

#include <QImage>

#include <functional>

#include <gtest/gtest.h>

namespace qph::qt::test {
namespace {

QFont logRowFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(18);
    font.setBold(true);
    return font;
}

// A label as the kit sets up its language texts, in a 30-pixel box as the log rows have at 1280.
template <typename Label>
QImage drawn(Label &label, const QString &text, Qt::Alignment horizontal, Qt::LayoutDirection direction)
{
    label.setTextFormat(Qt::PlainText);
    label.setFont(logRowFont());
    label.setLayoutDirection(direction);
    label.setAlignment(horizontal | Qt::AlignAbsolute | Qt::AlignVCenter);
    label.setGeometry(0, 0, 700, 30);
    if constexpr (std::is_same_v<Label, InkFittingLabel>)
        label.showText(text);
    else
        label.setText(text);
    return label.grab().toImage();
}

TEST(InkFittingLabel, DrawsQLabelsPixelsLoweredByItsShift)
{
    // Whether a text is lowered at all; the dots of a capital rise above the ascent under some
    // hintings only.
    enum class Lowered { Yes, No, Maybe };
    struct Case {
        const char *text;
        Lowered lowered;
    };
    const Case texts[] = {
        {"03-01-2004 - 08:15:07;بدأ تشغيل الخط", Lowered::Yes}, // the hamza
        {"Übertragung gestört", Lowered::Maybe},                // the dots of a capital
        {"M2: بدأ 12 ok", Lowered::Yes},                        // both directions in one line
        {"Line started", Lowered::No},
    };
    for (const Case &c : texts)
        for (const Qt::Alignment horizontal : {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter})
            for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
                const QString text = QString::fromUtf8(c.text);
                QLabel plain;
                InkFittingLabel fitted;
                const QImage expected = drawn(plain, text, horizontal, direction);
                const QImage actual = drawn(fitted, text, horizontal, direction);
                const int shift = fitted.inkShift();
                const std::string what = std::string(c.text) + ", alignment " + std::to_string(int(horizontal)) +
                                         (direction == Qt::RightToLeft ? ", right to left" : "");
                if (c.lowered != Lowered::Maybe) {
                    EXPECT_EQ(shift > 0, c.lowered == Lowered::Yes) << what;
                }
                ASSERT_EQ(actual.size(), expected.size());
                // Above the lowered text: the ink QLabel cut off, and a free top row.
                const QRgb background = expected.pixel(0, expected.height() - 1);
                int differing = 0;
                int inkInTopRow = 0;
                for (int x = 0; x < actual.width(); ++x)
                    inkInTopRow += actual.pixel(x, 0) != background;
                for (int y = shift; y < actual.height(); ++y)
                    for (int x = 0; x < actual.width(); ++x)
                        differing += actual.pixel(x, y) != expected.pixel(x, y - shift);
                EXPECT_EQ(differing, 0) << what << ", lowered by " << shift;
                EXPECT_EQ(inkInTopRow, 0) << what;
            }
}

// The rows of a control that changes its width change font and box after their texts were set.
TEST(InkFittingLabel, TheShiftFollowsTextFontAndBox)
{
    InkFittingLabel label;
    label.setTextFormat(Qt::PlainText);
    label.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
    label.setGeometry(0, 0, 700, 30);
    const QString hamza = QString::fromUtf8("03-01-2004 - 08:15:07;بدأ تشغيل الخط");
    label.showText(hamza);
    struct Step {
        const char *what;
        std::function<void()> change;
        bool lowered;
    };
    const Step steps[] = {
        {"10 points in 30 pixels", [&] { label.setFont([] { QFont f = logRowFont(); f.setPointSize(10); return f; }()); }, false},
        {"18 points in 30 pixels", [&] { label.setFont(logRowFont()); }, true},
        {"a box of 40 pixels", [&] { label.resize(700, 40); }, false},
        {"back to 30 pixels", [&] { label.resize(700, 30); }, true},
        {"an English text", [&] { label.showText(QStringLiteral("Line started")); }, false},
        {"the hamza again", [&] { label.showText(hamza); }, true},
    };
    for (const Step &step : steps) {
        step.change();
        label.grab(); // the shift is found when the label is painted
        EXPECT_EQ(label.inkShift() > 0, step.lowered) << step.what;
    }
}

} // namespace
} // namespace qph::qt::test
