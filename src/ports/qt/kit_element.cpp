// What every element of the kit has: geometry in twips, visibility, a font, guarded events.
#include "automation/runtime_error.h"
#include "ports/qt/control_surface.h"
#include "ports/qt/hmi_services.h"
#include "ports/qt/kit_errors.h"
#include "ports/qt/kit_kinds.h"
#include "ports/qt/qt_picture.h"

#include <cmath>

namespace qph::qt {

namespace {

// The standard font of an element, read and changed late like any other object. The element
// holds it, so every read of "Font" gives the same object; it outlives its element only as a
// reference to nothing.
class FontObject final : public AutomationObject {
public:
    // Made by KitElement::get on the first read of "Font", never in the element's constructor:
    // weak_from_this() is empty until a shared_ptr owns the element.
    explicit FontObject(std::weak_ptr<KitElement> owner) : owner_(std::move(owner)) {}
    std::string className() const override { return "Font"; }
    Variant get(const Member &member) override { return fontAttribute(owner().fontState(), member); }
    void set(const Member &member, const Variant &value) override
    {
        KitElement &element = owner();
        // The element's stored state changes first and fontChanged() then carries it to the
        // widget; if the conversion raises, the widget is not touched.
        setFontAttribute(element.fontState(), member, value);
        element.fontChanged();
    }

private:
    KitElement &owner() const
    {
        const auto element = owner_.lock();
        if (!element)
            raise(err::ObjectNotSet);
        return *element;
    }
    // Weak because the element owns this object through fontObject_; a shared_ptr back would form
    // a cycle and neither would ever be freed.
    std::weak_ptr<KitElement> owner_;
};

} // namespace

void setBackground(QWidget &widget, Colour colour)
{
    // Starts from the widget's present palette, so the roles other than Window keep their colours.
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, toQColor(colour));
    widget.setPalette(palette);
    // A child widget does not paint its Window colour by itself; without this the palette change
    // would not show.
    widget.setAutoFillBackground(true);
}

QImage pictureImage(const Variant &value, ObjectRef *picture)
{
    // The object is handed out before it is checked, so `picture` may be filled even when this
    // raises. Key and Image therefore pass a local and keep it only after success.
    ObjectRef object = toObject(value);
    *picture = object;
    if (!object)
        return {};
    // Must come before the test for Picture: QtPicture derives from it and would otherwise be read
    // from disk again, although it already carries its image.
    if (auto loaded = std::dynamic_pointer_cast<QtPicture>(object))
        return loaded->image();
    if (auto other = std::dynamic_pointer_cast<Picture>(object)) {
        // A picture of another class offers only its path here, so the file is read anew; one that
        // cannot be read ends in the error below.
        QImage image(QString::fromStdString(other->path()));
        if (!image.isNull())
            return image;
    }
    raise(err::InvalidPicture);
}

KitElement::KitElement(const KitContext &context, const ElementDesign &design, QWidget *widget)
    : context_(context), name_(design.displayName()), event_(design.event), geometry_(design.geometry),
      visible_(design.visible), widget_(widget)
{
    // For the other kinds hasFont_ stays false, and get() passes "Font" on to getOwn and the base
    // class.
    if (design.kind == ElementKind::LanguageText || design.kind == ElementKind::Key) {
        hasFont_ = true;
        font_.font = fontFromDesign(design.font.name, design.font.size, design.font.weight, design.font.bold);
        font_.charset = design.font.charset;
    }
    if (!widget_)
        return;
    widget_->setObjectName(QString::fromStdString(name_));
    if (hasFont_)
        widget_->setFont(font_.font);
    if (design.hasGeometry)
        applyGeometry();
    // Set explicitly because Qt keeps a child hidden when it is added to a parent that is already
    // on screen.
    widget_->setVisible(visible_);
}

// The container may have destroyed the widget first; the QPointer is then null and the delete does
// nothing.
KitElement::~KitElement() { delete widget_.data(); }

// The surface is a QPointer, so the fallback of 15 also serves once the surface has been
// destroyed.
float KitElement::twipsPerPixelX() const { return context_.surface ? context_.surface->metrics().twipsPerPixelX : 15; }
float KitElement::twipsPerPixelY() const { return context_.surface ? context_.surface->metrics().twipsPerPixelY : 15; }

QWidget &KitElement::liveWidget()
{
    if (!widget_)
        raise(err::ObjectNotSet);
    return *widget_;
}

void KitElement::applyGeometry()
{
    if (!widget_)
        return;
    const float tx = twipsPerPixelX();
    const float ty = twipsPerPixelY();
    // For example, an element at 100 twips with width 100 and its neighbour at 200 both take
    // pixelOf(200) for the shared edge, so rounding can open no gap between them.
    const int left = pixelOf(geometry_.left, tx);
    const int top = pixelOf(geometry_.top, ty);
    // Edges rather than sizes, so that elements placed edge to edge stay so.
    const int right = pixelOf(geometry_.left + geometry_.width, tx);
    const int bottom = pixelOf(geometry_.top + geometry_.height, ty);
    // The design's sizes are not checked as those in set() are; a negative one becomes 0 here.
    widget_->setGeometry(left, top, std::max(right - left, 0), std::max(bottom - top, 0));
}

