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
        forgetFit();
    setText(text);
}

void InkFittingLabel::forgetFit()
{
    fit_.reset();
    // The rows beside may have to move with this one, or may move back: told at this row's next
    // paint, once its fit is known, and only those whose shift changed.
    rowsBesideToCheck_ = true;
}

void InkFittingLabel::updateRowsBesideWhoseShiftChanged()
{
    rowsBesideToCheck_ = false;
    for (InkFittingLabel *row : rowsBeside())
        if (row->paintedShift_ != row->inkShift())
            row->update();
}

QList<InkFittingLabel *> InkFittingLabel::rowsBeside() const
{
    QList<InkFittingLabel *> rows;
    if (!parentWidget())
        return rows;
    for (InkFittingLabel *row : parentWidget()->findChildren<InkFittingLabel *>(Qt::FindDirectChildrenOnly))
        if (row != this && !row->isHidden() && row->height() == height() && row->font() == font())
            rows.append(row);
    return rows;
}

int InkFittingLabel::inkShift() const
{
    Fit own = ownFit();
    int need = own.need;
    for (const InkFittingLabel *row : rowsBeside())
        need = std::max(need, row->ownFit().need);
    // The letters alone tell the room below only roughly; the line tells it exactly.
    if (need > own.room && !own.exact) {
        own = lineFit();
        fit_ = own;
    }
    return std::clamp(need, 0, own.room);
}

InkFittingLabel::Fit InkFittingLabel::ownFit() const
{
    if (fit_)
        return *fit_;
    // Nothing to fit: an empty text, or one placed otherwise than centred.
    if (text().isEmpty() || (alignment() & Qt::AlignVertical_Mask) != Qt::AlignVCenter) {
        fit_ = Fit{0, 0, true};
        return *fit_;
    }
    // A scroll moves each text to the next row, in the same font and box: the rows share what
    // they found.
    static QCache<QString, Fit> found(256);
    const QString key = font().key() + QLatin1Char('\n') + QString::number(height()) + QLatin1Char('\n') + text();
    if (const Fit *known = found.object(key)) {
        fit_ = *known;
    } else {
        fit_ = measuredFit();
        found.insert(key, new Fit(*fit_));
    }
    return *fit_;
}

void InkFittingLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    forgetFit();
}

void InkFittingLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        characterInk_.clear();
        forgetFit();
    }
}

std::optional<InkFittingLabel::Fit> InkFittingLabel::fitOfCharacters(const QString &text, int baseline, int box) const
{
    const QFontMetrics metrics = fontMetrics();
    int below = 0;
    for (const char32_t c : text.toUcs4()) {
        // A mark is placed on the letter before it, and a fallback font has a line of its own:
        // only the whole line tells where their ink goes.
        if (QChar::isMark(c) || !metrics.inFontUcs4(c))
            return std::nullopt;
        auto it = characterInk_.find(c);
        if (it == characterInk_.end()) {
            const QRect ink = metrics.tightBoundingRect(QString::fromUcs4(&c, 1));
            it = characterInk_.insert(c, {ink.isEmpty() ? 0 : -ink.top(), ink.isEmpty() ? 0 : ink.bottom()});
        }
        // A pixel more than the free row, for the forms a letter takes where it joins.
        if (baseline - it->first < 2)
            return std::nullopt;
        below = std::max(below, it->second);
    }
    return Fit{0, std::max(box - 1 - (baseline + below) - 1, 0), false};
}

InkFittingLabel::Fit InkFittingLabel::measuredFit() const
{
    const QString shown = text();
    const int box = height();
    // Most texts rise nowhere near the top: the font's own line and the letters one by one show it
    // without shaping the text.
    const QFontMetricsF font(fontMetrics());
    const qreal fontLine = std::ceil(font.ascent() + font.descent());
    if (const auto fit = fitOfCharacters(shown, qRound((box - fontLine) / 2 + font.ascent()), box))
        return *fit;
    return lineFit();
}

InkFittingLabel::Fit InkFittingLabel::lineFit() const
{
    const QString shown = text();
    const int box = height();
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
    return Fit{std::max(1 - (baseline + ink.top()), 0), std::max(box - 1 - (baseline + ink.bottom()), 0), true};
}

void InkFittingLabel::paintEvent(QPaintEvent *event)
{
    const int shift = inkShift();
    paintedShift_ = shift;
    if (rowsBesideToCheck_)
        updateRowsBesideWhoseShiftChanged();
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
