#pragma once

#include "protocol/design.h"
#include "platform/site.h"
#include "platform/surface.h"
#include "ports/qt/font_attributes.h"
#include "ports/qt/text_shaper.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

namespace qph::qt {

// The control's own surface: a widget that carries the control's children, its background colour,
// its font and what the control draws, which stays until the control clears it.
class ControlSurface final : public QWidget, public Surface {
    Q_OBJECT
public:
    explicit ControlSurface(QWidget *parent = nullptr);
    ~ControlSurface() override;

    // Twips per pixel of the screen the surface is on: 1440 over the logical DPI.
    ScreenMetrics metrics() const;
    QPoint toPixels(float xTwips, float yTwips) const;

    // Called when the container resizes or shows the surface; never when the control sizes itself.
    std::function<void()> onContainerResize;
    std::function<void()> onShow;

    // Surface
    float width() override;
    float height() override;
    void setWidth(float twips) override;
    void setHeight(float twips) override;
    void setBackColor(Colour colour) override;
    void cls() override;
    void line(float x1, float y1, float x2, float y2, Colour colour) override;
    void box(float x1, float y1, float x2, float y2, Colour colour) override;
    float textWidth(const std::string &text) override;
    std::shared_ptr<const ShapedText> shapeText(const std::string &text) override;
    std::optional<std::uint64_t> measurementGeneration() override;
    void setFontAttribute(std::string_view attribute, const Variant &value) override;

    Colour backColor() const { return backColor_; }
    const QFont &drawingFont() const { return font_.font; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void resizeToTwips();
    void forgetMeasurements();
    void checkMeasurementDpi();
    QImage &layer(QPoint a, QPoint b);
    // Draws with the colour's pen on the persistent layer, between two corners given in twips.
    void drawBetween(float x1, float y1, float x2, float y2, Colour colour,
                     const std::function<void(QPainter &, QPoint, QPoint)> &draw);

    float widthTwips_ = 0;
    float heightTwips_ = 0;
    QSize ownSize_;        // the size in pixels the control last gave itself
    bool ownResize_ = false;
    Colour backColor_ = protocol::Grey; // until the control colours itself
    FontState font_;
    QImage layer_;         // the persistent drawing, transparent where nothing is drawn
    // Widths measured in the current font, in twips, at the DPI they were measured at; bounded by
    // their texts' bytes too, since a text may be a whole log line of 32767 characters.
    static constexpr std::size_t kMaxKeptWidths = 4096;
    static constexpr std::size_t kKeptWidthBytes = 256 * 1024;
    std::unordered_map<std::string, float> widths_;
    std::size_t widthBytes_ = 0; // of widths_'s texts
    int widthsDpi_ = 0;
    std::uint64_t measurementGeneration_ = 0; // one more each time the measurements are forgotten
    // Lines shaped as a whole in the current font, in two generations of up to a number of bytes
    // of their text each (a shaped line holds about 25 bytes of heap for each byte of its text, as
    // bench/bench_control.cpp's KeptShapingBytes measures). A line found in the older one moves to
    // the newer; a full newer one becomes the older. The lines of the log stay while it is
    // evaluated again and again, and lines gone from it (each one new, by its time) leave, so that
    // the memory stays flat instead of filling a larger store.
    static constexpr std::size_t kKeptShapedBytes = 16 * 1024;
    std::unique_ptr<TextShaper> shaper_;
    using ShapedLines = std::unordered_map<std::string, std::shared_ptr<const ShapedText>>;
    ShapedLines shaped_, olderShaped_;
    std::size_t shapedBytes_ = 0; // of shaped_
    void keepShaped(const std::string &text, std::shared_ptr<const ShapedText> shaped);
    // The first texts shaped in a font are measured by Qt too; one that differs leaves every
    // piece to Qt's own measurement.
    static constexpr int kCheckedShapings = 16;
    int checkedShapings_ = 0;
    bool shapingDiffers_ = false;
};

// The pixel that holds a point given in twips.
int pixelOf(float twips, float twipsPerPixel);

// 00BBGGRR as a colour; the high byte (system colours) is ignored.
QColor toQColor(Colour colour);

} // namespace qph::qt
