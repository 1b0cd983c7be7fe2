#include "stopped_mark.h"

#include <QPainter>

#include <algorithm>

namespace {
constexpr int kFramePixels = 6;
} // namespace

StoppedMark::StoppedMark(QWidget *control) : ControlCover(control, QStringLiteral("StoppedMark"))
{
    // Only shown: the keys beneath answer as they do without the mark.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

StoppedMark *StoppedMark::over(QWidget *control)
{
    return dynamic_cast<StoppedMark *>(find(control, QStringLiteral("StoppedMark")));
}

void StoppedMark::mark(QWidget *control, const QString &text)
{
    auto *mark = over(control);
    if (!mark && text.isEmpty())
        return;
    if (!mark)
        mark = new StoppedMark(control);
    mark->setText(text);
}

void StoppedMark::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 70));
    painter.setPen(QPen(kAttentionColour, kFramePixels, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(rect()).adjusted(kFramePixels / 2.0, kFramePixels / 2.0, -kFramePixels / 2.0,
                                             -kFramePixels / 2.0));
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(std::max(16, height() / 16));
    painter.setFont(font);
    // The tab hangs from the middle of the frame's top, clear of the machine's symbol in a corner
    // whichever way the control reads.
    const QFontMetrics metrics(font);
    const QString shown = metrics.elidedText(text(), Qt::ElideRight, std::max(0, width() - 8 * kFramePixels));
    const QSize tab(metrics.horizontalAdvance(shown) + 4 * kFramePixels, metrics.height() + 2 * kFramePixels);
    const QRect band(QPoint((width() - tab.width()) / 2, 0), tab);
    painter.fillRect(band, kAttentionColour);
    painter.setPen(Qt::black);
    painter.drawText(band, Qt::AlignCenter, shown);
}
