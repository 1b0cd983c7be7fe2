#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;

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

    // Checks what the operator typed, as OK does.
    void check();

private:
    qph::runtime::HmiRuntime &runtime_;
    QLineEdit *user_;
    QLineEdit *password_;
    QLabel *problem_;
};
