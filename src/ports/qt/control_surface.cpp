#include "ports/qt/control_surface.h"

#include "automation/runtime_error.h"
#include "protocol/design.h"
#include "ports/qt/kit_errors.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace qph::qt {

namespace {
void checkFinite(std::initializer_list<float> values)
{
    for (float v : values)
        if (!std::isfinite(v))
            qph::raise(err::Overflow);
}
} // namespace

int pixelOf(float twips, float twipsPerPixel)
{
    // Scaled geometry is a whole number of pixels, so the small allowance only absorbs float
    // error and never moves a pixel; the clamp keeps a wild value from overflowing an int.
    const double pixel = std::floor(double(twips) / twipsPerPixel + 1e-4);
    return static_cast<int>(std::clamp(pixel, -1e6, 1e6));
}

QColor toQColor(Colour colour)
{
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

ControlSurface::ControlSurface(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    font_.font = QWidget::font();
    font_.font.setPointSizeF(54.75); // the surface's design font until the control sets its own
    font_.font.setFamily(QStringLiteral("Arial"));
    // The design size: what the control has before it sizes itself.
    widthTwips_ = protocol::DesignWidth;
    heightTwips_ = protocol::DesignHeight;
    resizeToTwips();
}

ControlSurface::~ControlSurface() = default;

ScreenMetrics ControlSurface::metrics() const
{
    const int dpiX = logicalDpiX();
    const int dpiY = logicalDpiY();
    ScreenMetrics m;
    m.twipsPerPixelX = dpiX > 0 ? 1440.0f / dpiX : 15.0f;
    m.twipsPerPixelY = dpiY > 0 ? 1440.0f / dpiY : 15.0f;
    return m;
}

QPoint ControlSurface::toPixels(float xTwips, float yTwips) const
{
    const ScreenMetrics m = metrics();
    return {pixelOf(xTwips, m.twipsPerPixelX), pixelOf(yTwips, m.twipsPerPixelY)};
}

float ControlSurface::width() { return widthTwips_; }
float ControlSurface::height() { return heightTwips_; }

void ControlSurface::setWidth(float twips)
{
    checkFinite({twips});
    if (twips < 0)
        raiseInvalidPropertyValue();
    widthTwips_ = twips;
    resizeToTwips();
}

void ControlSurface::setHeight(float twips)
{
    checkFinite({twips});
    if (twips < 0)
        raiseInvalidPropertyValue();
    heightTwips_ = twips;
    resizeToTwips();
}

void ControlSurface::resizeToTwips()
{
    const QPoint px = toPixels(widthTwips_, heightTwips_);
    ownSize_ = QSize(px.x(), px.y());
    ownResize_ = true;
    resize(ownSize_);
    ownResize_ = false;
    updateGeometry();
}

QSize ControlSurface::sizeHint() const { return ownSize_; }

void ControlSurface::setBackColor(Colour colour)
{
    if (colour == backColor_)
        return;
    backColor_ = colour;
    update();
}

QImage &ControlSurface::layer(QPoint a, QPoint b)
{
    // What is drawn beyond the current size shows when the surface grows; the bound keeps a wild
    // coordinate from allocating a huge layer.
    constexpr int kMaxLayer = 8192;
    const QSize reach(std::clamp(std::max(a.x(), b.x()) + 1, 0, kMaxLayer),
                      std::clamp(std::max(a.y(), b.y()) + 1, 0, kMaxLayer));
    const QSize needed = size().expandedTo(layer_.size()).expandedTo(reach);
    if (layer_.size() != needed) {
        QImage grown(needed, QImage::Format_ARGB32_Premultiplied);
        grown.fill(Qt::transparent);
        if (!layer_.isNull()) {
            QPainter p(&grown);
            p.drawImage(0, 0, layer_);
        }
        layer_ = std::move(grown);
    }
    return layer_;
}

void ControlSurface::cls()
{
    if (!layer_.isNull())
        layer_.fill(Qt::transparent);
    update();
}

void ControlSurface::drawBetween(float x1, float y1, float x2, float y2, Colour colour,
                                 const std::function<void(QPainter &, QPoint, QPoint)> &draw)
{
    checkFinite({x1, y1, x2, y2});
    const QPoint a = toPixels(x1, y1);
    const QPoint b = toPixels(x2, y2);
    QPainter p(&layer(a, b));
    p.setPen(QPen(toQColor(colour), 0));
    draw(p, a, b);
    update();
}

void ControlSurface::line(float x1, float y1, float x2, float y2, Colour colour)
{
    drawBetween(x1, y1, x2, y2, colour, [](QPainter &p, QPoint a, QPoint b) { p.drawLine(a, b); });
}

void ControlSurface::box(float x1, float y1, float x2, float y2, Colour colour)
{
    // The outline runs through both corner pixels, whichever way round the corners are given.
    drawBetween(x1, y1, x2, y2, colour,
                [](QPainter &p, QPoint a, QPoint b) { p.drawRect(QRect(a, b).normalized().adjusted(0, 0, -1, -1)); });
}

void ControlSurface::forgetMeasurements()
{
    widths_.clear();
    widthBytes_ = 0;
    shaper_.reset();
    shaped_.clear();
    olderShaped_.clear();
    shapedBytes_ = 0;
    checkedShapings_ = 0;
    shapingDiffers_ = false;
    ++measurementGeneration_;
}

std::optional<std::uint64_t> ControlSurface::measurementGeneration()
{
    checkMeasurementDpi();
    return measurementGeneration_;
}

void ControlSurface::checkMeasurementDpi()
{
    const int dpi = logicalDpiX();
    if (dpi != widthsDpi_) {
        forgetMeasurements();
        widthsDpi_ = dpi;
    }
}

float ControlSurface::textWidth(const std::string &text)
{
    // The log viewer measures the same rows again at every evaluation; shaping them is the
    // expensive part, and a width holds as long as the font and the screen's DPI do.
    checkMeasurementDpi();
    if (const auto it = widths_.find(text); it != widths_.end())
        return it->second;
    const QFontMetricsF metricsF(font_.font, this);
    const auto width =
        static_cast<float>(metricsF.horizontalAdvance(QString::fromStdString(text)) * metrics().twipsPerPixelX);
    if (widths_.size() >= kMaxKeptWidths || widthBytes_ + text.size() > kKeptWidthBytes) {
        widths_.clear();
        widthBytes_ = 0;
    }
    widths_.emplace(text, width);
    widthBytes_ += text.size();
    return width;
}

std::shared_ptr<const ShapedText> ControlSurface::shapeText(const std::string &text)
{
    checkMeasurementDpi();
    if (shapingDiffers_)
        return nullptr;
    if (const auto it = shaped_.find(text); it != shaped_.end())
        return it->second;
    if (const auto it = olderShaped_.find(text); it != olderShaped_.end()) {
        std::shared_ptr<const ShapedText> kept = std::move(it->second);
        olderShaped_.erase(it);
        keepShaped(text, kept);
        return kept;
    }
    if (!shaper_)
        shaper_ = std::make_unique<TextShaper>(QFont(font_.font, this));
    std::shared_ptr<const ShapedText> shaped = shaper_->shape(text, metrics().twipsPerPixelX);
    if (!shaped)
        return nullptr;
    if (checkedShapings_ < kCheckedShapings) {
        ++checkedShapings_;
        if (shaped->width(0, text.size()) != textWidth(text)) {
            shapingDiffers_ = true;
            // Widths taken from earlier shapings are not trusted any longer either.
            ++measurementGeneration_;
            return nullptr;
        }
    }
    keepShaped(text, shaped);
    return shaped;
}

void ControlSurface::keepShaped(const std::string &text, std::shared_ptr<const ShapedText> shaped)
{
    if (shapedBytes_ + text.size() > kKeptShapedBytes) {
        olderShaped_ = std::move(shaped_);
        shaped_.clear();
        shapedBytes_ = 0;
    }
    shapedBytes_ += text.size();
    shaped_.emplace(text, std::move(shaped));
}

void ControlSurface::setFontAttribute(std::string_view attribute, const Variant &value)
{
    forgetMeasurements();
    qt::setFontAttribute(font_, Member(std::string(attribute)), value);
}

void ControlSurface::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), toQColor(backColor_));
    if (!layer_.isNull())
        p.drawImage(0, 0, layer_);
}

void ControlSurface::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A resize the surface did not ask for comes from its container; the control then answers
    // with its own size.
    if (ownResize_ || event->size() == ownSize_)
        return;
    const ScreenMetrics m = metrics();
    widthTwips_ = event->size().width() * m.twipsPerPixelX;
    heightTwips_ = event->size().height() * m.twipsPerPixelY;
    ownSize_ = event->size();
    if (onContainerResize)
        onContainerResize();
}

void ControlSurface::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous() && onShow)
        onShow();
}

} // namespace qph::qt
