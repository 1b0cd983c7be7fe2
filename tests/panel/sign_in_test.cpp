// Operators signing in and out on the panel's bar, with PAM in the loop through pam_wrapper and
// pam_matrix (the users, passwords and groups of tests/access, and the accounts of its test
// module): who gets in, what the bar shows, what they may do there and answer, why an account is
// refused, how quickly passwords can be tried, and a panel or a dialog left alone.
#include "panel_fixture.h"
#include "runtime/audit/hash_chain.h"
#include "sign_in.h"
#include "termination_signals.h"

#include "automation/runtime_error.h"
#include "protocol/handshake.h"

#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <csignal>
#include <sstream>

namespace {

const std::string kBitsZs = qph::protocol::HandshakeName("M1", qph::protocol::BitsZSSuffix);

// The demo plant whose shift group alone answers (and does what `more` adds to its [access]).
class ShiftPlant : public DemoCopy {
public:
    explicit ShiftPlant(const std::string &more = {})
    {
        replaceInProjectFile("answer = [\"anyone\"]", "answer = [\"shift\"]\n" + more);
    }
};

QDialog *openDialog(Panel &panel)
{
    for (auto *dialog : panel.window->findChildren<QDialog *>(QStringLiteral("SignInDialog")))
        if (dialog->isVisible())
            return dialog;
    return nullptr;
}

// Signs in as the operator does: the bar's key, then user and password and OK. The dialog, or
// null once it closed.
QDialog *signIn(Panel &panel, const char *user, const char *password)
{
    panel.child<QAbstractButton>("SignInOut").click();
    QDialog *dialog = openDialog(panel);
    if (!dialog) {
        ADD_FAILURE() << "no sign-in dialog";
        return nullptr;
    }
    dialog->findChild<QLineEdit *>(QStringLiteral("SignInUser"))->setText(QString::fromUtf8(user));
    // Typed key by key, so that the field's undo history holds the password as an operator's would.
    QTest::keyClicks(dialog->findChild<QLineEdit *>(QStringLiteral("SignInPassword")), QString::fromUtf8(password));
    auto *checking = static_cast<SignInDialog *>(dialog);
    dialog->findChild<QAbstractButton *>(QStringLiteral("SignInOk"))->click();
    EXPECT_TRUE(settle([&] { return !openDialog(panel) || !checking->checking(); })) << "PAM never answered";
    return openDialog(panel);
}

// Types `password` again into the dialog still open and presses OK.
void retry(QDialog &dialog, const char *password)
{
    QTest::keyClicks(dialog.findChild<QLineEdit *>(QStringLiteral("SignInPassword")), QString::fromUtf8(password));
    dialog.findChild<QAbstractButton *>(QStringLiteral("SignInOk"))->click();
    EXPECT_TRUE(settle([&] { return !static_cast<SignInDialog &>(dialog).checking(); })) << "PAM never answered";
}

QString problemIn(QDialog &dialog) { return dialog.findChild<QLabel *>(QStringLiteral("SignInProblem"))->text(); }

void cancel(QDialog &dialog)
{
    dialog.findChild<QAbstractButton *>(QStringLiteral("SignInCancel"))->click();
    QApplication::processEvents();
}

// Answers OK as the control does; the failure's description, "" when the answer went through.
std::string answer(Panel &panel)
{
    qph::Variant value(qph::Int16(8)), result;
    try {
        panel.runtime->createVariableAccess()->WriteVariable(kBitsZs, value, result);
        return "";
    } catch (const qph::AutomationError &e) {
        return e.info().description;
    }
}

// A key's text as the operator can read it: whole in its tool tip where the bar cut it short.
QString wholeText(const QAbstractButton &key) { return key.toolTip().isEmpty() ? key.text() : key.toolTip(); }

std::string fileText(const std::filesystem::path &path)
{
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(SignIn, OnlyTheRightPasswordSignsInAndTheOperatorsGroupsDecideTheAnswer)
{
    const struct {
        const char *user, *password;
        const char *problem; // in the dialog, which stays open; "" when the sign-in closes it
        const char *shown;   // the operator's name on the bar; "" when nobody is signed in
        const char *note;    // on the bar after the answer; "" when the answer went through
    } cases[] = {
        {"mara", "shift-secret", "", "mara", ""},
        {"mara", "wrong-secret", "Falscher Benutzer oder falsches Passwort", "", "Zum Quittieren anmelden"},
        // The same words for a user the system does not know: the panel reveals no account names.
        {"nobody-here", "shift-secret", "Falscher Benutzer oder falsches Passwort", "", "Zum Quittieren anmelden"},
        {"tom", "guest-secret", "", "tom", "tom darf das nicht: in keiner berechtigten Gruppe"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.user << " with " << c.password);
        ShiftPlant plant;
        Panel panel(1024, 0, plant.folder.str());
        ASSERT_EQ(panel.child<QAbstractButton>("SignInOut").text(), QLatin1String("Anmelden"));
        QDialog *dialog = signIn(panel, c.user, c.password);
        ASSERT_EQ(dialog != nullptr, *c.problem != 0);
        if (dialog) {
            EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("SignInProblem"))->text(), QString::fromUtf8(c.problem));
            auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("SignInPassword"));
            EXPECT_TRUE(field->text().isEmpty()) << "the password stayed in its field";
            // A password field undoes nothing for the operator; shown plainly, it would undo all it holds.
            field->setEchoMode(QLineEdit::Normal);
            field->undo();
            EXPECT_TRUE(field->text().isEmpty()) << "the field's undo history kept the password";
            dialog->findChild<QAbstractButton *>(QStringLiteral("SignInCancel"))->click();
            QApplication::processEvents();
        }
        EXPECT_EQ(panel.child<QLabel>("OperatorName").isVisible(), *c.shown != 0);
        if (*c.shown) {
            EXPECT_EQ(panel.text("OperatorName"), QLatin1String(c.shown));
            EXPECT_EQ(panel.child<QAbstractButton>("SignInOut").text(), QLatin1String("Abmelden"));
        }

