#pragma once

#include <QDialog>
#include <QStringList>
#include <QTimer>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qph::access {
class SignInGate;
struct SignInOutcome;
}
namespace qph::runtime {
class HmiRuntime;
}

// The operator signs in with their system account: user and password, large enough to type on a
// touch screen (or with the virtual keyboard), checked through PAM, by the trail service where it
// keeps the trail. A right sign-in signs the operator in at the runtime's session and closes; a
// wrong one says so and asks again, without telling whether the user exists; an account PAM refuses
// says why, and what PAM's modules say is shown. The password is wiped as soon as it is checked;
// every failure is recorded, and the panel's gate lets one check run at a time and makes the
// operator wait longer after each failure. Left alone for the project's idle time, the dialog wipes
// what was typed and closes.
class SignInDialog : public QDialog {
public:
    // Text pixels as on the bar of the screen; `gate` is the panel's, shared by all its dialogs.
    SignInDialog(qph::runtime::HmiRuntime &runtime, std::shared_ptr<qph::access::SignInGate> gate, int textPixels,
                 QWidget *parent);

    // Checks what the operator typed, as OK does; the dialog waits for PAM's answer meanwhile.
    void check();
    bool checking() const { return checking_; }
    // What PAM's modules told the operator during the last check.
    const QStringList &messages() const { return messages_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void checked(const qph::access::SignInOutcome &outcome);
    void say(const QString &problem);
    void wipeAndClose();

    qph::runtime::HmiRuntime &runtime_;
    std::shared_ptr<qph::access::SignInGate> gate_;
    QTimer idle_;
    QStringList messages_;
    QLineEdit *user_;
    QLineEdit *password_;
    QPushButton *ok_;
    QLabel *problem_;
    bool checking_ = false;
};
