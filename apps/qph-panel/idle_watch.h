#pragma once

#include "access/idle_sign_out.h"

#include <QObject>
#include <QTimer>

class QEvent;

#include <chrono>
#include <functional>

// A press, touch, wheel turn, key or input method's text: what counts as the operator's input.
bool isOperatorInput(const QEvent &event);

// Signs the operator out when nobody has touched the panel for the project's idle time: every
// press, touch, wheel turn, key or input method's text anywhere in the application counts as the
// operator's input.
class IdleWatch : public QObject {
public:
    // `signedOut` is told after an idle sign-out, so that the bar shows it.
    IdleWatch(qph::access::Session &session, std::chrono::seconds limit, std::function<void()> signedOut,
              QObject *parent);

    // Starts the count from now; the bar calls it once an operator has signed in.
    void restart();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void look();

    qph::access::IdleSignOut idle_;
    std::chrono::seconds limit_;
    std::function<void()> signedOut_;
    QTimer timer_;
};
