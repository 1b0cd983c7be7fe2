#include "page_area.h"

#include "page_fit.h"
#include "panel_texts.h"

#include "ports/qt/drag_scrolling.h"

#include <QLabel>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>
#include <QScrollPrepareEvent>
#include <QScroller>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

PageArea::PageArea(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("PageNote"));
    note_->setTextFormat(Qt::PlainText);
    note_->setWordWrap(true);
    note_->setContentsMargins(6, 2, 6, 2);
    note_->setStyleSheet(QStringLiteral("background: rgb(255, 236, 150); color: black;"));
    note_->hide();
    layout->addWidget(note_);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("PageScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(false);
    scroll_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(scroll_, 1);

    page_ = new QWidget;
    page_->setObjectName(QStringLiteral("Page"));
    page_->setAutoFillBackground(true);
    QPalette palette = page_->palette();
    palette.setColor(QPalette::Window, QColor(64, 72, 80));
    page_->setPalette(palette);
    scroll_->setWidget(page_);
    scroll_->viewport()->setAutoFillBackground(true);
    scroll_->viewport()->setPalette(palette);
    scroll_->viewport()->installEventFilter(this);
}

bool PageArea::eventFilter(QObject *watched, QEvent *event)
{
    // A drag that starts on a control's log scrolls the log (through its own scroll bar), not the
    // page, as one on the log's scroll bar does.
    if (event->type() == QEvent::ScrollPrepare && watched == scroll_->viewport()) {
        const QPoint start = static_cast<QScrollPrepareEvent *>(event)->startPos().toPoint();
        if (qph::qt::takesDrags(scroll_->viewport()->childAt(start))) {
            event->ignore();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QSize PageArea::room() const { return scroll_->maximumViewportSize(); }

void PageArea::settle()
{
    // The room is only known once the window's layout has placed the area, which it does for a
    // hidden window too when asked.
    if (QLayout *outer = window()->layout())
        outer->activate();
    layout()->activate();
}

QString PageArea::fit(const QString &pageName, int margin, const QString &operatorNote)
{
    pageName_ = pageName;
    margin_ = margin;
    operatorNote_ = operatorNote;
    fitted_ = true;
    const QString over = place();
    scroll_->horizontalScrollBar()->setValue(0);
    scroll_->verticalScrollBar()->setValue(0);
    if (over.isEmpty())
        return QString();
    return QStringLiteral("Page \"%1\" is %2 the %3 x %4 page area: drag the page to see the rest.")
        .arg(pageName, over)
        .arg(room().width())
        .arg(room().height());
}

void PageArea::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The room changed under an open page (a condition came to stand below the bar, or went): a
    // page that fitted may now need dragging, and one that needed it may fit.
    if (fitted_ && !placing_)
        QTimer::singleShot(0, this, [this] { place(); });
}

QString PageArea::place()
{
    const QScopedValueRollback<bool> placing(placing_, true);
    const QRect held = page_->childrenRect();
    const QSize content = held.isNull() ? QSize() : QSize(held.right() + 1 + margin_, held.bottom() + 1 + margin_);
    note_->hide();
    settle();
    QString over = excessText(content, room());
    if (!over.isEmpty()) {
        // The note takes its lines from the room, so the excess is measured again of the room left.
        tell(operatorNote_);
        note_->show();
        settle();
        over = excessText(content, room());
    }
    // A scroll bar takes its breadth from the other direction's room.
    QSize viewport = room();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll_);
    const bool across = content.width() > viewport.width();
    if (across)
        viewport.rheight() -= bar;
    if (content.height() > viewport.height()) {
        viewport.rwidth() -= bar;
        if (!across && content.width() > viewport.width())
            viewport.rheight() -= bar;
    }
    page_->resize(content.expandedTo(viewport));
    setDraggable(!over.isEmpty());
    return over;
}

void PageArea::bringIntoView(QWidget *element)
{
    if (element && page_->isAncestorOf(element))
        scroll_->ensureWidgetVisible(element, 0, 0);
}

void PageArea::retellNote(const QString &operatorNote)
{
    operatorNote_ = operatorNote;
    if (note_->isVisible())
        tell(operatorNote);
}

void PageArea::tell(const QString &operatorNote)
{
    const QString text = operatorNote.arg(placedName(operatorNote, pageName_));
    note_->setText(text);
    // A note in a right-to-left language starts at the right, as the bar above it does.
    note_->setLayoutDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
}

void PageArea::setDraggable(bool draggable)
{
    // Each grab makes a gesture recognizer of its own, so a page after a scrolling one keeps its.
    if (draggable == draggable_)
        return;
    draggable_ = draggable;
    QWidget *viewport = scroll_->viewport();
    if (!draggable) {
        QScroller::ungrabGesture(viewport);
        return;
    }
    // The mouse drags as a finger does; a press that does not move within the scroller's delay
    // goes on to the key under it, so a plain tap on a key still presses it.
    QScroller::grabGesture(viewport, QScroller::LeftMouseButtonGesture);
    QScrollerProperties properties = QScroller::scroller(viewport)->scrollerProperties();
    // A page that springs back past its edge would move a key away under the finger.
    properties.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy,
                               QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
    properties.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy,
                               QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
    QScroller::scroller(viewport)->setScrollerProperties(properties);
}