        EXPECT_EQ(answer(panel).empty(), *c.note == 0);
        EXPECT_EQ(panel.runtime->tags().read(kBitsZs), qph::Variant(qph::Int16(*c.note ? 0 : 8)))
            << "written to the machine";
        QApplication::processEvents();
        EXPECT_EQ(panel.child<QLabel>("BarNote").isVisible(), *c.note != 0);
        EXPECT_EQ(panel.text("BarNote"), QString::fromUtf8(c.note));
        if (*c.note) {
            // Over the page's top, whole, and a press there still reaches the control beneath.
            QWidget &note = panel.child("BarNote");
            EXPECT_TRUE(QRect(QPoint(0, 0), panel.window->size()).contains(note.geometry()));
            EXPECT_NE(panel.window->childAt(note.geometry().center()), &note);
        }
        EXPECT_FALSE(openDialog(panel)) << "a refused answer opens nothing but the note";

        // Signing out by hand is recorded as such, and the next answer needs a sign-in again.
        if (*c.shown) {
            panel.child<QAbstractButton>("SignInOut").click();
            EXPECT_FALSE(panel.child<QLabel>("OperatorName").isVisible());
            EXPECT_EQ(answer(panel), "sign in to answer");
        }
        const std::string audit = fileText(panel.run.path() / "audit.log");
        if (*c.shown) {
            EXPECT_NE(audit.find(std::string("sign-out \"") + c.user + "\" (by hand)"), std::string::npos) << audit;
        }
        // Nothing the panel writes keeps the password.
        for (const char *file : {"audit.log", "reports.log"})
            EXPECT_EQ(fileText(panel.run.path() / file).find(c.password), std::string::npos) << file;
    }
}

TEST(SignIn, TheBarsChoicesObeyTheRightsAndSayWhyTheyRefuse)
{
    ShiftPlant plant("start_stop = [\"shift\"]\nmachine = [\"shift\"]\nlanguage = [\"shift\"]");
    Panel panel(1024, 1, plant.folder.str()); // "M1 + M2": a choice of machines
    auto &key = panel.child<QAbstractButton>("StartStop");
    auto &machines = panel.child<QComboBox>("MachineChoice");
    auto &languages = panel.child<QComboBox>("LanguageChoice");
    ASSERT_GE(machines.count(), 2);
    const QString firstMachine = machines.currentText();
    const struct {
        const char *what;
        std::function<void()> ask;
        std::function<bool()> done;
        const char *note; // while nobody is signed in
    } actions[] = {
        {"stop", [&] { key.click(); }, [&] { return panel.child("StoppedState").isVisible(); },
         "Zum Starten oder Stoppen anmelden"},
        {"machine", [&] { emit machines.activated(1); }, [&] { return machines.currentText() != firstMachine; },
         "Zum Wechseln der Maschine anmelden"},
        {"language", [&] { emit languages.activated(languages.findData(QStringLiteral("en"))); },
         [&] { return panel.runtime->language() == "en"; }, "Zum Wechseln der Sprache anmelden"},
    };
    for (const auto &action : actions) {
        SCOPED_TRACE(action.what);
        action.ask();
        QApplication::processEvents();
        EXPECT_FALSE(action.done()) << "done without a sign-in";
        EXPECT_FALSE(key.isChecked());
        EXPECT_TRUE(panel.child("BarNote").isVisible());
        EXPECT_EQ(panel.text("BarNote"), QString::fromUtf8(action.note));
    }
    EXPECT_EQ(languages.currentData().toString(), QLatin1String("de"));
    EXPECT_EQ(machines.currentText(), firstMachine);

    ASSERT_FALSE(signIn(panel, "mara", "shift-secret"));
    for (const auto &action : actions) {
        SCOPED_TRACE(action.what);
        action.ask();
        QApplication::processEvents();
        EXPECT_TRUE(action.done()) << "refused to the shift";
    }
}

