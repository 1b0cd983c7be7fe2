#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qph::access {
struct SignInOutcome;
}
namespace qph::runtime {
class HmiRuntime;
}

// The operator signs in with their system account: user and password, large enough to type on
// a touch screen (or with the virtual keyboard), checked through PAM. A right sign-in signs the
// operator in at the runtime's session and closes; a wrong one says so and asks again, without
// telling whether the user exists. The password is wiped as soon as it is checked.
class SignInDialog : public QDialog {
public:
    // Text pixels as on the bar of the screen.
    SignInDialog(qph::runtime::HmiRuntime &runtime, int textPixels, QWidget *parent);

    // Checks what the operator typed, as OK does; the dialog waits for PAM's answer meanwhile.
    void check();
    bool checking() const { return checking_; }

private:
    void checked(const qph::access::SignInOutcome &outcome);

    qph::runtime::HmiRuntime &runtime_;
    QLineEdit *user_;
    QLineEdit *password_;
    QPushButton *ok_;
    QLabel *problem_;
    bool checking_ = false;
};
