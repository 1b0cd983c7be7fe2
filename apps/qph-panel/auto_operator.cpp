#include "auto_operator.h"

#include "event_log.h"
#include "panel_window.h"
#include "ports/qt/qt_site.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QWidget>

AutoOperator::AutoOperator(PanelWindow &panel, EventLog &events, int delayMs, QObject *parent)
    : QObject(parent), panel_(panel), events_(events), delayMs_(delayMs)
{
    clock_.start();
    timer_.setInterval(100);
    connect(&timer_, &QTimer::timeout, this, [this] { look(); });
    timer_.start();
}

void AutoOperator::look()
{
    const qint64 now = clock_.elapsed();
    const auto &controls = panel_.slotList();
    if (opening_ != panel_.openings()) {
        opening_ = panel_.openings();
        seen_.clear();
        pressed_.clear();
        covered_.clear();
    }
    for (std::size_t i = 0; i < controls.size(); ++i) {
        for (const char *name : {"Antwort1", "Antwort2"}) {
            const std::string id = std::to_string(i) + name;
            QWidget *key = controls[i].site ? controls[i].site->elementWidget(name) : nullptr;
            if (!key || !key->isVisible()) {
                seen_.erase(id);
                pressed_.erase(id);
                covered_.erase(id);
                continue;
            }
            const qint64 since = seen_.emplace(id, now).first->second;
            const auto last = pressed_.find(id);
            // One press per request; pressed again only if the key is still there much later.
            const bool waited = last == pressed_.end() ? now - since >= delayMs_ : now - last->second >= 10 * delayMs_;
            if (!waited)
                continue;
            const QString who = QString::fromStdString(panel_.designation(controls[i].machine));
            const QString what = QStringLiteral("%1 (%2)").arg(QLatin1String(name),
                                                               QLatin1String(name[7] == '1' ? "OK" : "Repeat"));
            if (QWidget *cover = coveredBy(key)) {
                // The operator's finger lands on what lies over the key; tried again once it is gone.
                if (covered_.insert(id).second)
                    events_.print(who, QStringLiteral("operator cannot press %1: covered by %2")
                                           .arg(what, cover->objectName()));
                press(cover, key);
                continue;
            }
            covered_.erase(id);
            pressed_[id] = now;
            events_.print(who, QStringLiteral("operator presses %1").arg(what));
            press(key, key);
        }
    }
}

QWidget *AutoOperator::coveredBy(QWidget *key)
{
    QWidget *window = key->window();
    QWidget *top = window->childAt(key->mapTo(window, key->rect().center()));
    return top && top != key && !key->isAncestorOf(top) ? top : nullptr;
}

void AutoOperator::press(QWidget *target, QWidget *key)
{
    const QPointF global = key->mapToGlobal(QRectF(key->rect()).center());
    const QPointF local = target->mapFromGlobal(global);
    QMouseEvent down(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &up);
}
