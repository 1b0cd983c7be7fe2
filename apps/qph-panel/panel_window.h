#pragma once

#include "automation/types.h"
#include "operator_bar.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class PageArea;

namespace qph::designer {
class Page;
}
namespace qph::qt {
class QtSite;
}
namespace qph::runtime {
class RuntimeServices;
}

// The operator panel: a slim bar (page, the machines' links, machine, language, Start/Stop) above
// one page of the project, which holds one ParameterH for each of the page's slots, or the
// controls of the Designer form the page names.
class PanelWindow : public QWidget {
public:
    PanelWindow(qph::runtime::RuntimeServices &services, int screenWidth, std::size_t firstPage = 0,
                QWidget *parent = nullptr);
    ~PanelWindow() override;

    // A control of the open page; its site belongs to the page.
    struct Slot {
        qph::qt::QtSite *site = nullptr;
        qph::Int16 machine = 1;
    };
    const std::vector<Slot> &slotList() const { return slots_; }
    // The designation of machine n as the project names it.
    std::string designation(qph::Int16 machine) const;
    QWidget *page() const { return page_; }
    // Scrolls the page so that `element`, on it, is in view whole where the page area is large
    // enough for it, as the operator's drag would.
    void bringIntoView(QWidget *element);
    std::size_t currentPage() const { return current_; }
    QString pageName() const;
    // Counts the pages opened so far, so that watchers see a change of page.
    int openings() const { return openings_; }

    // Terminates the controls of the open page and opens page `index` of the project, once no
    // control's code is under way.
    void openPage(std::size_t index);

    void selectMachine(qph::Int16 machine);
    void selectLanguage(const QString &language);
    void setStarted(bool started);

private:
    // Creates the control of a slot, places it `top` pixels down the page and starts it, as a page does.
    std::unique_ptr<qph::qt::QtSite> createControl(int top, qph::Int16 machine);
    void whenNotNested(std::function<void()> work);
    void switchPage(std::size_t index);
    void openForm(const std::string &name, const std::string &path);
    // Shows on the page, from `top` down, what keeps it from showing as designed, and writes it
    // to the report log.
    void showPageProblem(const std::vector<std::string> &lines, int top);
    void recreateControls();
    void closePage();
    // Marks each control of the page as stopped, in the operator's language, or clears the marks.
    void markStopped();
    // What the note over a page larger than the screen tells the operator, in their language.
    QString pageLargerText() const;
    // The machines the project counts, at most five, that the bar offers.
    std::vector<OperatorBar::Machine> machineChoice() const;

    qph::runtime::RuntimeServices &services_;
    int screenWidth_;
    PageArea *area_;
    QWidget *page_; // the area's page, on which the controls lie
    OperatorBar *bar_;
    std::vector<Slot> slots_;
    std::vector<std::unique_ptr<qph::qt::QtSite>> slotSites_; // the controls of a page of slots
    std::unique_ptr<qph::designer::Page> form_;               // the controls of a form page
    QPointer<QWidget> problem_;                               // why the open page is not as designed
    std::size_t current_ = 0;
    int openings_ = 0;
    bool switching_ = false; // while a page closes and the next opens
    bool started_ = true;
};
