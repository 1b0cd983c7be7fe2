#pragma once

#include "platform/element_design.h"
#include "ports/qt/kit_element.h"

#include <map>
#include <memory>
#include <string>

class QWidget;

namespace qph::qt {

// The elements a site has created, by their names in the design layout ("LogText(1)"): each new
// element goes into the surface or into the element its design names as container.
class KitElements {
public:
    // 91 without a surface, 5 when the container has not been created.
    std::shared_ptr<KitElement> create(const KitContext &context, const ElementDesign &design);
    KitElement *element(const std::string &displayName) const;
    QWidget *widget(const std::string &displayName) const;

private:
    std::map<std::string, std::weak_ptr<KitElement>> elements_;
};

} // namespace qph::qt
