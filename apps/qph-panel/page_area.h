#pragma once

#include <QSize>
#include <QString>
#include <QWidget>

class QLabel;
class QScrollArea;

// The room below the panel's bar where a page shows. A page larger than that room scrolls inside
// it, by dragging anywhere on the page as on a touch screen, and a note above it says so: no key
// of a control is ever out of the operator's reach.
class PageArea : public QWidget {
public:
    explicit PageArea(QWidget *parent = nullptr);

    // The widget the page's controls are placed on.
    QWidget *page() const { return page_; }
    // The size a page may have without scrolling.
    QSize room() const;
    // Sizes the page for content of this size, at the top left. Returns what the note says when
    // the content is larger than the room, else an empty text.
    QString fit(const QString &pageName, QSize content);

private:
    void settle();
    void setDraggable(bool draggable);

    QLabel *note_;
    QScrollArea *scroll_;
    QWidget *page_;
};
