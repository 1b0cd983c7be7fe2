#include "idle_watch.h"

#include <QCoreApplication>
#include <QEvent>

IdleWatch::IdleWatch(qph::access::Session &session, std::chrono::seconds limit, std::function<void()> signedOut,
                     QObject *parent)
    : QObject(parent), idle_(session, limit), limit_(limit), signedOut_(std::move(signedOut))
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { look(); });
    QCoreApplication::instance()->installEventFilter(this);
}

void IdleWatch::restart()
{
    idle_.activity(qph::access::IdleSignOut::Clock::now());
    if (limit_.count() > 0)
        timer_.start(limit_);
}

bool isOperatorInput(const QEvent &event)
{
    switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::InputMethod: // what the virtual keyboard types
        return true;
    default: return false;
    }
}

bool IdleWatch::eventFilter(QObject *watched, QEvent *event)
{
    // Only noted here; the timer looks again when it runs out, so input costs nothing.
    if (isOperatorInput(*event))
        idle_.activity(qph::access::IdleSignOut::Clock::now());
    return QObject::eventFilter(watched, event);
}

void IdleWatch::look()
{
    const auto now = qph::access::IdleSignOut::Clock::now();
    if (idle_.due(now)) {
        signedOut_();
        return;
    }
    // Touched meanwhile: look again when the time since the last touch runs out.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(idle_.remaining(now));
    if (left.count() > 0)
        timer_.start(left);
}
