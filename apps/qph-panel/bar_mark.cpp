#include "bar_mark.h"

#include "control_cover.h"
#include "touch_size.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kPadding = 6; // pixels between the mark's edge, its symbol and its text

QColor background(BarMark::State state)
{
    switch (state) {
    case BarMark::State::Good: return {30, 130, 60};
    case BarMark::State::Attention: return kAttentionColour;
    case BarMark::State::Fault: return {190, 30, 30};
    }
    return Qt::gray;
}

QColor foreground(BarMark::State state) { return state == BarMark::State::Attention ? Qt::black : Qt::white; }

// Drawn rather than taken from the font, so that no font and no script can leave the mark without
// its symbol or with a stray glyph instead.
void drawSymbol(QPainter &painter, BarMark::State state, const QRectF &box)
{
    const qreal thick = std::max<qreal>(2.0, box.width() / 6);
    painter.setPen(QPen(painter.pen().color(), thick, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    const QRectF in = box.adjusted(thick / 2, thick / 2, -thick / 2, -thick / 2);
    switch (state) {
    case BarMark::State::Good: {
        QPainterPath tick;
        tick.moveTo(in.left(), in.center().y());
        tick.lineTo(in.left() + in.width() * 0.4, in.bottom());
        tick.lineTo(in.right(), in.top());
        painter.drawPath(tick);
        break;
    }
    case BarMark::State::Attention:
        painter.drawEllipse(in);
        painter.drawLine(in.center(), QPointF(in.center().x(), in.top() + in.height() * 0.2));
        painter.drawLine(in.center(), QPointF(in.right() - in.width() * 0.25, in.center().y()));
        break;
    case BarMark::State::Fault:
        painter.drawLine(in.topLeft(), in.bottomRight());
        painter.drawLine(in.topRight(), in.bottomLeft());
        break;
    }
}

} // namespace

BarMark::BarMark(const QString &name, QWidget *parent) : QAbstractButton(parent)
{
    setObjectName(name);
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
    setMinimumHeight(kTouchPixels);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
}

void BarMark::set(const QString &shortText, State state, const QString &sentence)
{
    if (shortText == text() && state == state_ && sentence == sentence_)
        return;
    const bool resized = shortText != text();
    state_ = state;
    sentence_ = sentence;
    setText(shortText);
    setToolTip(sentence);
    setAccessibleDescription(sentence);
    if (resized)
        updateGeometry();
    update();
}

int BarMark::symbolPixels() const { return fontMetrics().height() * 3 / 4; }

int BarMark::textRoom(int width) const { return std::max(0, width - symbolPixels() - 3 * kPadding); }

QString BarMark::shownText() const { return fontMetrics().elidedText(text(), Qt::ElideRight, textRoom(width())); }

QSize BarMark::sizeHint() const { return {symbolPixels() + 3 * kPadding + textPixels(text()), kTouchPixels}; }

QSize BarMark::minimumSizeHint() const
{
    // The first letter and the ellipsis: enough to tell the marks apart, never less than the symbol.
    const QString least = text().isEmpty() ? QString() : text().left(1) + QChar(0x2026);
    return {symbolPixels() + 3 * kPadding + std::min(textPixels(least), textPixels(text())), kTouchPixels};
}

int BarMark::textPixels(const QString &text) const
{
    // Rounded up: the ellipsis comes in where the text's exact advance is a fraction wider than its room.
    return static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(text)));
}

void BarMark::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect box = rect().adjusted(0, 2, 0, -2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isDown() ? background(state_).darker(130) : background(state_));
    painter.drawRoundedRect(box, 4, 4);

    painter.setPen(foreground(state_));
    const int symbol = symbolPixels();
    // The symbol at the reading start, the text after it, mirrored in a right-to-left language.
    const QRect symbolRoom = QStyle::visualRect(layoutDirection(), box,
                                                QRect(box.left() + kPadding, box.center().y() - symbol / 2, symbol, symbol));
    drawSymbol(painter, state_, symbolRoom);
    painter.setPen(foreground(state_)); // the symbol's pen is thicker
    const QRect textRect = QStyle::visualRect(
        layoutDirection(), box,
        QRect(box.left() + symbol + 2 * kPadding, box.top(), textRoom(width()), box.height()));
    const auto alignment = QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter);
    painter.drawText(textRect, static_cast<int>(alignment), shownText());
}
