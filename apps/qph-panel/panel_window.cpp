#include "panel_window.h"

#include "control_factory.h"
#include "link_display.h"
#include "panel_application.h"
#include "server/identity.h"

#include "control/parameter_h.h"
#include "designer/page_loader.h"
#include "ports/qt/qt_site.h"
#include "runtime/runtime_services.h"

#include <QBuffer>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <iostream>

namespace {

int screenHeight(int width) { return width == 800 ? 600 : width == 1024 ? 768 : 1024; }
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
    setWindowTitle(QStringLiteral("qph-panel: %1").arg(QString::fromStdString(project.name)));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The window is as large as its page, which a wide form widens.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("PanelBar"));
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(6, 3, 6, 3);
    pages_ = new QComboBox(bar);
    pages_->setObjectName(QStringLiteral("PageChoice"));
    machines_ = new QComboBox(bar);
    machines_->setObjectName(QStringLiteral("MachineChoice"));
    languages_ = new QComboBox(bar);
    languages_->setObjectName(QStringLiteral("LanguageChoice"));
    startStop_ = new QPushButton(bar);
    startStop_->setObjectName(QStringLiteral("StartStop"));
    barLayout->addWidget(new QLabel(QString::fromStdString(project.name), bar));
    barLayout->addWidget(pages_);
    barLayout->addStretch(1);
    // The machines' links take what room the bar has left and never widen the window.
    auto *links = new QLabel(bar);
    links->setObjectName(QStringLiteral("LinkStates"));
    links->setTextFormat(Qt::PlainText);
    links->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    links->hide();
    barLayout->addWidget(links, 2);
    barLayout->addWidget(machines_);
    barLayout->addWidget(languages_);
    barLayout->addWidget(startStop_);
    layout->addWidget(bar);

    page_ = new QWidget(this);
    page_->setObjectName(QStringLiteral("Page"));
    // Bar and page together fill the screen of the width class.
    pageHeight_ = screenHeight(screenWidth_) - bar->sizeHint().height();
    page_->setFixedSize(screenWidth_, pageHeight_);
    page_->setAutoFillBackground(true);
    QPalette palette = page_->palette();
    palette.setColor(QPalette::Window, QColor(64, 72, 80));
    page_->setPalette(palette);
    layout->addWidget(page_);

    fillBar();
    // The first page opens once the window shows: a control that stops at its start (a picture's
    // box) then has the panel around it, and the program's own timers keep running.
    QTimer::singleShot(0, this, [this, first = firstPage < project.pages.size() ? firstPage : 0] { openPage(first); });
    std::vector<std::string> machines;
    for (int i = 0; i < machines_->count(); ++i)
        machines.push_back(designation(static_cast<qph::Int16>(machines_->itemData(i).toInt())));
    new LinkDisplay(*this, services_.runtime(), std::move(machines), *links);

    connect(pages_, &QComboBox::activated, this, [this](int index) { openPage(static_cast<std::size_t>(index)); });
    connect(machines_, &QComboBox::activated, this,
            [this](int index) { selectMachine(static_cast<qph::Int16>(machines_->itemData(index).toInt())); });
    connect(languages_, &QComboBox::activated, this,
            [this](int index) { selectLanguage(languages_->itemData(index).toString()); });
    connect(startStop_, &QPushButton::clicked, this, [this] { setStarted(!started_); });
}

PanelWindow::~PanelWindow() { closePage(); }

std::string PanelWindow::designation(qph::Int16 maschine) const
{
    try {
        return qph::toString(
            services_.runtime().tags().read("parameter<.maschinenbez_" + std::to_string(maschine) + ">"));
    } catch (...) {
        return "#" + std::to_string(maschine);
    }
}

QString PanelWindow::pageName() const
{
    return QString::fromStdString(services_.runtime().project().pages[current_].name);
}

void PanelWindow::fillBar()
{
    auto &runtime = services_.runtime();
    qph::Int16 count = 0;
    try {
        count = qph::toInteger(runtime.tags().read("parameter<.maschinenanzahl>"));
    } catch (...) {
    }
    const auto &pages = runtime.project().pages;
    for (const auto &page : pages)
        pages_->addItem(QString::fromStdString(page.name));
    // A project of one page needs no choice of page.
    pages_->setVisible(pages.size() > 1);
    for (qph::Int16 n = 1; n <= std::min<qph::Int16>(count, 5); ++n)
        machines_->addItem(QString::fromStdString(designation(n)), n);
    for (const auto &language : runtime.languages()) {
        const auto name = runtime.texts().lookup("@Language.Name", language);
        languages_->addItem(QString::fromStdString(name.value_or(language)), QString::fromStdString(language));
        if (language == runtime.language())
            languages_->setCurrentIndex(languages_->count() - 1);
    }
    startStop_->setText(QStringLiteral("Stop"));
}

