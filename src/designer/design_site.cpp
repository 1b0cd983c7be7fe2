// The control on a site of the page designer, started once on the sample machine.
#include "designer/design_site.h"

#include "automation/runtime_error.h"
#include "control/parameter_h.h"
#include "designer/sample_machine.h"
#include "ports/qt/control_surface.h"
#include "ports/qt/kit_elements.h"
#include "ports/qt/qt_picture.h"
#include "server/identity.h"
#include "server/server.h"

#include <utility>

namespace qph::designer {

namespace {

// While it lives, the thread's module state is the design's own.
class OwnModuleState {
public:
    explicit OwnModuleState(ModuleState &own) : own_(own) { std::swap(ModuleState::current(), own_); }
    ~OwnModuleState() { std::swap(ModuleState::current(), own_); }
    OwnModuleState(const OwnModuleState &) = delete;
    OwnModuleState &operator=(const OwnModuleState &) = delete;

private:
    ModuleState &own_;
};

} // namespace

DesignSite::DesignSite(int designWidth)
    : sample_(std::make_unique<SampleMachine>(designWidth)), surface_(new qt::ControlSurface),
      elements_(std::make_unique<qt::KitElements>())
{
    surface_->setAttribute(Qt::WA_DontShowOnScreen);
    const OwnModuleState own(moduleState_);
    control_ = server::createControl(*this);
    if (!control_)
        return;
    // Start draws the control as the operator first sees it; stopping it at once leaves that
    // picture and arms no timer.
    control_->set(Member(dispid::Maschine), Variant(SampleMachine::kMachine));
    control_->set(Member(dispid::Start), Variant::boolean(True));
    control_->set(Member(dispid::Start), Variant::boolean(False));
}

DesignSite::~DesignSite()
{
    {
        const OwnModuleState own(moduleState_);
        if (control_)
            control_->UserControl_Terminate();
        control_.reset();
    }
    delete surface_.data();
}

QImage DesignSite::drawing() const
{
    if (!surface_)
        return {};
    QImage image(surface_->size(), QImage::Format_RGB32);
    surface_->render(&image);
    return image;
}

QWidget *DesignSite::elementWidget(const std::string &displayName) const { return elements_->widget(displayName); }

ObjectRef DesignSite::createElement(const ElementDesign &design)
{
    // The element raises nothing: in a designer no key answers and no timer ticks.
    ElementDesign inert = design;
    inert.event = {};
    return elements_->create(qt::KitContext{sample_.get(), surface_}, inert);
}

Surface &DesignSite::surface()
{
    if (!surface_)
        raise(err::ObjectNotSet);
    return *surface_;
}

// A designer has no operator to show a message to or events to pass meanwhile.
void DesignSite::messageBox(const std::string &text, const std::string &) { fallbackReport(text); }
void DesignSite::pumpEvents() {}

FileAccess &DesignSite::files() { return sample_->files(); }

ObjectRef DesignSite::loadPicture(const std::string &path)
{
    const auto picture = SampleMachine::pictureOf(path);
    QWidget *room = picture ? elementWidget(picture->shownIn) : nullptr;
    if (!room)
        raise(err::InvalidPicture);
    const QImage image = SampleMachine::draw(picture->caption, room->size());
    const ScreenMetrics m = screen();
    return std::make_shared<qt::QtPicture>(path, image, image.width() * m.twipsPerPixelX,
                                           image.height() * m.twipsPerPixelY);
}

ScreenMetrics DesignSite::screen() { return surface_ ? surface_->metrics() : ScreenMetrics{}; }

std::string DesignSite::moduleFileName() { return std::string(server::kTypeLibrary.name) + ".so"; }

std::shared_ptr<VariableAccess> DesignSite::createVariableAccess() { return sample_->createVariableAccess(); }
std::shared_ptr<PathResolver> DesignSite::createPathResolver() { return sample_->createPathResolver(); }
ObjectRef DesignSite::createErrorReporter() { return sample_->createErrorReporter(); }
void DesignSite::fallbackReport(const std::string &line) { sample_->fallbackReport(QString::fromStdString(line)); }

} // namespace qph::designer
