#pragma once

#include "automation/automation_object.h"
#include "platform/element_design.h"
#include "ports/qt/font_attributes.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

class QLabel;
class QPushButton;
class QScrollBar;
class QTimer;

namespace qph::qt {

class ControlSurface;
class HmiServices;

// What an element needs from the site that created it.
struct KitContext {
    HmiServices *services = nullptr;
    QPointer<ControlSurface> surface; // for the screen's twips per pixel
};

// One element of the kit: an automation object in front of its widget. Every element has "Left",
// "Top", "Width", "Height" (twips, relative to its container) and "Visible"; language texts and
// keys have a font; what an element does not have fails with 438.
class KitElement : public AutomationObject, public std::enable_shared_from_this<KitElement> {
public:
    KitElement(const KitContext &context, const ElementDesign &design, QWidget *widget);
    ~KitElement() override;
    KitElement(const KitElement &) = delete;
    KitElement &operator=(const KitElement &) = delete;

    Variant get(const Member &member) override;
    void set(const Member &member, const Variant &value) override;

    const std::string &displayName() const { return name_; }
    QWidget *widget() const { return widget_; }

    // The element's font, for its font object.
    FontState &fontState() { return font_; }
    virtual void fontChanged();

protected:
    // The members of the element's own kind; nullopt / false when it has none of that name.
    virtual std::optional<Variant> getOwn(const Member &member);
    virtual bool setOwn(const Member &member, const Variant &value);

    // Raises the element's event; nothing that the handler throws gets past this.
    void raiseEvent(std::span<Variant> args);
    // Runs work from a Qt signal: a failure goes to the runtime's fallback sink, never into Qt.
    void guarded(const char *what, const std::function<void()> &work) noexcept;
    void reportToHost(const std::string &what);
    // The widget, or 91 when its container has already destroyed it.
    QWidget &liveWidget();
    void setGeometryTwips(const Geometry &geometry);
    float twipsPerPixelX() const;
    float twipsPerPixelY() const;

    KitContext context_;
    bool hasFont_ = false;
    FontState font_;
    QObject anchor_; // context of the element's connections: they end with the element

private:
    void applyGeometry();

    ObjectRef fontObject_;
    std::string name_;
    ElementEvent event_;
    Geometry geometry_;
    bool visible_ = true;
    QPointer<QWidget> widget_;
};

// Creates the element of the design's kind inside `container` (nullptr for the kinds without a
// widget: the timer and the language selector).
std::shared_ptr<KitElement> createKitElement(const KitContext &context, const ElementDesign &design, QWidget *container);

} // namespace qph::qt
