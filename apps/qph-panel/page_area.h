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
    // Sizes the page to what lies on it, `margin` pixels beyond its right and bottom edges, and
    // shows its top left. When that is larger than the room, the note above the page tells the
    // operator `operatorNote` (its %1 the page's name) and the engineer's account is returned: by
    // how many pixels the page exceeds the room; else an empty text.
    QString fit(const QString &pageName, int margin, const QString &operatorNote);
    // Scrolls the page so that `element`, on it, is in view (as much of it as the room holds).
    void bringIntoView(QWidget *element);
    // Tells the operator the note of the open page again, in `operatorNote`: the language changed.
    void retellNote(const QString &operatorNote);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void settle();
    // Sizes the page to what lies on it in the room there is now, with the note and dragging where
    // it is larger; how much larger, or an empty text.
    QString place();
    void setDraggable(bool draggable);
    void tell(const QString &operatorNote);

    QLabel *note_;
    QScrollArea *scroll_;
    QWidget *page_;
    bool draggable_ = false;
    QString pageName_; // of the page the note tells of
    QString operatorNote_;
    int margin_ = 0;
    bool fitted_ = false;  // a page has been fitted, and is fitted again when the room changes
    bool placing_ = false; // while the page is placed, which moves the room itself
};
