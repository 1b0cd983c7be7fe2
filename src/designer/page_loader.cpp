/*
 * Turns a checked form into a page with live controls. Page::load lets FormLoader build the
 * widgets with a ControlSlot in place of each ParameterH, then gives each slot a QtSite and copies
 * the slot's Maschine and Start into a Page::Control. Those two values reach the control only in
 * Page::open, so load comes first and open after it. The page owns the form, the sites and the
 * held files, and takes them down in an order that matters.
 */
#include "designer/page_loader.h"

#include "control/parameter_h.h"
#include "designer/widget_class.h"
#include "ports/qt/qt_site.h"

#include <QBuffer>
#include <QFile>
#include <QPointer>
#include <QStringList>
#include <QUiLoader>
#include <QWidget>

#include <algorithm>

namespace qph::designer {

namespace {

// The place of one ParameterH on the loaded form: it takes the form's geometry and its
// Maschine and Start, and later carries the control's surface. The form's designWidth is the
// designer's and stays a dynamic property: the live control takes the size of its screen.
class ControlSlot final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int Maschine READ maschine WRITE setMaschine)
    Q_PROPERTY(bool Start READ start WRITE setStart)
public:
    using QWidget::QWidget;
    int maschine() const { return maschine_.value_or(0); }
    // Clamped before the narrowing, so 40000 becomes 32767 and does not wrap to a negative number.
    void setMaschine(int value) { maschine_ = Int16(std::clamp(value, -32768, 32767)); }
    bool start() const { return start_.value_or(False) != False; }
    void setStart(bool value) { start_ = value ? True : False; }

    // Empty until the loader sets the property, so a form that sets 0 can be told from one that
    // sets nothing.
    std::optional<Int16> maschine_;
    std::optional<Bool16> start_;
};

// What of a control's place on the form its container cuts off, by edge; empty when none.
QString clipping(const QWidget &slot)
{
    const QWidget *container = slot.parentWidget();
    if (!container)
        return {};
    const QRect place = slot.geometry();
    const QRect room = container->rect();
    QStringList edges;
    // Both rectangles are in the container's coordinates, and a positive difference is the part
    // cut off. A control at x 700, 200 wide, in a container 800 wide ends at 899 against 799: 100
    // px beyond the right edge. Its left difference is -700 and is not reported.
    const std::pair<int, const char *> beyond[] = {{room.left() - place.left(), "left"},
                                                   {room.top() - place.top(), "top"},
                                                   {place.right() - room.right(), "right"},
                                                   {place.bottom() - room.bottom(), "bottom"}};
    for (const auto &[pixels, edge] : beyond)
        if (pixels > 0)
            edges << QStringLiteral("%1 px beyond its %2 edge").arg(pixels).arg(QLatin1String(edge));
    if (edges.isEmpty())
        return {};
    const QString containerName =
        container->objectName().isEmpty() ? QLatin1String(container->metaObject()->className()) : container->objectName();
    return QStringLiteral("control \"%1\" (%2 x %3 at %4, %5) is clipped by its container \"%6\" (%7 x %8): %9")
        .arg(slot.objectName())
        .arg(place.width())
        .arg(place.height())
        .arg(place.x())
        .arg(place.y())
        .arg(containerName)
        .arg(room.width())
        .arg(room.height())
        .arg(edges.join(QLatin1String(", ")));
}

class FormLoader final : public QUiLoader {
public:
    FormLoader()
    {
        // A page holds Qt's own widgets and ParameterH, which the loader makes itself; no
        // Designer plugin is loaded into the runtime.
        clearPluginPaths();
    }
    // The loader sets the properties after this returns, so a slot's Maschine and Start may be
    // read only once load is done.
    QWidget *createWidget(const QString &className, QWidget *parent, const QString &name) override
    {
        if (!isControlClass(className))
            return QUiLoader::createWidget(className, parent, name);
        auto *slot = new ControlSlot(parent);
        slot->setObjectName(name);
        places.push_back(slot);
        return slot;
    }
    std::vector<QPointer<ControlSlot>> places;
};

} // namespace

std::unique_ptr<Page> Page::load(QIODevice &form, qt::HmiServices &services, QWidget *parent, QString *error,
                                 const qt::QtSite::ControlFactory &factory, const FormSource &source)
{
    HeldFormFiles files;
    QString refused;
    const std::optional<QByteArray> checked = checkForm(form.readAll(), source, files, refused);
    if (!checked) {
        if (error)
            *error = refused;
        return nullptr;
    }
    QBuffer checkedForm;
    checkedForm.setData(*checked);
    checkedForm.open(QIODevice::ReadOnly);
    FormLoader loader;
    QWidget *widget = loader.load(&checkedForm, parent);
    if (!widget) {
        if (error)
            *error = loader.errorString();
        return nullptr;
    }
    // From here the page owns the form, so the early return below deletes it too. The held files
    // move in because the local `files` would close their descriptors on return, while widgets may
    // still read by those names.
    std::unique_ptr<Page> page(new Page);
    page->widget_ = widget;
    page->files_ = std::move(files);
    if (loader.places.size() > kMostControls) {
        if (error)
            *error = QStringLiteral("the form holds %1 ParameterH controls, over the limit of %2")
                         .arg(loader.places.size())
                         .arg(kMostControls);
        return nullptr;
    }
    for (const QPointer<ControlSlot> &slot : loader.places) {
        if (!slot)
            continue;
        Control control{slot->objectName(), slot->maschine_, slot->start_,
                        std::make_unique<qt::QtSite>(services, slot.data(), factory)};
        control.site->widget()->show();
        page->controls_.push_back(std::move(control));
        if (const QString clipped = clipping(*slot); !clipped.isEmpty())
            page->problems_ << clipped;
    }
    return page;
}

std::unique_ptr<Page> Page::load(const QString &path, qt::HmiServices &services, QWidget *parent, QString *error,
                                 const qt::QtSite::ControlFactory &factory)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return nullptr;
    }
    // No FormSource is passed, so a form opened by path is refused when it names a file outside
    // the compiled-in resources.
    return load(file, services, parent, error, factory);
}

Page::~Page()
{
    // The controls terminate before the form that holds their surfaces goes.
    controls_.clear();
    // The held files are a member and close after this body, once the widgets that may read them
    // are gone.
    delete widget_;
}

Page::Control *Page::control(const QString &name)
{
    // The first match wins when names repeat. The pointer leads into the vector and holds only
    // until the vector changes.
    const auto it = std::find_if(controls_.begin(), controls_.end(), [&](const Control &c) { return c.name == name; });
    return it == controls_.end() ? nullptr : &*it;
}

void Page::open()
{
    for (Control &control : controls_) {
        AutomationObject &parameterH = control.site->control();
        // A value the form leaves unset is not passed on; a Maschine of 0 that the form does set
        // is.
        if (control.machine)
            parameterH.set(Member(dispid::Maschine), Variant(*control.machine));
        if (control.start)
            parameterH.set(Member(dispid::Start), Variant::boolean(*control.start));
    }
}

} // namespace qph::designer

#include "page_loader.moc"
