#pragma once

#include "automation/types.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;

namespace qph::runtime {
class RuntimeServices;
}

// The operator's bar above the page: the project's name, the choice of page, the machines' links,
// the choice of machine and of language, and the key that stops and starts the page's controls.
// It only shows and asks; the panel does what the operator chose.
class OperatorBar : public QWidget {
public:
    struct Machine {
        qph::Int16 number = 0;
        std::string designation;
    };
    // What the operator's choices ask of the panel.
    struct Actions {
        std::function<void(std::size_t page)> openPage;
        std::function<void(qph::Int16 maschine)> selectMachine;
        std::function<void(const QString &language)> selectLanguage;
        std::function<void()> startOrStop;
    };

    OperatorBar(qph::runtime::RuntimeServices &services, const std::vector<Machine> &machines, Actions actions,
                QWidget *parent);

    // Where the machines' links are listed (LinkDisplay fills it).
    QLabel &links() { return *links_; }

    void showPage(std::size_t index);
    // The machine of the page's first control; nullopt for a page without controls.
    void showMachine(std::optional<qph::Int16> maschine);
    void showLanguage(const QString &language);
    void showStarted(bool started);

private:
    void fill(const std::vector<Machine> &machines);

    qph::runtime::RuntimeServices &services_;
    Actions actions_;
    QComboBox *pages_;
    QComboBox *machines_;
    QComboBox *languages_;
    QLabel *links_;
    QPushButton *startStop_;
};
