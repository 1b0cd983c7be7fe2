/*
 * Creates elements inside the surface or a container made earlier and finds them again by display
 * name, holding them weakly so that whoever keeps the shared pointer decides how long each lives.
 */
#include "ports/qt/kit_elements.h"

#include "automation/runtime_error.h"
#include "ports/qt/control_surface.h"

namespace qph::qt {

std::shared_ptr<KitElement> KitElements::create(const KitContext &context, const ElementDesign &design)
{
    if (!context.surface)
        raise(err::ObjectNotSet);
    QWidget *container = context.surface;
    if (!design.container.empty()) {
        container = widget(design.container);
        if (!container)
            raise(err::InvalidCall);
    }
    auto element = createKitElement(context, design, container);
    elements_[design.displayName()] = element;
    return element;
}

KitElement *KitElements::element(const std::string &displayName) const
{
    const auto it = elements_.find(displayName);
    // An expired entry gives null like an unknown name, and the raw pointer is valid only while
    // the element has another owner.
    return it == elements_.end() ? nullptr : it->second.lock().get();
}

QWidget *KitElements::widget(const std::string &displayName) const
{
    const KitElement *found = element(displayName);
    return found ? found->widget() : nullptr;
}

} // namespace qph::qt
