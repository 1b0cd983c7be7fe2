// The HMI kit's elements on the recording platform.
#include "ports/trace/trace_elements.h"

#include "ports/trace/trace_values.h"

namespace qph::trace {

namespace {

// All three colour bytes are 255, so the order of the channels does not matter.
constexpr Colour kWhite = 16777215;

// The standard font attributes by dispatch id; other ids keep their number.
std::string fontAttributeKey(const Member &member)
{
    // A member addressed by name and one addressed by a standard id must end at the same entry,
    // the one the TraceFont constructor fills; hence the fixed words below.
    if (!member.byId())
        return propertyKey(member.name());
    switch (member.id()) {
    case dispid::FontName: return "name";
    case dispid::FontSize: return "size";
    case dispid::FontBold: return "bold";
    case dispid::FontWeight: return "weight";
    case dispid::FontCharset: return "charset";
    default: return std::to_string(member.id());
    }
}

std::string memberKey(const Member &member) { return propertyKey(member.text()); }

// A value that is no Boolean counts as False, as a switch that is not on.
bool isTrue(const Variant &value)
{
    // Only an AutomationError counts as False; other exceptions pass through to the caller.
    try {
        return toBoolean(value) != 0;
    } catch (const AutomationError &) {
        return false;
    }
}

// Decides which elements get a font object; for the others a read of Font is looked up among the
// plain properties.
bool hasFont(ElementKind kind) { return kind == ElementKind::LanguageText || kind == ElementKind::Key; }

} // namespace

TraceFont::TraceFont(Platform &platform, std::string owner, const FontDesign &font)
    : platform_(platform), owner_(std::move(owner))
{
    attributes_["name"] = Variant(font.name);
    attributes_["size"] = Variant(font.size);
    attributes_["bold"] = Variant::boolean(font.bold ? True : False);
    attributes_["weight"] = Variant(font.weight);
    attributes_["charset"] = Variant(font.charset);
}

// An attribute that is neither in the design nor set since reads as Empty rather than raising an
// error.
Variant TraceFont::get(const Member &member)
{
    return platform_.attempt("get Font " + owner_ + " " + member.text(), [&] {
        const auto it = attributes_.find(fontAttributeKey(member));
        return it == attributes_.end() ? Variant() : it->second;
    });
}

void TraceFont::set(const Member &member, const Variant &value)
{
    // The same text describes the attempt and is printed after it, so if an exception leaves the
    // attempt, this function prints no line for the write.
    const std::string line = "set Font " + owner_ + " " + member.text() + " " + formatValue(value);
    platform_.attempt(line, [&] { attributes_[fontAttributeKey(member)] = value; });
    platform_.print(line);
}

TraceElement::TraceElement(Platform &platform, const ElementDesign &design)
    : platform_(platform), design_(design), name_(design.displayName())
{
    if (design.hasGeometry) {
        props_["left"] = Variant(design.geometry.left);
        props_["top"] = Variant(design.geometry.top);
        props_["width"] = Variant(design.geometry.width);
        props_["height"] = Variant(design.geometry.height);
        props_["visible"] = Variant::boolean(design.visible ? True : False);
    }
    // Must follow the geometry above: the Image case replaces the design's width and height with
    // zero, which store() changes once a picture comes.
    switch (design.kind) {
    case ElementKind::LanguageText:
        // Stored under the dispatch id written as a number, unlike the alignment below, which is
        // stored under its name.
        props_[std::to_string(dispid::BackColor)] = Variant(kWhite);
        props_[std::to_string(dispid::TextId)] = Variant("");
        props_["alignment"] = Variant(Int16(0));
        break;
    case ElementKind::PictureBox:
        props_[std::to_string(dispid::StdBackColor)] = Variant(kWhite);
        props_["alignment"] = Variant(Int16(0));
        break;
    case ElementKind::Image:
        // An image takes its size from the picture loaded into it.
        props_["width"] = Variant(0.0f);
        props_["height"] = Variant(0.0f);
        break;
    case ElementKind::Timer:
        // A timer starts switched off whatever its interval; enabled() reads this entry.
        props_["enabled"] = Variant::boolean(False);
        props_["interval"] = Variant(design.timerInterval);
        break;
    default: break;
    }
    if (hasFont(design.kind))
        font_ = std::make_shared<TraceFont>(platform, name_, design.font);
}

std::string TraceElement::className() const
{
    switch (design_.kind) {
    case ElementKind::ScrollBar: return kitclass::ScrollBar;
    case ElementKind::PictureBox: return kitclass::PictureBox;
    case ElementKind::LanguageText: return kitclass::LanguageText;
    case ElementKind::Key: return kitclass::Key;
    case ElementKind::Timer: return kitclass::Timer;
    case ElementKind::Image: return kitclass::Image;
    case ElementKind::LanguageSelector: return kitclass::LanguageSelector;
    }
    // Reached only by a value outside the cases above. Without a default label, a compiler can
    // warn when a new kind has no case.
    return "";
}

Variant TraceElement::get(const Member &member)
{
    return platform_.attempt("get " + name_ + " " + member.text(), [&] {
        platform_.checkInjected(false, name_, member.text());
        // Hands out the element's own font object, so a change made through it is seen by the next
        // read.
        if (font_ && member.is("Font", dispid::StdFont))
            return Variant(ObjectRef(font_));
        const auto it = props_.find(memberKey(member));
        // A property nobody has set yet reads as Empty.
        return it == props_.end() ? Variant() : it->second;
    });
}

void TraceElement::set(const Member &member, const Variant &value)
{
    // Switching a timer is traced as "timer on" or "timer off", without the element's name. The
    // value itself is stored as given, and enabled() judges it again.
    const bool timerSwitch = design_.kind == ElementKind::Timer && member.is("Enabled");
    const std::string line = timerSwitch ? (isTrue(value) ? "timer on" : "timer off")
                                         : "set " + name_ + " " + member.text() + " " + formatValue(value);
    platform_.attempt(line, [&] {
        // Comes before the store, so that an exception raised here leaves the old value in place.
        // The flag is true for a write and false for a read.
        platform_.checkInjected(true, name_, member.text());
        store(memberKey(member), value);
    });
    platform_.print(line);
}

Variant TraceElement::call(const Member &member, std::span<Variant> args)
{
    // Only a language selector asked for its lookup with exactly one argument is answered here;
    // every other call goes to the base class.
    if (design_.kind != ElementKind::LanguageSelector || !member.is("", dispid::Lookup) || args.size() != 1)
        return AutomationObject::call(member, args);
    return Variant(lookup(args[0]));
}

std::string TraceElement::lookup(const Variant &id)
{
    // The conversion runs before the attempt, so an id that cannot be turned into text fails
    // without a lookup line.
    const std::string text = id.type() == VarType::String ? id.string() : toString(id);
    const std::string head = "lookup " + quote(text);
    std::string found = platform_.attempt(head, [&] {
        // Tested first, so the switch makes even an id that has a text fail.
        if (platform_.lookupFails)
            raise(err::InvalidCall, std::string(standardDescription(err::InvalidCall)), "VWSLanguage");
        const auto language = platform_.texts.find(platform_.language);
        if (language != platform_.texts.end()) {
            const auto entry = language->second.find(text);
            if (entry != language->second.end())
                return entry->second;
        }
        // An unknown language and an id missing from a known language end in the same error; there
        // is no fallback to another language.
        raise(err::InvalidCall, std::string(standardDescription(err::InvalidCall)), "VWSLanguage");
    });
    platform_.print(head + " -> " + quote(found));
    return found;
}

// Sets a property without an attempt, an injected check or a printed line. It still goes through
// store(), so a picture given here sizes an image too.
void TraceElement::init(const std::string &prop, const Variant &value) { store(propertyKey(prop), value); }

void TraceElement::store(const std::string &key, const Variant &value)
{
    props_[key] = value;
    // An image takes the size of a picture put into it; no picture leaves the size as it was.
    if (design_.kind == ElementKind::Image && key == "picture" && value.type() == VarType::Object) {
        // The cast gives null for an empty reference as well as for an object that is no picture,
        // and the size then stays.
        if (const auto *picture = dynamic_cast<const Picture *>(value.object().get())) {
            props_["width"] = Variant(picture->width());
            props_["height"] = Variant(picture->height());
        }
    }
}

bool TraceElement::enabled() const
{
    // An element without this entry counts as not enabled, as does one whose value is no Boolean.
    const auto it = props_.find("enabled");
    return it != props_.end() && isTrue(it->second);
}

bool TraceElement::raiseEvent(std::span<Variant> args)
{
    // False means that the design has no handler; true means that it ran and returned. The handler
    // gets the caller's own arguments, so changes it makes to them are seen by the caller.
    if (!design_.event)
        return false;
    design_.event(args);
    return true;
}

} // namespace qph::trace
