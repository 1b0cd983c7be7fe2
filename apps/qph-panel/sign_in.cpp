#include "sign_in.h"

#include "idle_watch.h"
#include "panel_texts.h"
#include "touch_size.h"

#include "access/pam_sign_in.h"
#include "access/sign_in_gate.h"
#include "runtime/hmi_runtime.h"

#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include <chrono>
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

SignInDialog::SignInDialog(qph::runtime::HmiRuntime &runtime, std::shared_ptr<qph::access::SignInGate> gate,
                           int textPixels, QWidget *parent)
    : QDialog(parent), runtime_(runtime), gate_(std::move(gate))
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

    // What is typed and left in the dialog must not sign in whoever comes to the panel next.
    const auto limit = runtime_.project().access.signOutAfter;
    if (limit.count() > 0) {
        idle_.setSingleShot(true);
        idle_.setInterval(std::chrono::milliseconds(limit));
        connect(&idle_, &QTimer::timeout, this, [this] { wipeAndClose(); });
        idle_.start();
        QCoreApplication::instance()->installEventFilter(this);
    }
}

bool SignInDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (idle_.isActive() && isOperatorInput(*event))
        idle_.start();
    return QDialog::eventFilter(watched, event);
}

void SignInDialog::wipeAndClose()
{
    // setText, unlike clear(), also forgets the undo history of both fields.
    user_->setText(QString());
    forgetPassword(*password_);
    reject();
}

void SignInDialog::check()
{
    if (checking())
        return;
    const auto admission = gate_->begin(qph::access::SignInGate::Clock::now());
    if (!admission.admitted) {
        // Nothing typed is kept for a later try: the operator types it again once they may.
        forgetPassword(*password_);
        messages_.clear();
        const auto seconds = std::chrono::ceil<std::chrono::seconds>(admission.wait).count();
        say(admission.checking ? panelText(runtime_, "@Panel.SignInBusy", QStringLiteral("A sign-in is still being checked"))
                               : panelText(runtime_, "@Panel.SignInWait", QStringLiteral("Wait %1 s before signing in again"))
                                     .arg(seconds));
        return;
    }
    // PAM may take seconds (a wrong password's delay, a directory far away): the check runs on a
    // thread of its own, so that the page's controls keep answering their machines meanwhile.
    auto outcome = std::make_shared<qph::access::SignInOutcome>();
    // One string for the password from the field to PAM, shared rather than moved.
    auto password = std::make_shared<std::string>();
    takePassword(*password_, *password);
    // The gate and the record of a failure do not depend on the dialog: a check cancelled still
    // holds the gate until PAM answers, and its failure is recorded.
    // Where the trail service keeps the trail, it checks the password (it may read every local
    // account's, where the panel's account may not) and records the sign-in itself.
    qph::access::PasswordCheck passwordCheck = runtime_.passwordCheck();
    if (!passwordCheck)
        passwordCheck = qph::access::passwordCheckOf(qph::access::PamSignIn());
    auto *thread = QThread::create([outcome, user = user_->text().toStdString(), password, gate = gate_,
                                    session = runtime_.sharedSession(), passwordCheck = std::move(passwordCheck)] {
        *outcome = passwordCheck(user, *password); // wipes the password
        if (!outcome->signedIn)
            session->signInFailed(user, outcome->problem);
        gate->end(outcome->signedIn.has_value(), qph::access::SignInGate::Clock::now());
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
    messages_.clear();
    for (const std::string &message : outcome.messages)
        messages_.append(QString::fromStdString(message));
    if (outcome.signedIn) {
        runtime_.session().signIn(*outcome.signedIn);
        accept();
        return;
    }
    using qph::access::SignInRefusal;
    switch (outcome.refusal) {
    case SignInRefusal::WrongUserOrPassword:
        // The same words for an unknown user and a wrong password.
        say(panelText(runtime_, "@Panel.SignInFailed", QStringLiteral("Wrong user or password")));
        break;
    case SignInRefusal::AccountExpired:
        say(panelText(runtime_, "@Panel.AccountExpired", QStringLiteral("Account expired")));
        break;
    case SignInRefusal::PasswordMustChange:
        say(panelText(runtime_, "@Panel.PasswordMustChange", QStringLiteral("Password must be changed")));
        break;
    case SignInRefusal::AccountLocked:
        say(panelText(runtime_, "@Panel.AccountLocked", QStringLiteral("Account locked or not permitted")));
        break;
    default:
        say(panelText(runtime_, "@Panel.SignInProblem", QStringLiteral("Cannot sign in: %1"))
                .arg(QString::fromStdString(outcome.problem)));
        break;
    }
    password_->setFocus();
}

// The problem, with what PAM's modules said beneath it.
void SignInDialog::say(const QString &problem)
{
    QStringList lines{problem};
    lines += messages_;
    problem_->setText(lines.join(QLatin1Char('\n')));
    problem_->show();
}