TEST(SignIn, APanelLeftAloneSignsItsOperatorOutAndTouchesPutThatOff)
{
    ShiftPlant plant("sign_out_after = 1");
    Panel panel(1024, 0, plant.folder.str());
    ASSERT_FALSE(signIn(panel, "mara", "shift-secret"));
    ASSERT_TRUE(panel.child("OperatorName").isVisible());
    // Touched every 300 ms for 1.5 s: still signed in.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 1500) {
        QTest::mouseClick(&panel.child("ProjectName"), Qt::LeftButton);
        QTest::qWait(300);
        ASSERT_TRUE(panel.child("OperatorName").isVisible()) << "signed out while touched, at " << clock.elapsed();
    }
    EXPECT_TRUE(settle([&] { return !panel.child("OperatorName").isVisible(); })) << "never signed out";
    EXPECT_EQ(panel.child<QAbstractButton>("SignInOut").text(), QLatin1String("Anmelden"));
    EXPECT_EQ(answer(panel), "sign in to answer");
    EXPECT_NE(fileText(panel.run.path() / "audit.log").find("sign-out \"mara\" (idle)"), std::string::npos);
}

// The trail's lines that begin with `start` (after the time), without time and hash.
std::vector<std::string> trailLines(Panel &panel, const std::string &start)
{
    std::vector<std::string> found;
    std::istringstream trail(fileText(panel.run.path() / "audit.log"));
    for (std::string line; std::getline(trail, line);) {
        const std::string text = std::string(qph::runtime::recordOf(line.substr(0, line.rfind(" sha256:"))));
        if (text.starts_with(start))
            found.push_back(text);
    }
    return found;
}

TEST(SignIn, EachFailureMakesTheNextTryWaitLongerInEveryDialogOfThePanel)
{
    ShiftPlant plant;
    Panel panel(1024, 0, plant.folder.str());
    QDialog *dialog = signIn(panel, "mara", "wrong-1");
    ASSERT_TRUE(dialog);
    EXPECT_EQ(problemIn(*dialog), QLatin1String("Falscher Benutzer oder falsches Passwort"));
    // Right away again, in the same dialog and in a new one: not checked at all.
    retry(*dialog, "shift-secret");
    EXPECT_EQ(problemIn(*dialog), QLatin1String("Bitte 1 s warten"));
    cancel(*dialog);
    dialog = signIn(panel, "mara", "shift-secret");
    ASSERT_TRUE(dialog) << "signed in during the wait";
    EXPECT_EQ(problemIn(*dialog), QLatin1String("Bitte 1 s warten"));
    EXPECT_TRUE(dialog->findChild<QLineEdit *>(QStringLiteral("SignInPassword"))->text().isEmpty());
    // Once the wait is over a check runs, and its failure doubles the wait.
    QTest::qWait(1100);
    retry(*dialog, "wrong-2");
    EXPECT_EQ(problemIn(*dialog), QLatin1String("Falscher Benutzer oder falsches Passwort"));
    retry(*dialog, "shift-secret");
    EXPECT_EQ(problemIn(*dialog), QLatin1String("Bitte 2 s warten"));
    EXPECT_EQ(trailLines(panel, "sign-in"), (std::vector<std::string>{
                                                 "sign-in failed \"mara\" (wrong user or password)",
                                                 "sign-in failed \"mara\" (wrong user or password)",
                                             }));
    // A sign-in once the wait is over.
    QTest::qWait(2100);
    retry(*dialog, "shift-secret");
    EXPECT_FALSE(openDialog(panel));
    EXPECT_EQ(panel.text("OperatorName"), QLatin1String("mara"));
}

