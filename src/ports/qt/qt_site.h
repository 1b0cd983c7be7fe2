#pragma once

#include "platform/site.h"
#include "ports/qt/hmi_services.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace qph {
class ParameterH; // the control's class, private to the library
}

namespace qph::qt {

class ControlSurface;
class KitElements;

// Hosts one ParameterH on a widget: the control's surface with its child elements as Qt widgets,
// and the platform services through the HMI runtime. Everything runs on the GUI thread.
//
// The control's code comes with this library (QuenloParameterHandling::QtPort): the site makes
// the control in the program's own process and never loads the registered server library, whose
// controls reach their hosts only by their automation interface.
//
//     qph::runtime::RuntimeServices services(runtime);      // or an HmiServices of your own
//     qph::qt::QtSite site(services, page);                 // the control, on `page`
//     site.widget()->show();
//     site.control().set(qph::Member("Maschine"), qph::Variant(qph::Int16(1)));
//     site.control().set(qph::Member("Start"), qph::Variant::boolean(qph::True));
class QtSite final : public Site {
public:
    // Makes the control on its site. Hosts built with the control's own headers pass their
    // class factory here, so that it counts the controls it serves; left empty, or when the
    // factory makes none, the site makes the control itself.
    using ControlFactory = std::function<std::shared_ptr<ParameterH>(Site &site)>;

    explicit QtSite(HmiServices &services, QWidget *parent = nullptr, const ControlFactory &factory = {});
    // Terminates the control, then removes its widgets.
    ~QtSite() override;
    QtSite(const QtSite &) = delete;
    QtSite &operator=(const QtSite &) = delete;

    // The control's surface, to be placed on a page.
    QWidget *widget() const;
    // The control by its automation interface: Maschine and Start by name or dispatch id, Rahmen
    // as a call. What fails inside them is reported, never thrown; a member the control does not
    // have (438), or Rahmen without its four arguments (5), fails with AutomationError.
    AutomationObject &control();
    // An element by its name in the design layout ("LogText(1)", "Antwort1"), or nullptr.
    AutomationObject *element(const std::string &displayName) const;
    QWidget *elementWidget(const std::string &displayName) const;

    // Site
    ObjectRef createElement(const ElementDesign &design) override;
    Surface &surface() override;
    void messageBox(const std::string &text, const std::string &title) override;
    void pumpEvents() override;
    FileAccess &files() override;
    ObjectRef loadPicture(const std::string &path) override;
    ScreenMetrics screen() override;
    std::string moduleFileName() override;
    HostContext &hostContext() override;
    std::shared_ptr<VariableAccess> createVariableAccess() override;
    std::shared_ptr<PathResolver> createPathResolver() override;
    ObjectRef createErrorReporter() override;
    void fallbackReport(const std::string &line) override;

private:
    void letTheLogRowsScroll();
    // The order and state texts on the screen, and the machine whose values they are.
    ShownTexts::Shown shownTexts() const;

    HmiServices &services_;
    QPointer<ControlSurface> surface_;
    std::unique_ptr<KitElements> elements_;
    std::shared_ptr<ParameterH> control_;
    ShownTexts::Handle shown_;
};

} // namespace qph::qt
