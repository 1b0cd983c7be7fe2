#pragma once

#include "access/rights.h"
#include "automation/types.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class BarMark;
class IdleWatch;
class LinkMarks;
class QComboBox;
class QLabel;
class QPushButton;
class QTimer;

namespace qph::access {
class SignInGate;
}
namespace qph::runtime {
class RuntimeServices;
}

// The operator's bar above the page: the project's name, the choice of page, the marks (the
// machines' links first), the choice of machine and of language, whether the page's controls are
// stopped, the key that stops and starts them, who is signed in, with the key to sign in or out,
// and a mark where the panel keeps its own audit trail. Its texts come from the project's text
// table in the operator's language, it reads from the right in a right-to-left language, and
// everything on it is large enough to touch. It only shows and asks; the panel does what the
// operator chose, once the project lets the operator at the panel do it (else the bar says
// briefly why).
class OperatorBar : public QWidget {
public:
    struct Machine {
        qph::Int16 number = 0;
        std::string designation;
    };
    // What the operator's choices ask of the panel.
    struct Actions {
        std::function<void(std::size_t page)> openPage;
        std::function<void(qph::Int16 machine)> selectMachine;
        std::function<void(const QString &language)> selectLanguage;
        std::function<void()> startOrStop;
    };

    // The bar of a panel whose screen is `screenWidth` pixels wide.
    OperatorBar(qph::runtime::RuntimeServices &services, int screenWidth, const std::vector<Machine> &machines,
                Actions actions, QWidget *parent);
    ~OperatorBar() override;

    // The machines' links, a mark each (LinkDisplay fills them).
    LinkMarks &links() { return *links_; }
    // A mark of its own for whatever else stands on the bar, after the links. Every state the bar
    // shows is such a mark: short, cut with "…" where the bar is narrow, and its whole sentence in
    // the note when pressed; the bar's layout has room for marks and keeps every other widget
    // on the screen. Hidden while it has nothing to say.
    BarMark &addMark(const QString &name);

    // Page `index` of the project, which the bar offers when it fits the screen.
    void showPage(std::size_t index);
    // The machine of the page's first control; nullopt for a page without controls.
    void showMachine(std::optional<qph::Int16> machine);
    void showStarted(bool started);
    // Says `text` below the bar, over the page's top, for a few seconds: why the operator may not
    // do what they asked.
    void showNote(const QString &text);
    // Shows who is signed in now (after a sign-in, a sign-out by hand or an idle one).
    void showOperator();

    // How long a note stays, in milliseconds.
    static constexpr int kNoteMs = 5000;

private:
    void fill(const std::vector<Machine> &machines, int screenWidth);
    // Texts and reading direction in the operator's language, as it is now.
    void followLanguage();
    QString keyText() const;
    // True when the operator may do `action`; else the bar says why and the choice stays as it was.
    bool allowed(qph::access::Action action);
    void signInOrOut();

    qph::runtime::RuntimeServices &services_;
    Actions actions_;
    QLabel *name_;
    QComboBox *pages_;
    QWidget *marks_; // the links and every other mark, in one row
    BarMark *trailMark_ = nullptr; // only where the panel keeps its own trail
    LinkMarks *links_;
    QComboBox *machines_;
    QComboBox *languages_;
    QLabel *stopped_;
    QPushButton *startStop_;
    QLabel *note_;
    QTimer *noteTimer_;
    QLabel *operator_;
    QPushButton *signInOut_;
    IdleWatch *idle_;
    // One check at a time and the wait after failures, for every sign-in dialog of the panel.
    std::shared_ptr<qph::access::SignInGate> signInGate_;
    int wordPixels_; // the most the key's text and the state's may take
    bool started_ = true;
    std::optional<qph::Int16> machine_; // the machine the bar shows as chosen
};
