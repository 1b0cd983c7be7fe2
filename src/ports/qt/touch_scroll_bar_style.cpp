/*
 * Lays out and paints scroll bars itself and hands every other control to the base style. One
 * function computes the rectangles of keys, groove, thumb and page areas from the style option;
 * both the rectangles given to callers and the painting use it, so a part is reported where it is
 * drawn. No scroll state is kept between calls: range, position, direction and pressed part come
 * from the option each time.
 */
#include "ports/qt/touch_scroll_bar_style.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyleOptionSlider>

#include <algorithm>

namespace qph::qt {

namespace {

// The raised edge of the control's frame, on the arrow keys: lit top left, shaded bottom right.
const QColor kLit(255, 255, 255);
const QColor kShade(128, 128, 128);

} // namespace

TouchScrollBarStyle::TouchScrollBarStyle() = default;

TouchScrollBarStyle *TouchScrollBarStyle::instance()
{
    // The QPointer turns null when the application deletes the style as its child, so a later call
    // makes a new one instead of returning a dangling pointer. The application must exist first,
    // since it becomes the owner.
    static QPointer<TouchScrollBarStyle> style;
    if (!style) {
        style = new TouchScrollBarStyle;
        style->setParent(QCoreApplication::instance());
    }
    return style;
}

// Measures along the bar's length only, and along() turns a start and size into a rectangle. A
// vertical bar 40 wide and 200 long with range 0 to 300, page step 100 and position 150 has keys
// of 40, a groove of 120, a thumb of 120 * 100 / 400 = 30 and its start at 40 + 45 = 85.
QRect TouchScrollBarStyle::scrollBarPart(const QStyleOptionSlider &bar, SubControl part) const
{
    const bool vertical = bar.orientation == Qt::Vertical;
    const QRect all = bar.rect;
    const int length = vertical ? all.height() : all.width();
    const int thickness = vertical ? all.width() : all.height();
    // Square keys where the bar is long enough; a short bar keeps a quarter of its length for the thumb.
    const int key = std::max(0, std::min(thickness, length * 3 / 8));
    const int grooveLength = std::max(0, length - 2 * key);
    // In 64 bits, since the difference of two ints, and the groove times the page step below, can
    // exceed an int.
    const qint64 range = qint64(bar.maximum) - bar.minimum;
    int thumb = grooveLength;
    if (range > 0 && bar.pageStep > 0)
        thumb = int(qint64(grooveLength) * bar.pageStep / (range + bar.pageStep));
    // A thumb never shorter than half the bar's width, so that a finger finds it.
    thumb = std::clamp(thumb, std::min(thickness / 2, grooveLength), grooveLength);
    // The thumb travels over the groove less its own length, so at the ends of the range it
    // touches a key without covering it.
    const int thumbStart =
        key + sliderPositionFromValue(bar.minimum, bar.maximum, bar.sliderPosition, grooveLength - thumb, bar.upsideDown);

    auto along = [&](int start, int size) {
        const QRect r = vertical ? QRect(all.left(), all.top() + start, thickness, size)
                                 : QRect(all.left() + start, all.top(), size, thickness);
        // Mirrors a horizontal bar for right-to-left layouts; a vertical part spans the full width
        // and stays where it is.
        return visualRect(bar.direction, all, r);
    };
    switch (part) {
    case SC_ScrollBarSubLine: return along(0, key);
    case SC_ScrollBarAddLine: return along(length - key, key);
    case SC_ScrollBarGroove: return along(key, grooveLength);
    case SC_ScrollBarSlider: return along(thumbStart, thumb);
    // The page areas are what the thumb leaves of the groove; one of them is empty when the thumb
    // stands at an end.
    case SC_ScrollBarSubPage: return along(key, thumbStart - key);
    case SC_ScrollBarAddPage: return along(thumbStart + thumb, key + grooveLength - thumbStart - thumb);
    default: return {};
    }
}

QRect TouchScrollBarStyle::subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl part,
                                          const QWidget *widget) const
{
    if (control == CC_ScrollBar)
        if (const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option))
            return scrollBarPart(*bar, part);
    return QProxyStyle::subControlRect(control, option, part, widget);
}

void TouchScrollBarStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                             QPainter *painter, const QWidget *widget) const
{
    if (control == CC_ScrollBar)
        if (const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option)) {
            // The arrow keys change pen, brush, render hint and possibly the origin, so the
            // caller's painter is restored afterwards.
            painter->save();
            drawScrollBar(*bar, *painter);
            painter->restore();
            return;
        }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

void TouchScrollBarStyle::drawScrollBar(const QStyleOptionSlider &bar, QPainter &painter) const
{
    painter.fillRect(bar.rect, kTrack);
    const QRect thumb = scrollBarPart(bar, SC_ScrollBarSlider);
    // With nothing to scroll the computed thumb fills the whole groove; it is left out then, and
    // on a disabled bar, so the bare track shows that the view cannot move.
    if (thumb.isValid() && (bar.state & State_Enabled) && bar.maximum > bar.minimum) {
        const bool pressed = (bar.activeSubControls & SC_ScrollBarSlider) && (bar.state & State_Sunken);
        painter.fillRect(thumb, pressed ? kThumbPressed : kThumb);
    }
    drawArrowKey(bar, SC_ScrollBarSubLine, painter);
    drawArrowKey(bar, SC_ScrollBarAddLine, painter);
}

void TouchScrollBarStyle::drawArrowKey(const QStyleOptionSlider &bar, SubControl key, QPainter &painter) const
{
    const QRect face = scrollBarPart(bar, key);
    if (face.width() < 2 || face.height() < 2)
        return;
    const bool pressed = (bar.activeSubControls & key) && (bar.state & State_Sunken);
    painter.fillRect(face, kKeyFace);
    // A pressed key is sunken: its edges change places.
    painter.setPen(pressed ? kShade : kLit);
    painter.drawLine(face.topLeft(), face.topRight());
    painter.drawLine(face.topLeft(), face.bottomLeft());
    painter.setPen(pressed ? kLit : kShade);
    painter.drawLine(face.bottomLeft(), face.bottomRight());
    painter.drawLine(face.topRight(), face.bottomRight());

    // A triangle pointing the way the key moves the view, two fifths of the key's side wide.
    const QPointF centre = QRectF(face).center();
    // On a key 40 by 40 this is 8: the triangle's base is 16 wide, and its tip and base lie 4
    // either side of the centre.
    const qreal half = std::min(face.width(), face.height()) * 0.2;
    const bool towardsStart = key == SC_ScrollBarSubLine;
    QPolygonF arrow;
    if (bar.orientation == Qt::Vertical) {
        const qreal tip = towardsStart ? -half / 2 : half / 2;
        arrow << QPointF(centre.x() - half, centre.y() - tip) << QPointF(centre.x() + half, centre.y() - tip)
              << QPointF(centre.x(), centre.y() + tip);
    } else {
        // In a right-to-left bar the key towards the start stands at the right end, so its arrow
        // must point right.
        const bool left = towardsStart != (bar.direction == Qt::RightToLeft);
        const qreal tip = left ? -half / 2 : half / 2;
        arrow << QPointF(centre.x() - tip, centre.y() - half) << QPointF(centre.x() - tip, centre.y() + half)
              << QPointF(centre.x() + tip, centre.y());
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const bool canMove = (bar.state & State_Enabled) && bar.maximum > bar.minimum;
    painter.setBrush(canMove ? kArrow : kArrowDisabled);
    if (pressed)
        painter.translate(1, 1);
    painter.drawPolygon(arrow);
}

} // namespace qph::qt
