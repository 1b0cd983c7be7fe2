#include "panel_window.h"

#include "control_factory.h"
#include "form_page.h"
#include "link_display.h"
#include "page_area.h"
#include "page_fit.h"
#include "operator_bar.h"
#include "panel_application.h"
#include "panel_texts.h"
#include "standing_strip.h"
#include "stopped_mark.h"
#include "server/identity.h"

#include "control/parameter_h.h"
#include "designer/page_loader.h"
#include "ports/qt/qt_site.h"
#include "runtime/runtime_services.h"

#include <QLabel>
#include <QScopedValueRollback>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <iostream>

namespace {

constexpr int kMargin = 5; // pixels between the page's edge and its controls

// Every control of every page comes through the class factory, as an HMI runtime makes them.
std::shared_ptr<qph::ParameterH> makeControl(qph::Site &host)
{
    return createControlByProgId(host, qph::server::kProgId);
}

} // namespace

PanelWindow::PanelWindow(qph::runtime::RuntimeServices &services, int screenWidth, std::size_t firstPage,
                         QWidget *parent)
    : QWidget(parent), services_(services), screenWidth_(screenWidth)
{
    auto &project = services_.runtime().project();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The window fills the screen of its width class; a larger page scrolls inside it.
    setFixedSize(screenOf(screenWidth_));

    const auto machines = machineChoice();
    bar_ = new OperatorBar(services_, screenWidth_, machines,
                           {[this](std::size_t index) { openPage(index); },
                            [this](qph::Int16 machine) { selectMachine(machine); },
                            [this](const QString &language) { selectLanguage(language); },
                            [this] { setStarted(!started_); }},
                           this);
    layout->addWidget(bar_);
    // Below the bar and above the page, so that it never covers a key of the page.
    auto *standing = new StandingStrip(services_.runtime(), this);
    connect(&services_, &qph::qt::HmiServices::languageChanged, standing, [standing] { standing->refresh(true); });
    layout->addWidget(standing);

    area_ = new PageArea(this);
    page_ = area_->page();
    layout->addWidget(area_, 1);

    // The first page opens once the window shows: a control that stops at its start (a picture's
    // box) then has the panel around it, and the program's own timers keep running.
    const auto offered = offeredPages(project, screenWidth_);
    const bool isOffered = std::find(offered.begin(), offered.end(), firstPage) != offered.end();
    QTimer::singleShot(0, this, [this, first = isOffered || offered.empty() ? firstPage : offered.front()] {
        openPage(first);
    });
    std::vector<std::string> designations;
    for (const auto &machine : machines)
        designations.push_back(machine.designation);
    const auto pageControls = [this] {
        std::vector<LinkDisplay::PageControl> shown;
        for (const auto &slot : slots_)
            if (QWidget *control = slot.site ? slot.site->widget() : nullptr)
                shown.push_back({control, designation(slot.machine)});
        return shown;
    };
    new LinkDisplay(pageControls, services_.runtime(), std::move(designations), bar_->links(), this);
    connect(&services_, &qph::qt::HmiServices::languageChanged, this, [this] {
        markStopped();
        area_->retellNote(pageLargerText());
    });
}

PanelWindow::~PanelWindow() { closePage(); }

std::string PanelWindow::designation(qph::Int16 machine) const
{
    try {
        return qph::toString(
            services_.runtime().tags().read("parameter<.maschinenbez_" + std::to_string(machine) + ">"));
    } catch (...) {
        // A machine without a readable designation is still offered, by its number.
        return "#" + std::to_string(machine);
    }
}

void PanelWindow::bringIntoView(QWidget *element) { area_->bringIntoView(element); }

QString PanelWindow::pageName() const
{
    return QString::fromStdString(services_.runtime().project().pages[current_].name);
}

QString PanelWindow::pageLargerText() const
{
    return panelText(services_.runtime(), "@Panel.PageLarger",
                     QStringLiteral("Page \"%1\" is larger than the screen: drag the page to see the rest."));
}

std::vector<OperatorBar::Machine> PanelWindow::machineChoice() const
{
    qph::Int16 count = 0;
    try {
        count = qph::toInteger(services_.runtime().tags().read("parameter<.maschinenanzahl>"));
    } catch (...) {
        // No readable machine count offers no machine to choose; the page itself still shows.
    }
    std::vector<OperatorBar::Machine> machines;
    for (qph::Int16 n = 1; n <= std::min<qph::Int16>(count, 5); ++n)
        machines.push_back({n, designation(n)});
    return machines;
}

std::unique_ptr<qph::qt::QtSite> PanelWindow::createControl(int top, qph::Int16 machine)
{
    auto site = std::make_unique<qph::qt::QtSite>(services_, page_, makeControl);
    QWidget *widget = site->widget();
    widget->move(kMargin, top);
    widget->show();
    auto &control = site->control();
    control.set(qph::Member("Maschine"), qph::Variant(machine));
    control.set(qph::Member("Start"), qph::Variant::boolean(started_ ? qph::True : qph::False));
    return site;
}

void PanelWindow::whenNotNested(std::function<void()> work)
{
    // A control's handler may be running a pass of pending events (its log display does); ending
    // its page from inside that pass would pull the control from under its own code.
    if (!PanelApplication::nested()) {
        work();
        return;
    }
    constexpr int kRetryMs = 10; // later than the pass under way, so it is not taken up again there
    QTimer::singleShot(kRetryMs, this, [this, work = std::move(work)]() mutable { whenNotNested(std::move(work)); });
}

void PanelWindow::openPage(std::size_t index)
{
    whenNotNested([this, index] { switchPage(index); });
}

