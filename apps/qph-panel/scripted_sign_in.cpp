/*
 * Drives the panel's own sign-in widgets, found by object name, with one line of standard input;
 * the dialog does the checking.
 */
#include "scripted_sign_in.h"

#include "event_log.h"
#include "panel_window.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLineEdit>

#include <iostream>
#include <string>

#include <string.h>

bool signInFromStandardInput(PanelWindow &panel, const QString &user, EventLog &events)
{
    std::string password;
    if (!std::getline(std::cin, password))
        return false;
    auto *key = panel.findChild<QAbstractButton *>(QStringLiteral("SignInOut"));
    QDialog *dialog = nullptr;
    if (key) {
        key->click();
        // Hidden dialogs are passed over; were several visible, the last one found would be used.
        for (auto *open : panel.findChildren<QDialog *>(QStringLiteral("SignInDialog")))
            if (open->isVisible())
                dialog = open;
    }
    if (dialog) {
        events.print(QStringLiteral("panel"), QStringLiteral("operator signs in as %1").arg(user));
        dialog->findChild<QLineEdit *>(QStringLiteral("SignInUser"))->setText(user);
        dialog->findChild<QLineEdit *>(QStringLiteral("SignInPassword"))->setText(QString::fromStdString(password));
        dialog->findChild<QAbstractButton *>(QStringLiteral("SignInOk"))->click();
    }
    ::explicit_bzero(password.data(), password.size());
    // True means a visible dialog was filled in, not that the sign-in succeeded: PAM's answer
    // comes later, from the dialog's thread.
    return dialog != nullptr;
}
