#include "ports/qt/ink_fitting_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTextOption>
#include <QTextLayout>

#include <algorithm>

namespace qph::qt {

InkFittingLabel::InkFittingLabel(QWidget *parent) : QLabel(parent) {}

void InkFittingLabel::showText(const QString &text)
{
    setText(text);
    fitInk();
}

void InkFittingLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    fitInk();
}

void InkFittingLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fitInk();
}

int InkFittingLabel::neededShift() const
{
    const QString shown = text();
    if (shown.isEmpty() || (alignment() & Qt::AlignVertical_Mask) != Qt::AlignVCenter)
        return 0;
    // Where Qt puts the baseline: the line, fallback fonts and all, centred in the box.
    QTextLayout layout(shown, font(), this);
    QTextOption oneLine;
    oneLine.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(oneLine);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(std::max(width(), 1));
    layout.endLayout();
    const int box = height();
    const int baseline = qRound((box - line.height()) / 2 + line.ascent());
    const QRect ink = fontMetrics().tightBoundingRect(shown);
    const int top = baseline + ink.top();
    const int room = box - 1 - (baseline + ink.bottom());
    if (top >= 1)
        return 0;
    return std::clamp(1 - top, 0, std::max(room, 0));
}

void InkFittingLabel::fitInk()
{
    const int shift = neededShift();
    if (shift == shift_)
        return;
    shift_ = shift;
    update();
}

void InkFittingLabel::paintEvent(QPaintEvent *event)
{
    if (shift_ == 0) {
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
    style()->drawItemText(&painter, contentsRect().translated(0, shift_), flags, option.palette, isEnabled(), text(),
                          foregroundRole());
}

} // namespace qph::qt
