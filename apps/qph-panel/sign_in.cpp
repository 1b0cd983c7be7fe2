#include "sign_in.h"

#include "panel_texts.h"
#include "touch_size.h"

#include "access/pam_sign_in.h"
#include "runtime/hmi_runtime.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include <memory>

#include <string.h>

namespace {

QLineEdit *touchField(const QString &name, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setMinimumHeight(kTouchPixels);
    return field;
}

QPushButton *touchKey(const QString &name, const QString &text, QWidget *parent)
{
    auto *key = new QPushButton(text, parent);
    key->setObjectName(name);
    key->setMinimumHeight(kTouchPixels);
    key->setMinimumWidth(3 * kTouchPixels);
    key->setAutoDefault(false);
    return key;
}

// Takes the password out of its field into `into`, and leaves no copy in the field: setText,
// unlike clear(), also forgets the field's undo history, which would hold the typed characters.
// Written into a string of the caller's rather than returned, since a moved short string leaves
// its characters behind in the one it was moved from.
void takePassword(QLineEdit &field, std::string &into)
{
    QString typed = field.text();
    field.setText(QString());
    // Now the only holder of those characters, so writing over them copies nothing.
    QByteArray utf8 = typed.toUtf8();
    into.assign(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    ::explicit_bzero(utf8.data(), static_cast<std::size_t>(utf8.size()));
    ::explicit_bzero(typed.data(), static_cast<std::size_t>(typed.size()) * sizeof(QChar));
}

void forgetPassword(QLineEdit &field)
{
    std::string left;
    takePassword(field, left);
    ::explicit_bzero(left.data(), left.size());
}

} // namespace

SignInDialog::SignInDialog(qph::runtime::HmiRuntime &runtime, int textPixels, QWidget *parent)
    : QDialog(parent), runtime_(runtime)
{
    setObjectName(QStringLiteral("SignInDialog"));
    setWindowTitle(panelText(runtime_, "@Panel.SignIn", QStringLiteral("Sign in")));
    setLayoutDirection(runtime_.rightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    QFont touchFont = font();
    touchFont.setPixelSize(textPixels);
    setFont(touchFont);

    user_ = touchField(QStringLiteral("SignInUser"), this);
    password_ = touchField(QStringLiteral("SignInPassword"), this);
    password_->setEchoMode(QLineEdit::Password);
    // Kept from the input method's memory and predictions, as a password field should be.
    password_->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                                   Qt::ImhNoAutoUppercase);
    user_->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhPreferLowercase);
    problem_ = new QLabel(this);
    problem_->setObjectName(QStringLiteral("SignInProblem"));
    problem_->setTextFormat(Qt::PlainText);
    problem_->setWordWrap(true);
    problem_->hide();

    auto *fields = new QFormLayout;
    fields->addRow(panelText(runtime_, "@Panel.User", QStringLiteral("User")), user_);
    fields->addRow(panelText(runtime_, "@Panel.Password", QStringLiteral("Password")), password_);
    ok_ = touchKey(QStringLiteral("SignInOk"), panelText(runtime_, "@Panel.OK", QStringLiteral("OK")), this);
    auto *cancel =
        touchKey(QStringLiteral("SignInCancel"), panelText(runtime_, "@Panel.Cancel", QStringLiteral("Cancel")), this);
    auto *keys = new QHBoxLayout;
    keys->addStretch(1);
    keys->addWidget(ok_);
    keys->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(problem_);
    layout->addLayout(keys);

    connect(ok_, &QPushButton::clicked, this, [this] { check(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(user_, &QLineEdit::returnPressed, password_, [this] { password_->setFocus(); });
    connect(password_, &QLineEdit::returnPressed, this, [this] { check(); });
    // Whatever closes the dialog leaves no password behind.
    connect(this, &QDialog::finished, this, [this] { forgetPassword(*password_); });
    user_->setFocus();
}

void SignInDialog::check()
{
    if (checking())
        return;
    // PAM may take seconds (a wrong password's delay, a directory far away): the check runs on a
    // thread of its own, so that the page's controls keep answering their machines meanwhile.
    auto outcome = std::make_shared<qph::access::SignInOutcome>();
    // One string for the password from the field to PAM, shared rather than moved.
    auto password = std::make_shared<std::string>();
    takePassword(*password_, *password);
    auto *thread = QThread::create([outcome, user = user_->text().toStdString(), password] {
        *outcome = qph::access::PamSignIn().signIn(user, *password); // wipes the password
    });
    checking_ = true;
    for (QWidget *asked : std::initializer_list<QWidget *>{user_, password_, ok_})
        asked->setEnabled(false);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // Closed meanwhile (Cancel): the outcome is dropped with the dialog, and nobody signs in.
    connect(thread, &QThread::finished, this, [this, outcome] { checked(*outcome); });
    thread->start();
}

void SignInDialog::checked(const qph::access::SignInOutcome &outcome)
{
    checking_ = false;
    for (QWidget *asked : std::initializer_list<QWidget *>{user_, password_, ok_})
        asked->setEnabled(true);
    if (outcome.signedIn) {
        runtime_.session().signIn(*outcome.signedIn);
        accept();
        return;
    }
    // PAM says "wrong user or password" alike for an unknown user and a wrong password.
    problem_->setText(outcome.problem == "wrong user or password"
                          ? panelText(runtime_, "@Panel.SignInFailed", QStringLiteral("Wrong user or password"))
                          : panelText(runtime_, "@Panel.SignInProblem", QStringLiteral("Cannot sign in: %1"))
                                .arg(QString::fromStdString(outcome.problem)));
    problem_->show();
    password_->setFocus();
}
