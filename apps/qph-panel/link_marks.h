#pragma once

#include "bar_mark.h"

#include <QWidget>

#include <functional>
#include <vector>

// The machines' links on the operator's bar: one BarMark per machine on a controller, its
// designation beside the link's state, in the project's order. However narrow the screen and
// however long the texts, every machine keeps its mark; a press on one tells its whole sentence.
class LinkMarks : public QWidget {
public:
    struct Link {
        QString designation;
        BarMark::State state = BarMark::State::Good;
        QString sentence; // "M1: no connection since 14:03:27", in the operator's language
    };

    // `tell` says a mark's sentence when the operator presses it.
    LinkMarks(std::function<void(const QString &)> tell, QWidget *parent);

    // Shows `links`; `text` is all of them in one line, as the panel's event lines tell them.
    void setLinks(const std::vector<Link> &links, const QString &text);
    QString text() const { return text_; }
    std::vector<BarMark *> marks() const { return marks_; }

private:
    std::function<void(const QString &)> tell_;
    std::vector<BarMark *> marks_;
    QString text_;
};