std::unique_ptr<qph::qt::QtSite> PanelWindow::createControl(std::size_t index, qph::Int16 maschine)
{
    auto site = std::make_unique<qph::qt::QtSite>(services_, page_, makeControl);
    QWidget *widget = site->widget();
    widget->move(kMargin, kMargin + static_cast<int>(index) * (page_->height() / 2));
    widget->show();
    auto &control = site->control();
    control.set(qph::Member("Maschine"), qph::Variant(maschine));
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
    pages_->setCurrentIndex(static_cast<int>(index));
    const auto &page = runtime.project().pages[index];
    // The controls read the screen width once, as they initialise; the page sets the width it is
    // laid out for before its controls are made, so that they take the size its layout expects.
    const int width = page.designWidth ? page.designWidth : screenWidth_;
    if (runtime.tags().contains("parameter<.aufloesung>"))
        runtime.tags().write("parameter<.aufloesung>", qph::Variant(static_cast<qph::Int16>(width)));
    page_->setFixedSize(screenWidth_, pageHeight_);
    if (page.form.empty()) {
        for (std::size_t i = 0; i < page.controls.size(); ++i) {
            slotSites_.push_back(createControl(i, page.controls[i].maschine));
            slots_.push_back(Slot{slotSites_.back().get(), page.controls[i].maschine});
        }
    } else {
        openForm(page.name, page.form);
    }
    // A page without controls has no machine to choose.
    machines_->setEnabled(!slots_.empty());
    machines_->setCurrentIndex(slots_.empty() ? -1 : machines_->findData(slots_.front().maschine));
    // Counted once the page is complete: making the controls runs pending events, and a watcher
    // that looks meanwhile must not take the half-made page for the new one.
    ++openings_;
}

void PanelWindow::openForm(const std::string &name, const std::string &path)
{
    QString error;
    // Read beneath the project folder, as every file the project names.
    std::string problem;
    const auto bytes = services_.runtime().readProjectFile(path, problem);
    QBuffer file;
    file.setData(bytes ? QByteArray::fromStdString(*bytes) : QByteArray());
    file.open(QIODevice::ReadOnly);
    form_ = bytes ? qph::designer::Page::load(file, services_, page_, &error, makeControl) : nullptr;
    if (!bytes)
        error = QString::fromStdString(path + ": the form " + problem);
    if (!form_) {
        // The operator sees why the page is empty, and the report log keeps it.
        const std::string reason = "page \"" + name + "\" cannot be shown: " + error.toStdString();
        services_.runtime().reports().write("qph-panel: " + reason);
        auto *notice = new QLabel(QString::fromStdString(reason), page_);
        notice->setObjectName(QStringLiteral("PageProblem"));
        notice->setTextFormat(Qt::PlainText);
        notice->setWordWrap(true);
        notice->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        notice->setStyleSheet(QStringLiteral("color: white; font-size: 16pt;"));
        notice->setGeometry(kMargin, kMargin, page_->width() - 2 * kMargin, pageHeight_ / 2);
        notice->show();
        problem_ = notice;
        return;
    }
    QWidget *form = form_->widget();
    form->move(0, 0);
    form->show();
    // A form larger than the screen widens the page rather than cutting its controls off.
    page_->setFixedSize(std::max(screenWidth_, form->width()), std::max(pageHeight_, form->height()));
    form_->open();
    for (auto &control : form_->controls()) {
        if (!started_)
            control.site->control().set(qph::Member("Start"), qph::Variant::boolean(qph::False));
        slots_.push_back(Slot{control.site.get(), control.maschine.value_or(0)});
    }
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
        const qph::Int16 chosen = slots_.empty() ? 0 : slots_.front().maschine;
        switchPage(current_);
        if (chosen)
            selectMachine(chosen);
    });
}

void PanelWindow::selectMachine(qph::Int16 maschine)
{
    if (slots_.empty() || slots_.front().maschine == maschine)
        return;
    slots_.front().maschine = maschine;
    slots_.front().site->control().set(qph::Member("Maschine"), qph::Variant(maschine));
    machines_->setCurrentIndex(machines_->findData(maschine));
}

void PanelWindow::selectLanguage(const QString &language)
{
    const bool wasRightToLeft = services_.rightToLeft();
    if (!services_.setLanguage(language))
        return;
    languages_->setCurrentIndex(languages_->findData(language));
    // The control takes its reading direction once, when it initialises.
    if (services_.rightToLeft() != wasRightToLeft)
        recreateControls();
}

void PanelWindow::setStarted(bool started)
{
    started_ = started;
    startStop_->setText(started_ ? QStringLiteral("Stop") : QStringLiteral("Start"));
    for (auto &slot : slots_)
        slot.site->control().set(qph::Member("Start"),
                                 qph::Variant::boolean(started_ ? qph::True : qph::False));
}