TEST(SignIn, ACheckCancelledStillHoldsThePanelUntilPamAnswersAndItsFailureIsRecorded)
{
    ShiftPlant plant;
    Panel panel(1024, 0, plant.folder.str());
    panel.child<QAbstractButton>("SignInOut").click();
    QDialog *first = openDialog(panel);
    ASSERT_TRUE(first);
    // The test module takes 2 s over the user "slow".
    first->findChild<QLineEdit *>(QStringLiteral("SignInUser"))->setText(QStringLiteral("slow"));
    QTest::keyClicks(first->findChild<QLineEdit *>(QStringLiteral("SignInPassword")), QStringLiteral("wrong"));
    first->findChild<QAbstractButton *>(QStringLiteral("SignInOk"))->click();
    ASSERT_TRUE(static_cast<SignInDialog *>(first)->checking());
    cancel(*first);
    QDialog *second = signIn(panel, "mara", "shift-secret");
    ASSERT_TRUE(second) << "a second check ran beside the first";
    EXPECT_EQ(problemIn(*second), QString::fromUtf8("Eine Anmeldung wird noch geprüft"));
    EXPECT_FALSE(panel.child("OperatorName").isVisible());
    EXPECT_TRUE(settle([&] { return !trailLines(panel, "sign-in failed").empty(); })) << "the failure went unrecorded";
    EXPECT_EQ(trailLines(panel, "sign-in"),
              (std::vector<std::string>{"sign-in failed \"slow\" (wrong user or password)"}));
}

TEST(SignIn, RefusedAccountsSayWhyAndWhatPamSaysReachesTheOperator)
{
    const struct {
        const char *user;
        const char *problem; // in the dialog; "" when the sign-in closes it
        const char *trail;   // the sign-in's line
        const char *note;    // on the bar after a sign-in
    } cases[] = {
        {"expired",
         "Konto abgelaufen\nYour account has expired; please contact your system administrator.",
         "sign-in failed \"expired\" (account expired)", ""},
        {"stale", "Passwort muss geändert werden", "sign-in failed \"stale\" (password must be changed)", ""},
        {"locked", "Konto gesperrt oder nicht zugelassen", "sign-in failed \"locked\" (account locked or not permitted)", ""},
        // The name typed is mapped by PAM: mara signs in, with mara's groups, and is recorded so.
        {"shift-lead", "", "sign-in \"mara\"", "Signed in as mara, the shift's lead"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.user);
        ShiftPlant plant;
        Panel panel(1024, 0, plant.folder.str());
        QDialog *dialog = signIn(panel, c.user, "module-secret");
        ASSERT_EQ(dialog != nullptr, *c.problem != 0);
        if (dialog) {
            EXPECT_EQ(problemIn(*dialog), QString::fromUtf8(c.problem));
        }
        EXPECT_EQ(trailLines(panel, "sign-in"), (std::vector<std::string>{c.trail}));
        if (dialog)
            continue;
        EXPECT_EQ(panel.text("OperatorName"), QLatin1String("mara"));
        EXPECT_EQ(panel.text("BarNote"), QString::fromUtf8(c.note));
        EXPECT_EQ(answer(panel), "");
        EXPECT_TRUE(trailLines(panel, "write").back().starts_with("write \"" + kBitsZs + "\" 8 delivered by \"mara\" for seq "))
            << trailLines(panel, "write").back();
    }
}

TEST(SignIn, ADialogLeftAloneWipesWhatWasTypedAndCloses)
{
    ShiftPlant plant("sign_out_after = 1");
    Panel panel(1024, 0, plant.folder.str());
    panel.child<QAbstractButton>("SignInOut").click();
    QPointer<QDialog> dialog = openDialog(panel);
    ASSERT_TRUE(dialog);
    auto *user = dialog->findChild<QLineEdit *>(QStringLiteral("SignInUser"));
    auto *password = dialog->findChild<QLineEdit *>(QStringLiteral("SignInPassword"));
    QTest::keyClicks(user, QStringLiteral("mara"));
    QTest::keyClicks(password, QStringLiteral("shift-secret"));
    // What the fields hold as the dialog closes, their undo history included.
    QStringList left;
    QObject::connect(dialog, &QDialog::finished, [&] {
        for (QLineEdit *field : {user, password}) {
            field->setEchoMode(QLineEdit::Normal);
            left << field->text();
            field->undo();
            left << field->text();
        }
    });
    EXPECT_TRUE(settle([&] { return !dialog || !dialog->isVisible(); })) << "the dialog stayed open";
    EXPECT_EQ(left, (QStringList{"", "", "", ""}));
    EXPECT_FALSE(panel.child("OperatorName").isVisible());
    EXPECT_TRUE(trailLines(panel, "sign-in").empty());
}

