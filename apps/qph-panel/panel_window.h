#pragma once

#include "automation/types.h"

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QPushButton;

namespace qph::qt {
class QtSite;
}
namespace qph::runtime {
class RuntimeServices;
}

// The operator panel: a slim bar (machine, language, Start/Stop) above one page of the
// project, which holds one ParameterH for each of the page's slots.
class PanelWindow : public QWidget {
public:
    PanelWindow(qph::runtime::RuntimeServices &services, int screenWidth, QWidget *parent = nullptr);
    ~PanelWindow() override;

    struct Slot {
        std::unique_ptr<qph::qt::QtSite> site;
        qph::Int16 maschine = 1;
    };
    const std::vector<Slot> &slotList() const { return slots_; }
    // The designation of machine n as the project names it.
    std::string designation(qph::Int16 maschine) const;
    QWidget *page() const { return page_; }

    void selectMachine(qph::Int16 maschine);
    void selectLanguage(const QString &language);
    void setStarted(bool started);

private:
    // Creates, places and starts the control of slot `index`, as a page does.
    std::unique_ptr<qph::qt::QtSite> createControl(std::size_t index, qph::Int16 maschine);
    void recreateControls();
    void fillBar();

    qph::runtime::RuntimeServices &services_;
    int screenWidth_;
    QWidget *page_;
    QComboBox *machines_;
    QComboBox *languages_;
    QPushButton *startStop_;
    std::vector<Slot> slots_;
    bool started_ = true;
};
