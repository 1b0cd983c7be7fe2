#include "outage_banner.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>

OutageBanner::OutageBanner(QWidget *control) : ControlCover(control, QStringLiteral("OutageBanner"))
{
    setAttribute(Qt::WA_AcceptTouchEvents);
}

OutageBanner *OutageBanner::over(QWidget *control)
{
    return dynamic_cast<OutageBanner *>(find(control, QStringLiteral("OutageBanner")));
}

bool OutageBanner::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        // Taken here: neither the keys below nor the page behind the control see it.
        event->accept();
        return true;
    default:
        return QWidget::event(event);
    }
}

void OutageBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The old values stay readable beneath, dimmed, so the operator sees what the machine last had.
    painter.fillRect(rect(), QColor(0, 0, 0, 120));
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(std::max(14, height() / 14));
    painter.setFont(font);
    const int bandHeight = 3 * QFontMetrics(font).height();
    const QRect band(0, (height() - bandHeight) / 2, width(), bandHeight);
    painter.fillRect(band, kAttentionColour);
    painter.setPen(Qt::black);
    painter.drawText(band.adjusted(8, 0, -8, 0), Qt::AlignCenter | Qt::TextWordWrap, text());
}