TEST(SignIn, ThePanelClosingSignsItsOperatorOut)
{
    ShiftPlant plant;
    Panel panel(1024, 0, plant.folder.str());
    ASSERT_FALSE(signIn(panel, "mara", "shift-secret"));
    panel.window.reset();
    EXPECT_EQ(trailLines(panel, "sign-out"), (std::vector<std::string>{"sign-out \"mara\" (panel closed)"}));
}

TEST(SignIn, APanelToldToStopSignsItsOperatorOutAsWhenItCloses)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        ShiftPlant plant;
        Panel panel(1024, 0, plant.folder.str());
        ASSERT_FALSE(signIn(panel, "mara", "shift-secret"));
        // As the program does, with its window closing in place of the application's quitting.
        const TerminationSignals termination([&] { panel.window.reset(); });
        ASSERT_TRUE(termination.active());
        ::raise(signal);
        EXPECT_TRUE(settle([&] { return !panel.window; })) << "the signal never reached the panel";
        EXPECT_EQ(trailLines(panel, "sign-out"), (std::vector<std::string>{"sign-out \"mara\" (panel closed)"}));
    }
}

TEST(SignIn, TheDialogTheNoteAndTheSignedInBarFollowTheLanguageAndAreLargeEnoughToTouch)
{
    const struct {
        const char *code;
        const char *signIn, *signOut, *user, *ok, *signInToAnswer;
        bool rightToLeft;
    } languages[] = {
        {"de", "Anmelden", "Abmelden", "Benutzer", "OK", "Zum Quittieren anmelden", false},
        {"en", "Sign in", "Sign out", "User", "OK", "Sign in to answer", false},
        {"ar", "دخول", "خروج", "المستخدم", "موافق", "سجّل الدخول للرد", true},
    };
    for (const int width : {800, 1024, 1280}) {
        ShiftPlant plant;
        Panel panel(width, 0, plant.folder.str());
        for (const auto &language : languages) {
            SCOPED_TRACE(testing::Message() << width << " pixels, " << language.code);
            panel.chooseLanguage(language.code, language.rightToLeft);
            auto &key = panel.child<QAbstractButton>("SignInOut");
            EXPECT_EQ(wholeText(key), QString::fromUtf8(language.signIn));
            EXPECT_FALSE(answer(panel).empty());
            QApplication::processEvents();
            EXPECT_EQ(panel.text("BarNote"), QString::fromUtf8(language.signInToAnswer));
            EXPECT_EQ(panel.child("BarNote").layoutDirection(), language.rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
            key.click();
            QDialog *dialog = openDialog(panel);
            ASSERT_TRUE(dialog);
            EXPECT_EQ(dialog->layoutDirection(), language.rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
            EXPECT_EQ(dialog->findChild<QAbstractButton *>(QStringLiteral("SignInOk"))->text(),
                      QString::fromUtf8(language.ok));
            bool labelled = false;
            for (auto *label : dialog->findChildren<QLabel *>())
                labelled = labelled || label->text() == QString::fromUtf8(language.user);
            EXPECT_TRUE(labelled) << "no label names the user field";
            for (QWidget *touched : dialog->findChildren<QWidget *>()) {
                if (qobject_cast<QLineEdit *>(touched) || qobject_cast<QAbstractButton *>(touched)) {
                    EXPECT_GE(touched->height(), kTouchPixels) << touched->objectName().toStdString();
                }
            }
            EXPECT_TRUE(QRect(QPoint(0, 0), panel.window->size())
                            .contains(QRect(dialog->mapTo(panel.window.operator->(), QPoint(0, 0)), dialog->size())))
                << "the dialog is off the screen";
            dialog->findChild<QAbstractButton *>(QStringLiteral("SignInCancel"))->click();
            QApplication::processEvents();

            ASSERT_FALSE(signIn(panel, "mara", "shift-secret"));
            EXPECT_EQ(wholeText(key), QString::fromUtf8(language.signOut));
            for (const bool started : {false, true}) {
                panel.window->setStarted(started);
                QApplication::processEvents();
                expectUsableBar(panel, width);
            }
            key.click();
        }
    }
}

} // namespace
