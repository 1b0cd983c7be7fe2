/*
 * Keeps a row of marks that grows to the longest list of links yet given, refills it in place on
 * each update, and hides itself while the list is empty.
 */
#include "link_marks.h"

#include <QHBoxLayout>

LinkMarks::LinkMarks(std::function<void(const QString &)> tell, QWidget *parent)
    : QWidget(parent), tell_(std::move(tell))
{
    setObjectName(QStringLiteral("LinkStates"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    hide();
}

void LinkMarks::setLinks(const std::vector<Link> &links, const QString &text)
{
    text_ = text;
    // The machines on controllers are the project's, so the marks are made once and then only change.
    while (marks_.size() < links.size()) {
        auto *mark = new BarMark(QStringLiteral("LinkMark"), this);
        // The sentence is fetched at the press, so a reused mark tells its latest one.
        connect(mark, &BarMark::clicked, this, [this, mark] { tell_(mark->sentence()); });
        layout()->addWidget(mark);
        marks_.push_back(mark);
    }
    // Given two links after three, the third mark is hidden but kept for a longer list.
    for (std::size_t i = 0; i < marks_.size(); ++i) {
        marks_[i]->setVisible(i < links.size());
        if (i < links.size())
            marks_[i]->set(links[i].designation, links[i].state, links[i].sentence);
    }
    setVisible(!links.empty());
}
