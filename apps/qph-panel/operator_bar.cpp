#include "operator_bar.h"

#include "bar_mark.h"
#include "control_cover.h"
#include "idle_watch.h"
#include "link_marks.h"
#include "page_fit.h"
#include "panel_texts.h"
#include "sign_in.h"
#include "touch_choice.h"
#include "touch_size.h"

#include "access/sign_in_gate.h"
#include "runtime/runtime_services.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

#include <algorithm>

namespace {

// The state is filled with the colour of the marks over the controls, the key that ends it is
// framed in it. A style sheet's font does not take the bar's size, so each names it.
QString stoppedStateLook(int textPixels)
{
    return QStringLiteral("background: %1; color: black; font-weight: bold; font-size: %2px; padding: 0 10px;")
        .arg(kAttentionColour.name())
        .arg(textPixels);
}
QString stoppedKeyLook(int textPixels)
{
    return QStringLiteral("background: white; color: black; font-weight: bold; font-size: %2px; "
                          "border: 3px solid %1; border-radius: 4px; padding: 0 10px;")
        .arg(kAttentionColour.name())
        .arg(textPixels);
}

// A key of the bar, large enough to touch.
QPushButton *touchKey(const QString &name, QWidget *bar)
{
    auto *key = new QPushButton(bar);
    key->setObjectName(name);
    key->setMinimumHeight(kTouchPixels);
    key->setMinimumWidth(2 * kTouchPixels);
    return key;
}

// A label that shows its text as written, never as markup.
QLabel *plainLabel(const QString &name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The project's name, which gives way to everything else on the bar: cut short with an ellipsis
// when the bar has no room for all of it, and whole in its tool tip.
class ProjectName : public QLabel {
public:
    // At most `pixels` wide.
    ProjectName(int pixels, QWidget *parent) : QLabel(parent), pixels_(pixels) {}
    QSize sizeHint() const override
    {
        const QSize whole = QLabel::sizeHint();
        return {std::min(whole.width(), pixels_), whole.height()};
    }
    QSize minimumSizeHint() const override
    {
        return {fontMetrics().horizontalAdvance(QStringLiteral("MMM…")), QLabel::minimumSizeHint().height()};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QRect room = contentsRect();
        const auto alignment = QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter);
        painter.drawText(room, static_cast<int>(alignment), fontMetrics().elidedText(text(), Qt::ElideRight, room.width()));
    }

private:
    int pixels_;
};

// A text of the table on the key or the state beside it, cut short at `pixels` (and whole in its
// tool tip) so that a long translation leaves the bar on the screen. Measured bold, as the stopped
// state shows it.
template <typename Widget>
void setShortText(Widget &widget, const QString &text, int pixels)
{
    QFont bold = widget.font();
    bold.setBold(true);
    const QString shown = QFontMetrics(bold).elidedText(text, Qt::ElideRight, pixels);
    widget.setText(shown);
    widget.setToolTip(shown == text ? QString() : text);
}

// Text grows with the screen, as the control's own does, from 15 pixels at 800.
int textPixels(int screenWidth) { return screenWidth >= 1280 ? 18 : screenWidth >= 1024 ? 16 : 15; }

} // namespace

