#include "ports/qt/qt_site.h"

#include "automation/runtime_error.h"
#include "control/parameter_h.h"
#include "ports/qt/control_surface.h"
#include "ports/qt/drag_scrolling.h"
#include "ports/qt/kit_elements.h"
#include "ports/qt/qt_picture.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QMessageBox>
#include <QScrollBar>

#include <dlfcn.h>
#include <link.h>

namespace qph::qt {

namespace {

constexpr const char *kLibraryName = "QuenloParameterHandling";

// The log of the control's design layout: its box, the rows in it, the bar that scrolls them.
constexpr const char *kLogBox = "LogPic";
constexpr const char *kFirstLogRow = "LogText(1)";
constexpr const char *kLogScrollBar = "LogScrollBar";
// The texts of the machine's order and state.
constexpr const char *kOrderText = "Auftrag";
constexpr const char *kStateText = "Status";

// Runs a notification of the container; the control never throws, and nothing may cross Qt.
template <typename Notify>
void notifyControl(HmiServices &services, const char *what, Notify &&notify)
{
    try {
        notify();
    } catch (...) {
        try {
            services.fallbackReport(QStringLiteral("ParameterH: %1 failed").arg(QLatin1String(what)));
        } catch (...) {
            // Nowhere left to report to.
        }
    }
}

// A modal box waits for an operator who sees it. Without a screen, or on a platform that draws
// for nobody (offscreen, minimal), nobody does: the box would hang its host for good.
// QPH_MSGBOX_AUTOCLOSE decides when set: "0" always shows the box, anything else never does.
bool anOperatorSeesTheBox()
{
    if (qEnvironmentVariableIsSet("QPH_MSGBOX_AUTOCLOSE"))
        return qgetenv("QPH_MSGBOX_AUTOCLOSE") == "0";
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal") &&
           QGuiApplication::primaryScreen() != nullptr;
}

} // namespace

QtSite::QtSite(HmiServices &services, QWidget *parent, const ControlFactory &factory)
    : services_(services), surface_(new ControlSurface(parent)), elements_(std::make_unique<KitElements>())
{
    if (factory)
        control_ = factory(*this);
    if (!control_) {
        // A page without its control would be a blank screen: the control is linked in, so make it here.
        if (factory)
            services_.fallbackReport(QStringLiteral("ParameterH: the class factory made no control; created in-process"));
        control_ = std::make_shared<ParameterH>(*this);
    }
    surface_->onContainerResize = [this] {
        notifyControl(services_, "UserControl_Resize", [this] { control_->UserControl_Resize(); });
    };
    surface_->onShow = [this] {
        notifyControl(services_, "UserControl_Show", [this] { control_->UserControl_Show(); });
    };
    shown_ = ShownTexts::add(services_.shownTexts(), [this] { return shownTexts(); });
}

QtSite::~QtSite()
{
    shown_ = {};
    if (surface_) {
        surface_->onContainerResize = nullptr;
        surface_->onShow = nullptr;
    }
    notifyControl(services_, "UserControl_Terminate", [this] { control_->UserControl_Terminate(); });
    control_.reset();
    delete surface_.data();
}

QWidget *QtSite::widget() const { return surface_; }

ShownTexts::Shown QtSite::shownTexts() const
{
    ShownTexts::Shown shown;
    // The texts on the screen are those of the machine the last poll cycle read, whatever
    // Maschine has been set to since.
    const ParameterHState &state = control_->state();
    if (state.BitsZSMachine < 1 || state.BitsZSMachine > static_cast<Int16>(state.MaschinenBez.size()))
        return shown;
    shown.designation = state.MaschinenBez[static_cast<std::size_t>(state.BitsZSMachine - 1)];
    const auto onScreen = [this](const char *element) {
        const auto *label = qobject_cast<const QLabel *>(elementWidget(element));
        return label && !label->isHidden() ? label->text().toStdString() : std::string();
    };
    shown.order = onScreen(kOrderText);
    shown.state = onScreen(kStateText);
    shown.language = services_.currentLanguage().toStdString();
    return shown;
}

AutomationObject &QtSite::control() { return *control_; }

AutomationObject *QtSite::element(const std::string &displayName) const { return elements_->element(displayName); }

QWidget *QtSite::elementWidget(const std::string &displayName) const { return elements_->widget(displayName); }

ObjectRef QtSite::createElement(const ElementDesign &design)
{
    ObjectRef element = elements_->create(KitContext{&services_, surface_}, design);
    if (design.displayName() == kFirstLogRow)
        letTheLogRowsScroll();
    return element;
}

void QtSite::letTheLogRowsScroll()
{
    // The rows are a narrow bar's width from the operator's finger; a drag over them moves the
    // log's own scroll bar, so the control hears of it as of any move of the bar.
    QWidget *box = elementWidget(kLogBox);
    auto *bar = qobject_cast<QScrollBar *>(elementWidget(kLogScrollBar));
    QPointer<QWidget> row = elementWidget(kFirstLogRow);
    if (box && bar && row)
        scrollByDragging(*box, *bar, [row] { return row ? row->height() : 0; });
}

Surface &QtSite::surface()
{
    if (!surface_)
        raise(err::ObjectNotSet);
    return *surface_;
}

void QtSite::messageBox(const std::string &text, const std::string &title)
{
    const QString message = QString::fromStdString(text);
    const QString caption = QString::fromStdString(title);
    if (!anOperatorSeesTheBox()) {
        services_.fallbackReport(QStringLiteral("%1: %2").arg(caption, message));
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, caption, message, QMessageBox::Ok, surface_ ? surface_->window() : nullptr);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void QtSite::pumpEvents() { QCoreApplication::processEvents(); }

FileAccess &QtSite::files() { return services_.files(); }

ObjectRef QtSite::loadPicture(const std::string &path)
{
    const QString name = QString::fromStdString(path);
    QBuffer bytes;
    bytes.setData(services_.readPicture(name).value_or(QByteArray()));
    bytes.open(QIODevice::ReadOnly);
    // Told by its bytes, as a file by name is; the name's suffix for a format the bytes do not tell.
    QImage image = QImageReader(&bytes).read();
    if (image.isNull() && bytes.seek(0))
        image = QImageReader(&bytes, QFileInfo(name).suffix().toLatin1()).read();
    if (image.isNull())
        raise(err::InvalidPicture);
    const ScreenMetrics m = screen();
    return std::make_shared<QtPicture>(path, image, image.width() * m.twipsPerPixelX, image.height() * m.twipsPerPixelY);
}

ScreenMetrics QtSite::screen() { return surface_ ? surface_->metrics() : ScreenMetrics{}; }

std::string QtSite::moduleFileName()
{
    // The object that holds the control's code. Linked into the program itself there is no
    // library file, and the control goes by the library's name: the loader names the program
    // only by argv[0], which says nothing about where it lies, so the program is told by its
    // place at the head of the loader's list, never by its name.
    Dl_info info{};
    link_map *object = nullptr;
    if (dladdr1(reinterpret_cast<void *>(&ModuleState::current), &info, reinterpret_cast<void **>(&object),
                RTLD_DL_LINKMAP) == 0 ||
        !object || object->l_prev == nullptr || !info.dli_fname || !*info.dli_fname)
        return kLibraryName;
    return info.dli_fname;
}

HostContext &QtSite::hostContext() { return services_.hostContext(); }

std::shared_ptr<VariableAccess> QtSite::createVariableAccess() { return services_.createVariableAccess(); }
std::shared_ptr<PathResolver> QtSite::createPathResolver() { return services_.createPathResolver(); }
ObjectRef QtSite::createErrorReporter() { return services_.createErrorReporter(); }

void QtSite::fallbackReport(const std::string &line) { services_.fallbackReport(QString::fromStdString(line)); }

} // namespace qph::qt
