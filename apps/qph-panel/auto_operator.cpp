#include "auto_operator.h"

#include "event_log.h"
#include "panel_window.h"
#include "ports/qt/qt_site.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

namespace {

const char *answerName(const char *key) { return key[7] == '1' ? "OK" : "Repeat"; }

// How long a press may take to reach its key: a page that scrolls passes it on after the
// scroller's wait for a drag.
constexpr int kReachMs = 1000;

} // namespace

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
            const QString what = QStringLiteral("%1 (%2)").arg(QLatin1String(name), QLatin1String(answerName(name)));
            // The operator first brings the key into view, as a finger drags the page.
            panel_.bringIntoView(key);
            QWidget *top = onTop(key);
            if (top != key && !key->isAncestorOf(top)) {
                // The operator's finger lands on what lies over the key; tried again once it is gone.
                if (covered_.insert(id).second)
                    events_.print(who, QStringLiteral("operator cannot press %1: %2").arg(what, coverText(top)));
                if (top)
                    press(top, key);
                continue;
            }
            covered_.erase(id);
            pressed_[id] = now;
            watch(key, who, what);
            press(top, key);
        }
    }
}

QWidget *AutoOperator::onTop(QWidget *key)
{
    QWidget *window = key->window();
    const QPoint middle = key->mapTo(window, key->rect().center());
    return window->rect().contains(middle) ? window->childAt(middle) : nullptr;
}

QString AutoOperator::coverText(const QWidget *cover)
{
    if (!cover)
        return QStringLiteral("out of view");
    const QString name = cover->objectName();
    return QStringLiteral("covered by %1")
        .arg(name.isEmpty() ? QString::fromLatin1(cover->metaObject()->className()) : name);
}

void AutoOperator::watch(QWidget *key, const QString &who, const QString &what)
{
    auto *button = qobject_cast<QAbstractButton *>(key);
    if (!button)
        return;
    // The event line says a press only once it has reached the key, before the key's click runs the
    // control's answer.
    auto reached = std::make_shared<bool>(false);
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(button, &QAbstractButton::pressed, this, [this, who, what, reached, connection] {
        *reached = true;
        disconnect(*connection);
        events_.print(who, QStringLiteral("operator presses %1").arg(what));
    });
    QTimer::singleShot(kReachMs, this, [this, who, what, reached, connection] {
        if (*reached)
            return;
        disconnect(*connection);
        events_.print(who, QStringLiteral("operator's press on %1 did not reach the key").arg(what));
    });
}

void AutoOperator::press(QWidget *target, QWidget *key)
{
    const QPointF global = key->mapToGlobal(QRectF(key->rect()).center());
    const QPointF local = target->mapFromGlobal(global);
    QMouseEvent down(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &down);
    // The release names the left button as its cause but lists no button as still held, as Qt does
    // for a real one.
    QMouseEvent up(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &up);
}