OperatorBar::OperatorBar(qph::runtime::RuntimeServices &services, int screenWidth, const std::vector<Machine> &machines,
                         Actions actions, QWidget *parent)
    : QWidget(parent), services_(services), actions_(std::move(actions)), wordPixels_(screenWidth / 8)
{
    setObjectName(QStringLiteral("PanelBar"));
    QFont barFont = font();
    barFont.setPixelSize(textPixels(screenWidth));
    setFont(barFont);
    auto *barLayout = new QHBoxLayout(this);
    barLayout->setContentsMargins(6, 4, 6, 4);
    barLayout->setSpacing(8);
    name_ = new ProjectName(screenWidth / 6, this);
    name_->setObjectName(QStringLiteral("ProjectName"));
    name_->setTextFormat(Qt::PlainText);
    pages_ = new TouchChoice(QStringLiteral("PageChoice"), 8, this);
    machines_ = new TouchChoice(QStringLiteral("MachineChoice"), 3, this);
    languages_ = new TouchChoice(QStringLiteral("LanguageChoice"), 6, this);
    stopped_ = plainLabel(QStringLiteral("StoppedState"), this);
    stopped_->setAlignment(Qt::AlignCenter);
    stopped_->setMinimumHeight(kTouchPixels);
    stopped_->setStyleSheet(stoppedStateLook(font().pixelSize()));
    stopped_->hide();
    startStop_ = touchKey(QStringLiteral("StartStop"), this);
    // Down while the controls are stopped: the key itself shows the state it has put them in.
    startStop_->setCheckable(true);
    // Why the operator may not do what they asked, for a moment: hung below the bar across the
    // page's top, where even a narrow screen has room for the whole sentence, and letting every
    // press through to the control beneath.
    note_ = plainLabel(QStringLiteral("BarNote"), parent ? parent : this);
    note_->setWordWrap(true);
    note_->setAlignment(Qt::AlignCenter);
    note_->setAttribute(Qt::WA_TransparentForMouseEvents);
    note_->setFont(font());
    note_->setStyleSheet(stoppedStateLook(font().pixelSize()) + QStringLiteral(" padding: 6px 10px;"));
    note_->hide();
    noteTimer_ = new QTimer(this);
    noteTimer_->setSingleShot(true);
    connect(noteTimer_, &QTimer::timeout, note_, &QLabel::hide);
    operator_ = plainLabel(QStringLiteral("OperatorName"), this);
    operator_->hide();
    signInOut_ = touchKey(QStringLiteral("SignInOut"), this);
    barLayout->addWidget(name_);
    barLayout->addWidget(pages_);
    // The marks take what room the bar has left, from the reading start of that room; each gives
    // way down to its first letter.
    marks_ = new QWidget(this);
    marks_->setObjectName(QStringLiteral("BarMarks"));
    auto *markRow = new QHBoxLayout(marks_);
    markRow->setContentsMargins(0, 0, 0, 0);
    markRow->setSpacing(4);
    links_ = new LinkMarks([this](const QString &sentence) { showNote(sentence); }, marks_);
    markRow->addWidget(links_);
    markRow->addStretch(1);
    barLayout->addWidget(marks_, 1);
    // Where the panel keeps its own trail, a mark says so; its whole sentence comes on touch.
    if (services_.runtime().audit().keptByPanel())
        trailMark_ = &addMark(QStringLiteral("TrailKeptByPanel"));
    barLayout->addWidget(machines_);
    barLayout->addWidget(languages_);
    barLayout->addWidget(stopped_);
    barLayout->addWidget(startStop_);
    barLayout->addWidget(operator_);
    barLayout->addWidget(signInOut_);
    auto &session = services_.runtime().session();
    signInGate_ = std::make_shared<qph::access::SignInGate>();
    idle_ = new IdleWatch(session, services_.runtime().project().access.signOutAfter, [this] { showOperator(); }, this);

    fill(machines, screenWidth);
    followLanguage();
    connect(&services_, &qph::qt::HmiServices::languageChanged, this, [this] { followLanguage(); });
    connect(pages_, &QComboBox::activated, this,
            [this](int index) { actions_.openPage(static_cast<std::size_t>(pages_->itemData(index).toULongLong())); });
    connect(machines_, &QComboBox::activated, this, [this](int index) {
        if (allowed(qph::access::Action::Machine))
            actions_.selectMachine(static_cast<qph::Int16>(machines_->itemData(index).toInt()));
        else
            showMachine(machine_);
    });
    connect(languages_, &QComboBox::activated, this, [this](int index) {
        if (allowed(qph::access::Action::Language))
            actions_.selectLanguage(languages_->itemData(index).toString());
        else
            languages_->setCurrentIndex(languages_->findData(QString::fromStdString(services_.runtime().language())));
    });
    connect(startStop_, &QPushButton::clicked, this, [this] {
        if (allowed(qph::access::Action::StartStop))
            actions_.startOrStop();
        else
            startStop_->setChecked(!started_); // the click toggled it; the state has not changed
    });
    connect(signInOut_, &QPushButton::clicked, this, [this] { signInOrOut(); });
    // An answer refused for want of the right is said on the bar once the control's write is
    // over; the control reports the failed write itself.
    services_.runtime().setRefusalObserver([bar = QPointer<OperatorBar>(this)](qph::access::Action action) {
        if (bar)
            QTimer::singleShot(0, bar, [bar, action] {
                if (const auto why = refusalText(bar->services_.runtime(), action))
                    bar->showNote(*why);
            });
    });
    // An answer whose confirmation failed after the press is said on the bar as well; the
    // observer is called on the channel's writer thread and reset before the bar goes.
    services_.runtime().setAnswerFailureObserver([this](const std::string &key, const std::string &reason) {
        QMetaObject::invokeMethod(
            this,
            [this, key = QString::fromStdString(key), reason = QString::fromStdString(reason)] {
                showNote(panelText(services_.runtime(), "@Panel.AnswerFailed", QStringLiteral("%1 failed: %2"))
                             .arg(key, reason));
            },
            Qt::QueuedConnection);
    });
}

OperatorBar::~OperatorBar()
{
    services_.runtime().setRefusalObserver({});
    services_.runtime().setAnswerFailureObserver({});
    // The panel ends (quit, its window closed, SIGTERM): whoever is signed in is signed out on record.
    services_.runtime().session().signOut("panel closed");
}

bool OperatorBar::allowed(qph::access::Action action)
{
    const auto why = refusalText(services_.runtime(), action);
    if (why)
        showNote(*why);
    return !why;
}

void OperatorBar::showNote(const QString &text)
{
    note_->setText(text);
    note_->setLayoutDirection(layoutDirection());
    note_->ensurePolished();
    const QRect bar = geometry();
    note_->setGeometry(bar.left(), bar.bottom() + 1, bar.width(), note_->heightForWidth(bar.width()));
    note_->raise();
    note_->show();
    noteTimer_->start(kNoteMs);
}