void PanelWindow::switchPage(std::size_t index)
{
    auto &runtime = services_.runtime();
    // Making and ending controls runs pending events; a page chosen meanwhile waits its turn.
    if (index >= runtime.project().pages.size() || switching_)
        return;
    const QScopedValueRollback<bool> switching(switching_, true);
    closePage();
    current_ = index;
    bar_->showPage(index);
    const auto &page = runtime.project().pages[index];
    // The controls read the screen width once, as they initialise; the page sets the width it is
    // laid out for before its controls are made, so that they take the size its layout expects.
    const int width = page.designWidth ? page.designWidth : screenWidth_;
    if (runtime.tags().contains("parameter<.aufloesung>"))
        runtime.tags().write("parameter<.aufloesung>", qph::Variant(static_cast<qph::Int16>(width)));
    page_->resize(area_->room());
    if (page.form.empty()) {
        // One below the other, each as tall as the control makes itself: a control placed by the
        // page's height alone would lie over the keys of the one above it.
        int top = kMargin;
        for (const auto &slot : page.controls) {
            slotSites_.push_back(createControl(top, slot.machine));
            slots_.push_back(Slot{slotSites_.back().get(), slot.machine});
            top = slotSites_.back()->widget()->geometry().bottom() + 1 + kMargin;
        }
    } else {
        openForm(page.name, page.form);
    }
    // Slots keep a margin from the page's edges; a form brings its own.
    if (const QString note = area_->fit(QString::fromStdString(page.name), form_ ? 0 : kMargin, pageLargerText());
        !note.isEmpty())
        std::cerr << "qph-panel: " << note.toStdString() << std::endl;
    bar_->showMachine(slots_.empty() ? std::nullopt : std::optional<qph::Int16>(slots_.front().machine));
    markStopped();
    // Counted once the page is complete: making the controls runs pending events, and a watcher
    // that looks meanwhile must not take the half-made page for the new one.
    ++openings_;
}

void PanelWindow::openForm(const std::string &name, const std::string &path)
{
    QString error;
    form_ = openFormPage(services_, path, page_, error, makeControl);
    if (!form_) {
        // The operator sees why the page is empty, and the report log keeps it.
        showPageProblem({"page \"" + name + "\" cannot be shown: " + error.toStdString()}, kMargin);
        return;
    }
    QWidget *form = form_->widget();
    form->move(0, 0);
    form->show();
    // What the form's design cuts off is told below the form, where it hides nothing.
    std::vector<std::string> clipped;
    for (const QString &problem : form_->problems())
        clipped.push_back("page \"" + name + "\": " + problem.toStdString());
    if (!clipped.empty())
        showPageProblem(clipped, form->height() + kMargin);
    form_->open();
    for (auto &control : form_->controls()) {
        if (!started_)
            control.site->control().set(qph::Member("Start"), qph::Variant::boolean(qph::False));
        slots_.push_back(Slot{control.site.get(), control.machine.value_or(0)});
    }
}

void PanelWindow::showPageProblem(const std::vector<std::string> &lines, int top)
{
    QStringList text;
    for (const std::string &line : lines) {
        services_.runtime().reports().write("qph-panel: " + line);
        text << QString::fromStdString(line);
    }
    auto *notice = new QLabel(text.join(QLatin1Char('\n')), page_);
    notice->setObjectName(QStringLiteral("PageProblem"));
    notice->setTextFormat(Qt::PlainText);
    notice->setWordWrap(true);
    notice->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    notice->setStyleSheet(QStringLiteral("color: white; font-size: 16pt;"));
    // Measured in the style sheet's font, which the label takes when it is polished.
    notice->ensurePolished();
    const int width = area_->room().width() - 2 * kMargin;
    const int height = notice->heightForWidth(width);
    // The page area sizes the page to what lies on it, the note included, and scrolls to it.
    notice->setGeometry(kMargin, top, width, height);
    notice->show();
    problem_ = notice;
}

void PanelWindow::closePage()
{
    // Each site terminates its control before its widgets go.
    slots_.clear();
    slotSites_.clear();
    form_.reset();
    delete problem_;
}

void PanelWindow::recreateControls()
{
    whenNotNested([this] {
        // Reopening keeps the machine the operator chose for the page's first control.
        const qph::Int16 chosen = slots_.empty() ? 0 : slots_.front().machine;
        switchPage(current_);
        if (chosen)
            selectMachine(chosen);
    });
}

void PanelWindow::selectMachine(qph::Int16 machine)
{
    if (slots_.empty() || slots_.front().machine == machine)
        return;
    slots_.front().machine = machine;
    slots_.front().site->control().set(qph::Member("Maschine"), qph::Variant(machine));
    bar_->showMachine(machine);
}

void PanelWindow::selectLanguage(const QString &language)
{
    const bool wasRightToLeft = services_.rightToLeft();
    if (!services_.setLanguage(language))
        return;
    // The control takes its reading direction once, when it initialises.
    if (services_.rightToLeft() != wasRightToLeft)
        recreateControls();
}

void PanelWindow::setStarted(bool started)
{
    started_ = started;
    bar_->showStarted(started_);
    for (auto &slot : slots_)
        slot.site->control().set(qph::Member("Start"),
                                 qph::Variant::boolean(started_ ? qph::True : qph::False));
    markStopped();
}

void PanelWindow::markStopped()
{
    // The control draws nothing of its own when stopped; the panel shows it over each one.
    const QString text = started_ ? QString() : stoppedText(services_.runtime());
    for (auto &slot : slots_)
        if (slot.site)
            StoppedMark::mark(slot.site->widget(), text);
}
