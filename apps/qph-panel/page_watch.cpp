/*
 * Polls the panel and turns what an operator would see into log lines and numbered pictures. A
 * timer calls look(), which reads the widgets of each control on the open page, then the bar's
 * links and the page note, and prints what differs from the value remembered in shown_. A new page
 * opening empties that memory first, so the page's state is told afresh. A look at a visible panel
 * ends in snapshot(), which saves a picture only if the image changed.
 */
#include "page_watch.h"

#include "event_log.h"
#include "link_marks.h"
#include "outage_banner.h"
#include "panel_window.h"
#include "ports/qt/qt_site.h"

#include <QDir>
#include <QLabel>
#include <QStringList>

#include <utility>

namespace {
// The elements whose change an operator sees, and how the watch reads them.
const char *const kTexts[] = {"Auftrag", "Apparat", "Status", "LogText(1)", "LogText(2)", "LogText(3)", "LogText(4)",
                              "LogText(5)"};
const char *const kBoxes[] = {"Antwort1", "Antwort2", "ServicePic", "LogPic"};
} // namespace

PageWatch::PageWatch(PanelWindow &panel, EventLog &events, QString snapshotFolder, QObject *parent)
    : QObject(parent), panel_(panel), events_(events), folder_(std::move(snapshotFolder))
{
    if (!folder_.isEmpty())
        QDir().mkpath(folder_);
    // A change that comes and goes between two looks, 200 ms apart, is not seen.
    timer_.setInterval(200);
    connect(&timer_, &QTimer::timeout, this, [this] { look(); });
    timer_.start();
}

void PageWatch::look()
{
    // A closing panel shows nothing; its hidden widgets are no change on the page.
    if (!panel_.isVisible())
        return;
    const auto &controls = panel_.slotList();
    if (opening_ != panel_.openings()) {
        // A page that opens shows everything anew, whatever the page before showed.
        opening_ = panel_.openings();
        // The keys hold a control's index, not its page, so old entries would otherwise pass for
        // those of the new page's controls.
        shown_.clear();
        QStringList following;
        for (const auto &control : controls)
            following << QString::fromStdString(panel_.designation(control.machine));
        events_.print(QStringLiteral("panel"),
                      QStringLiteral("opens page %1 (%2)")
                          .arg(panel_.pageName(), following.isEmpty()
                                                      ? QStringLiteral("no controls")
                                                      : QStringLiteral("controls following %1")
                                                            .arg(following.join(QStringLiteral(", ")))));
    }
    for (std::size_t i = 0; i < controls.size(); ++i) {
        if (!controls[i].site)
            continue;
        const QString who = QString::fromStdString(panel_.designation(controls[i].machine));
        auto compare = [&](const char *name, const QString &now) {
            // The index keeps controls apart: "Status" of the second control is kept under
            // "1Status". A new key starts as an empty string, which no value passed here equals,
            // since texts come with their quotes; a blank label is therefore still told once.
            QString &before = shown_[std::to_string(i) + name];
            if (before == now)
                return;
            before = now;
            events_.print(who, QStringLiteral("shows %1 %2").arg(QLatin1String(name), now));
        };
        for (const char *name : kTexts) {
            // An element that is absent or is no label is passed over.
            if (auto *label = qobject_cast<QLabel *>(controls[i].site->elementWidget(name)))
                compare(name, QLatin1Char('"') + label->text() + QLatin1Char('"'));
        }
        for (const char *name : kBoxes) {
            if (QWidget *widget = controls[i].site->elementWidget(name))
                compare(name, widget->isVisible() ? QStringLiteral("visible") : QStringLiteral("hidden"));
        }
        // A control gets its banner on its machine's first outage only.
        if (auto *banner = OutageBanner::over(controls[i].site->widget()))
            compare("OutageBanner", banner->isVisible() ? QLatin1Char('"') + banner->text() + QLatin1Char('"')
                                                        : QStringLiteral("hidden"));
    }
    // The bar's links, and the note over a page larger than the screen.
    auto *links = dynamic_cast<LinkMarks *>(panel_.findChild<QWidget *>(QStringLiteral("LinkStates")));
    auto *note = panel_.findChild<QLabel *>(QStringLiteral("PageNote"));
    const std::pair<const char *, QString> told[] = {
        {"links", links && links->isVisible() ? links->text() : QString()},
        {"note", note && note->isVisible() ? note->text() : QString()},
    };
    for (const auto &[what, now] : told) {
        // A link text or note that disappears prints nothing and stays remembered, so the same
        // text coming back is not told again during this page opening.
        if (now.isEmpty())
            continue;
        QString &before = shown_[what];
        if (before != now) {
            before = now;
            events_.print(QStringLiteral("panel"), QStringLiteral("shows %1 \"%2\"").arg(QLatin1String(what), before));
        }
    }
    snapshot();
}

void PageWatch::snapshot()
{
    if (folder_.isEmpty())
        return;
    const QImage image = panel_.grab().toImage();
    if (image == last_)
        return;
    // Remembered before the save, so a picture that cannot be written is reported once and not at
    // every look.
    last_ = image;
    // The number is padded to four digits so that the files sort in order: page-0001.png, then
    // page-0002.png.
    const QString path = QStringLiteral("%1/page-%2.png").arg(folder_).arg(++snapshots_, 4, 10, QLatin1Char('0'));
    if (!image.save(path))
        events_.print(QStringLiteral("panel"), QStringLiteral("cannot write %1").arg(path));
}
