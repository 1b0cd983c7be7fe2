#include "panel_window.h"

#include "control_factory.h"
#include "server/identity.h"

#include "control/parameter_h.h"
#include "ports/qt/qt_site.h"
#include "runtime/runtime_services.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

int screenHeight(int width) { return width == 800 ? 600 : width == 1024 ? 768 : 1024; }
constexpr int kMargin = 5; // pixels between the page's edge and its controls

} // namespace

PanelWindow::PanelWindow(qph::runtime::RuntimeServices &services, int screenWidth, QWidget *parent)
    : QWidget(parent), services_(services), screenWidth_(screenWidth)
{
    auto &project = services_.runtime().project();
    setWindowTitle(QStringLiteral("qph-panel: %1").arg(QString::fromStdString(project.name)));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("PanelBar"));
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(6, 3, 6, 3);
    machines_ = new QComboBox(bar);
    machines_->setObjectName(QStringLiteral("MachineChoice"));
    languages_ = new QComboBox(bar);
    languages_->setObjectName(QStringLiteral("LanguageChoice"));
    startStop_ = new QPushButton(bar);
    startStop_->setObjectName(QStringLiteral("StartStop"));
    barLayout->addWidget(new QLabel(QString::fromStdString(project.name), bar));
    barLayout->addStretch(1);
    barLayout->addWidget(machines_);
    barLayout->addWidget(languages_);
    barLayout->addWidget(startStop_);
    layout->addWidget(bar);

    page_ = new QWidget(this);
    page_->setObjectName(QStringLiteral("Page"));
    // Bar and page together fill the screen of the width class.
    page_->setFixedSize(screenWidth_, screenHeight(screenWidth_) - bar->sizeHint().height());
    page_->setAutoFillBackground(true);
    QPalette palette = page_->palette();
    palette.setColor(QPalette::Window, QColor(64, 72, 80));
    page_->setPalette(palette);
    layout->addWidget(page_);

    fillBar();
    const auto &controls = project.pages.front().controls;
    for (std::size_t i = 0; i < controls.size(); ++i)
        slots_.push_back(Slot{createControl(i, controls[i].maschine), controls[i].maschine});
    if (!slots_.empty())
        machines_->setCurrentIndex(machines_->findData(slots_.front().maschine));

    connect(machines_, &QComboBox::activated, this,
            [this](int index) { selectMachine(static_cast<qph::Int16>(machines_->itemData(index).toInt())); });
    connect(languages_, &QComboBox::activated, this,
            [this](int index) { selectLanguage(languages_->itemData(index).toString()); });
    connect(startStop_, &QPushButton::clicked, this, [this] { setStarted(!started_); });
}

PanelWindow::~PanelWindow() = default;

std::string PanelWindow::designation(qph::Int16 maschine) const
{
    try {
        return qph::toString(
            services_.runtime().tags().read("parameter<.maschinenbez_" + std::to_string(maschine) + ">"));
    } catch (...) {
        return "#" + std::to_string(maschine);
    }
}

void PanelWindow::fillBar()
{
    auto &runtime = services_.runtime();
    qph::Int16 count = 0;
    try {
        count = qph::toInteger(runtime.tags().read("parameter<.maschinenanzahl>"));
    } catch (...) {
    }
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
    auto site = std::make_unique<qph::qt::QtSite>(services_, page_, [](qph::Site &host) {
        return createControlByProgId(host, qph::server::kProgId);
    });
    QWidget *widget = site->widget();
    widget->move(kMargin, kMargin + static_cast<int>(index) * (page_->height() / 2));
    widget->show();
    auto &control = site->control();
    control.set(qph::Member("Maschine"), qph::Variant(maschine));
    control.set(qph::Member("Start"), qph::Variant::boolean(started_ ? qph::True : qph::False));
    return site;
}

void PanelWindow::recreateControls()
{
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        slots_[i].site.reset();
        slots_[i].site = createControl(i, slots_[i].maschine);
    }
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