BarMark &OperatorBar::addMark(const QString &name)
{
    auto *mark = new BarMark(name, marks_);
    mark->hide();
    connect(mark, &BarMark::clicked, this, [this, mark] { showNote(mark->sentence()); });
    // Before the row's closing stretch, so that the marks stay together.
    auto *row = static_cast<QHBoxLayout *>(marks_->layout());
    row->insertWidget(row->count() - 1, mark);
    return *mark;
}

void OperatorBar::signInOrOut()
{
    auto &session = services_.runtime().session();
    if (session.signedIn()) {
        session.signOut("by hand");
        showOperator();
        return;
    }
    auto *dialog = new SignInDialog(services_.runtime(), signInGate_, font().pixelSize(), window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        idle_->restart();
        showOperator();
        // What PAM's modules said to a sign-in that went through ("the password expires in 3 days").
        if (!dialog->messages().isEmpty())
            showNote(dialog->messages().join(QLatin1Char('\n')));
    });
    dialog->open();
}

void OperatorBar::showOperator()
{
    const auto signedIn = services_.runtime().session().signedIn();
    if (signedIn)
        setShortText(*operator_, QString::fromStdString(signedIn->user), wordPixels_);
    operator_->setVisible(signedIn.has_value());
    setShortText(*signInOut_,
                 signedIn ? panelText(services_.runtime(), "@Panel.SignOut", QStringLiteral("Sign out"))
                          : panelText(services_.runtime(), "@Panel.SignIn", QStringLiteral("Sign in")),
                 wordPixels_);
}

void OperatorBar::fill(const std::vector<Machine> &machines, int screenWidth)
{
    auto &runtime = services_.runtime();
    const auto &pages = runtime.project().pages;
    // Only the pages laid out for a screen no wider than this one are offered.
    for (std::size_t index : offeredPages(runtime.project(), screenWidth))
        pages_->addItem(QString::fromStdString(pages[index].name), QVariant::fromValue<qulonglong>(index));
    // A project of one page needs no choice of page.
    pages_->setVisible(pages_->count() > 1);
    for (const auto &machine : machines)
        machines_->addItem(QString::fromStdString(machine.designation), machine.number);
    // Each language is named in itself, so that an operator finds their own in any language.
    for (const auto &language : runtime.languages()) {
        const auto name = runtime.texts().lookup("@Language.Name", language);
        languages_->addItem(QString::fromStdString(name.value_or(language)), QString::fromStdString(language));
    }
}

void OperatorBar::followLanguage()
{
    auto &runtime = services_.runtime();
    setLayoutDirection(runtime.rightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    const QString name = panelText(runtime, "@Project.Name", QString::fromStdString(runtime.project().name));
    name_->setText(name);
    name_->setToolTip(name);
    // The window's title names the project as the bar does.
    window()->setWindowTitle(QStringLiteral("qph-panel: %1").arg(name));
    const std::pair<QComboBox *, QString> choices[] = {
        {pages_, panelText(runtime, "@Panel.Page", QStringLiteral("Page"))},
        {machines_, panelText(runtime, "@Panel.Machine", QStringLiteral("Machine"))},
        {languages_, panelText(runtime, "@Panel.Language", QStringLiteral("Language"))},
    };
    for (const auto &[choice, what] : choices) {
        choice->setToolTip(what);
        choice->setAccessibleName(what);
    }
    languages_->setCurrentIndex(languages_->findData(QString::fromStdString(runtime.language())));
    setShortText(*stopped_, stoppedText(runtime), wordPixels_);
    setShortText(*startStop_, keyText(), wordPixels_);
    if (trailMark_) {
        const QString kept = panelText(runtime, "@Panel.TrailKeptByPanel",
                                       QStringLiteral("The audit trail is kept by the panel's own account, which could rewrite it"));
        trailMark_->set(panelText(runtime, "@Panel.TrailKeptByPanelMark", QStringLiteral("Own trail")),
                        BarMark::State::Attention, kept);
        trailMark_->setAccessibleName(kept);
        trailMark_->show();
    }
    showOperator();
    // A note in the previous language goes: the operator has just chosen another.
    note_->hide();
}

QString OperatorBar::keyText() const
{
    // The key says what pressing it does.
    return started_ ? panelText(services_.runtime(), "@Panel.Stop", QStringLiteral("Stop"))
                    : panelText(services_.runtime(), "@Panel.Start", QStringLiteral("Start"));
}

void OperatorBar::showPage(std::size_t index)
{
    pages_->setCurrentIndex(pages_->findData(QVariant::fromValue<qulonglong>(index)));
}

void OperatorBar::showMachine(std::optional<qph::Int16> machine)
{
    machine_ = machine;
    // A page without controls has no machine to choose.
    machines_->setEnabled(machine.has_value());
    machines_->setCurrentIndex(machine ? machines_->findData(*machine) : -1);
}

void OperatorBar::showStarted(bool started)
{
    if (started == started_)
        return;
    started_ = started;
    stopped_->setVisible(!started_);
    startStop_->setChecked(!started_);
    startStop_->setStyleSheet(started_ ? QString() : stoppedKeyLook(font().pixelSize()));
    setShortText(*startStop_, keyText(), wordPixels_);
}
