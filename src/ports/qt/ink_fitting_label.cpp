#include "ports/qt/ink_fitting_label.h"

#include <QCache>
#include <QEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTextOption>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace qph::qt {

InkFittingLabel::InkFittingLabel(QWidget *parent) : QLabel(parent) {}

void InkFittingLabel::showText(const QString &text)
{
    if (text != this->text())
        fitted_ = false;
    setText(text);
}

int InkFittingLabel::inkShift() const
{
    if (fitted_)
        return shift_;
    // A scroll moves each text to the next row, in the same font and box: the rows share what
    // they found.
    static QCache<QString, int> found(256);
    const QString key = font().key() + QLatin1Char('\n') + QString::number(height()) + QLatin1Char('\n') + text();
    if (const int *known = found.object(key)) {
        shift_ = *known;
    } else {
        shift_ = neededShift();
        found.insert(key, new int(shift_));
    }
    fitted_ = true;
    return shift_;
}

void InkFittingLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    fitted_ = false;
}

void InkFittingLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        inkAbove_.clear();
        fitted_ = false;
    }
}

bool InkFittingLabel::charactersClearTheTop(const QString &text, int baseline) const
{
    const QFontMetrics metrics = fontMetrics();
    for (const char32_t c : text.toUcs4()) {
        // A mark is placed on the letter before it, and a fallback font has a line of its own:
        // only the whole line tells where their ink goes.
        if (QChar::isMark(c) || !metrics.inFontUcs4(c))
            return false;
        auto it = inkAbove_.find(c);
        if (it == inkAbove_.end())
            it = inkAbove_.insert(c, -metrics.tightBoundingRect(QString::fromUcs4(&c, 1)).top());
        // A pixel more than the free row, for the forms a letter takes where it joins.
        if (baseline - *it < 2)
            return false;
    }
    return true;
}

int InkFittingLabel::neededShift() const
{
    const QString shown = text();
    if (shown.isEmpty() || (alignment() & Qt::AlignVertical_Mask) != Qt::AlignVCenter)
        return 0;
    const int box = height();
    // Most texts rise nowhere near the top: the font's own line and the letters one by one show it
    // without shaping the text.
    const QFontMetricsF font(fontMetrics());
    const qreal fontLine = std::ceil(font.ascent() + font.descent());
    if (charactersClearTheTop(shown, qRound((box - fontLine) / 2 + font.ascent())))
        return 0;
    // Where Qt puts the baseline: the line, fallback fonts and all, centred in the box.
    QTextLayout layout(shown, this->font(), this);
    QTextOption oneLine;
    oneLine.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(oneLine);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(std::max(width(), 1));
    layout.endLayout();
    const int baseline = qRound((box - line.height()) / 2 + line.ascent());
    const QRect ink = fontMetrics().tightBoundingRect(shown);
    const int top = baseline + ink.top();
    const int room = box - 1 - (baseline + ink.bottom());
    if (top >= 1)
        return 0;
    return std::clamp(1 - top, 0, std::max(room, 0));
}

void InkFittingLabel::paintEvent(QPaintEvent *event)
{
    const int shift = inkShift();
    if (shift == 0) {
        QLabel::paintEvent(event);
        return;
    }
    // What QLabel draws for plain text (no margin, indent or mnemonic here), lower by the shift.
    QPainter painter(this);
    drawFrame(&painter);
    const Qt::LayoutDirection direction = text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    const int flags = int(QStyle::visualAlignment(direction, alignment())) |
                      (direction == Qt::LeftToRight ? Qt::TextForceLeftToRight : Qt::TextForceRightToLeft);
    QStyleOption option;
    option.initFrom(this);
    style()->drawItemText(&painter, contentsRect().translated(0, shift), flags, option.palette, isEnabled(), text(),
                          foregroundRole());
}

} // namespace qph::qt
