#include "operator_bar.h"

#include "runtime/runtime_services.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

OperatorBar::OperatorBar(qph::runtime::RuntimeServices &services, const std::vector<Machine> &machines,
                         Actions actions, QWidget *parent)
    : QWidget(parent), services_(services), actions_(std::move(actions))
{
    auto &project = services_.runtime().project();
    setObjectName(QStringLiteral("PanelBar"));
    auto *barLayout = new QHBoxLayout(this);
    barLayout->setContentsMargins(6, 3, 6, 3);
    pages_ = new QComboBox(this);
    pages_->setObjectName(QStringLiteral("PageChoice"));
    machines_ = new QComboBox(this);
    machines_->setObjectName(QStringLiteral("MachineChoice"));
    languages_ = new QComboBox(this);
    languages_->setObjectName(QStringLiteral("LanguageChoice"));
    startStop_ = new QPushButton(this);
    startStop_->setObjectName(QStringLiteral("StartStop"));
    barLayout->addWidget(new QLabel(QString::fromStdString(project.name), this));
    barLayout->addWidget(pages_);
    barLayout->addStretch(1);
    // The machines' links take what room the bar has left and never widen the window.
    links_ = new QLabel(this);
    links_->setObjectName(QStringLiteral("LinkStates"));
    links_->setTextFormat(Qt::PlainText);
    links_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    links_->hide();
    barLayout->addWidget(links_, 2);
    barLayout->addWidget(machines_);
    barLayout->addWidget(languages_);
    barLayout->addWidget(startStop_);

    fill(machines);
    connect(pages_, &QComboBox::activated, this, [this](int index) { actions_.openPage(static_cast<std::size_t>(index)); });
    connect(machines_, &QComboBox::activated, this,
            [this](int index) { actions_.selectMachine(static_cast<qph::Int16>(machines_->itemData(index).toInt())); });
    connect(languages_, &QComboBox::activated, this,
            [this](int index) { actions_.selectLanguage(languages_->itemData(index).toString()); });
    connect(startStop_, &QPushButton::clicked, this, [this] { actions_.startOrStop(); });
}

void OperatorBar::fill(const std::vector<Machine> &machines)
{
    auto &runtime = services_.runtime();
    const auto &pages = runtime.project().pages;
    for (const auto &page : pages)
        pages_->addItem(QString::fromStdString(page.name));
    // A project of one page needs no choice of page.
    pages_->setVisible(pages.size() > 1);
    for (const auto &machine : machines)
        machines_->addItem(QString::fromStdString(machine.designation), machine.number);
    for (const auto &language : runtime.languages()) {
        const auto name = runtime.texts().lookup("@Language.Name", language);
        languages_->addItem(QString::fromStdString(name.value_or(language)), QString::fromStdString(language));
        if (language == runtime.language())
            languages_->setCurrentIndex(languages_->count() - 1);
    }
    startStop_->setText(QStringLiteral("Stop"));
}

void OperatorBar::showPage(std::size_t index) { pages_->setCurrentIndex(static_cast<int>(index)); }

void OperatorBar::showMachine(std::optional<qph::Int16> maschine)
{
    // A page without controls has no machine to choose.
    machines_->setEnabled(maschine.has_value());
    machines_->setCurrentIndex(maschine ? machines_->findData(*maschine) : -1);
}

void OperatorBar::showLanguage(const QString &language) { languages_->setCurrentIndex(languages_->findData(language)); }

void OperatorBar::showStarted(bool started)
{
    startStop_->setText(started ? QStringLiteral("Stop") : QStringLiteral("Start"));
}