void KitElement::setGeometryTwips(const Geometry &geometry)
{
    // Twips are stored unrounded and even without a widget, so a reader gets back exactly what was
    // set, not the nearest pixel.
    geometry_ = geometry;
    applyGeometry();
}

void KitElement::fontChanged()
{
    if (widget_)
        widget_->setFont(font_.font);
}

Variant KitElement::get(const Member &member)
{
    // Geometry and visibility are answered from the stored values, so they can still be read after
    // the widget is gone.
    if (member.is("Left"))
        return Variant(geometry_.left);
    if (member.is("Top"))
        return Variant(geometry_.top);
    if (member.is("Width"))
        return Variant(geometry_.width);
    if (member.is("Height"))
        return Variant(geometry_.height);
    if (member.is("Visible"))
        return Variant::boolean(visible_ ? True : False);
    if (hasFont_ && member.is("Font", dispid::StdFont)) {
        if (!fontObject_)
            fontObject_ = std::make_shared<FontObject>(weak_from_this());
        return Variant(fontObject_);
    }
    // The kind's own members come after the common ones, so getOwn cannot replace "Left" or
    // "Visible".
    if (auto value = getOwn(member))
        return *value;
    return AutomationObject::get(member);
}

void KitElement::set(const Member &member, const Variant &value)
{
    // Converts and checks before anything changes, so a refused value leaves the geometry as it
    // was. NaN needs isfinite, since NaN < 0 is false. Positions may be negative, sizes may not:
    // -15 is accepted for "Left" and raises 380 for "Width".
    auto place = [&](float Geometry::*field, bool isSize) {
        const float twips = toSingle(value);
        if (!std::isfinite(twips) || (isSize && twips < 0))
            raiseInvalidPropertyValue();
        // Works on a copy, so the other three values stay and all four are applied together.
        Geometry g = geometry_;
        g.*field = twips;
        setGeometryTwips(g);
    };
    if (member.is("Left")) {
        place(&Geometry::left, false);
    } else if (member.is("Top")) {
        place(&Geometry::top, false);
    } else if (member.is("Width")) {
        place(&Geometry::width, true);
    } else if (member.is("Height")) {
        place(&Geometry::height, true);
    } else if (member.is("Visible")) {
        visible_ = toBoolean(value) != False;
        if (widget_)
            widget_->setVisible(visible_);
    } else if (!setOwn(member, value)) {
        AutomationObject::set(member, value);
    }
}

std::optional<Variant> KitElement::getOwn(const Member &) { return std::nullopt; }
bool KitElement::setOwn(const Member &, const Variant &) { return false; }

void KitElement::reportToHost(const std::string &what)
{
    // Without services the report is dropped silently.
    if (context_.services)
        context_.services->fallbackReport(QString::fromStdString(name_ + ": " + what));
}

void KitElement::guarded(const char *what, const std::function<void()> &work) noexcept
{
    // The inner try reports what work throws; the outer one catches a failure of the reporting
    // itself, which would otherwise end the program because the function is noexcept.
    try {
        try {
            work();
        } catch (const AutomationError &e) {
            reportToHost(std::string(what) + " failed: " + std::to_string(e.number()) + " " + e.info().description);
        } catch (const std::exception &e) {
            reportToHost(std::string(what) + " failed: " + e.what());
        } catch (...) {
            // Of unknown kind, still reported: a Qt slot must not let it through.
            reportToHost(std::string(what) + " failed");
        }
    } catch (...) {
        // Not even the report got out; Qt must still not see an exception.
    }
}

void KitElement::raiseEvent(std::span<Variant> args)
{
    if (!event_)
        return;
    // The handler may drop the last reference to this element; both stay alive until it returns.
    const auto self = weak_from_this().lock();
    // The lock gives null when no shared_ptr owns the element, where shared_from_this() would
    // throw outside guarded().
    const ElementEvent event = event_;
    guarded("event handler", [&] { event(args); });
}

std::shared_ptr<KitElement> createKitElement(const KitContext &context, const ElementDesign &design, QWidget *container)
{
    switch (design.kind) {
    case ElementKind::LanguageText: return createLanguageText(context, design, container);
    case ElementKind::PictureBox: return createPictureBox(context, design, container);
    case ElementKind::Key: return createKey(context, design, container);
    case ElementKind::ScrollBar: return createScrollBar(context, design, container);
    case ElementKind::Image: return createImage(context, design, container);
    case ElementKind::Timer: return createTimer(context, design);
    case ElementKind::LanguageSelector: return createLanguageSelector(context, design);
    }
    // Reached only by a value that is none of the kinds above; the switch has no default, so a
    // compiler can warn when a new kind is left out.
    raise(err::InvalidCall);
}

} // namespace qph::qt
