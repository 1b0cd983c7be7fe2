#include "designer/parameter_h_widget.h"

#include "automation/runtime_error.h"
#include "control/parameter_h.h"
#include "ports/qt/control_surface.h"
#include "server/identity.h"
#include "server/server.h"

#include <QFrame>

#include <algorithm>
#include <array>
#include <map>
#include <string>

namespace qph::designer {

namespace {

// An element the design does not show: it takes every property and call and does nothing, so
// the timer never ticks and the texts stay empty.
class InertElement final : public AutomationObject {
public:
    std::string className() const override { return "DesignElement"; }
    Variant get(const Member &) override { return {}; }
    void set(const Member &, const Variant &) override {}
    Variant call(const Member &, std::span<Variant>) override { return {}; }
};

class NoFiles final : public FileAccess {
public:
    bool exists(const std::string &) override { return false; }
    FileStamp stamp(const std::string &) override { raise(err::FileNotFound); }
    std::unique_ptr<TextFile> open(const std::string &) override { raise(err::FileNotFound); }
};

} // namespace

// The control on a site of the designer: its surface is the Qt port's, its picture boxes are
// empty bands, and every outside object is refused.
class DesignSite : public Site {
public:
    explicit DesignSite(QWidget *owner) : surface_(new qt::ControlSurface(owner)) {}

    ObjectRef createElement(const ElementDesign &design) override
    {
        if (design.kind == ElementKind::PictureBox && design.hasGeometry) {
            const auto container = bands_.find(design.container);
            QWidget *parent = container != bands_.end() ? container->second : static_cast<QWidget *>(surface_);
            auto *band = new QFrame(parent);
            band->setObjectName(QString::fromStdString(design.displayName()));
            band->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            const QPoint topLeft = surface_->toPixels(design.geometry.left, design.geometry.top);
            const QPoint size = surface_->toPixels(design.geometry.width, design.geometry.height);
            band->setGeometry(QRect(topLeft, QSize(size.x(), size.y())));
            band->setVisible(design.visible);
            bands_[design.name] = band;
        }
        return std::make_shared<InertElement>();
    }
    Surface &surface() override { return *surface_; }
    void messageBox(const std::string &, const std::string &) override {}
    void pumpEvents() override {}
    FileAccess &files() override { return files_; }
    ObjectRef loadPicture(const std::string &) override { raise(err::InvalidPicture); }
    ScreenMetrics screen() override { return surface_->metrics(); }
    std::string moduleFileName() override { return std::string(server::kTypeLibrary.name) + ".so"; }
    std::shared_ptr<VariableAccess> createVariableAccess() override { raise(err::CantCreateObject); }
    std::shared_ptr<PathResolver> createPathResolver() override { raise(err::CantCreateObject); }
    ObjectRef createErrorReporter() override { return nullptr; }
    // A designer has nobody to report to; what the control could not do shows as it is drawn.
    void fallbackReport(const std::string &) override {}

    qt::ControlSurface *surface_;
    std::map<std::string, QFrame *> bands_;
    NoFiles files_;
    std::shared_ptr<qph::ParameterH> control;
};

class ParameterHWidget::Design final : public DesignSite {
    using DesignSite::DesignSite;
};

ParameterHWidget::ParameterHWidget(QWidget *parent) : QWidget(parent), design_(std::make_unique<Design>(this))
{
    setObjectName(QStringLiteral("parameterH"));
    design_->control = server::createControl(*design_);
    if (auto &control = design_->control) {
        // The design screen is 1280 pixels wide, where the control draws its double frame; the
        // frame hugs the surface's outer pixels as the control's own call after Start does.
        control->LayoutTyp = 2;
        qt::ControlSurface &surface = *design_->surface_;
        try {
            const Int16 bottom = toInteger(Variant(surface.height() - surface.metrics().twipsPerPixelY));
            std::array<Variant, 4> corners{Variant(Int16(0)), Variant(Int16(0)), Variant(surface.width()),
                                           Variant(bottom)};
            control->call(Member(dispid::Rahmen), corners);
        } catch (...) {
            // A surface too tall for the frame's 16-bit bottom edge shows without it.
        }
    }
    setFixedSize(design_->surface_->sizeHint());
}

ParameterHWidget::~ParameterHWidget()
{
    // The control goes before the surface and the bands it was created on.
    design_->control.reset();
}

void ParameterHWidget::setMaschine(int value)
{
    maschine_ = std::clamp(value, -32768, 32767);
}

void ParameterHWidget::setStart(bool value) { start_ = value; }

QSize ParameterHWidget::sizeHint() const { return design_->surface_->sizeHint(); }
QSize ParameterHWidget::minimumSizeHint() const { return sizeHint(); }

} // namespace qph::designer
