#include "ports/qt/kit_elements.h"

#include "automation/runtime_error.h"
#include "ports/qt/control_surface.h"
#include "ports/qt/hmi_services.h"
#include "ports/qt/qt_picture.h"

#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include <cmath>

namespace qph::qt {

namespace {

constexpr Int32 InvalidPropertyValue = 380;
constexpr Colour kWhite = 0xFFFFFF;

[[noreturn]] void raiseInvalidValue()
{
    raise(InvalidPropertyValue, "Invalid property value", std::string(kLibrarySource));
}

void setBackground(QWidget &widget, Colour colour)
{
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, toQColor(colour));
    widget.setPalette(palette);
    widget.setAutoFillBackground(true);
}

// A picture as element picture properties take it: a loaded picture or Nothing (an empty image).
QImage pictureImage(const Variant &value, ObjectRef *picture)
{
    ObjectRef object = toObject(value);
    *picture = object;
    if (!object)
        return {};
    if (auto loaded = std::dynamic_pointer_cast<QtPicture>(object))
        return loaded->image();
    if (auto other = std::dynamic_pointer_cast<Picture>(object)) {
        QImage image(QString::fromStdString(other->path()));
        if (!image.isNull())
            return image;
    }
    raise(err::InvalidPicture);
}

// The standard font of an element, read and changed late like any other object.
class FontObject final : public AutomationObject {
public:
    explicit FontObject(std::shared_ptr<KitElement> owner) : owner_(std::move(owner)) {}
    std::string className() const override { return "Font"; }
    Variant get(const Member &member) override { return fontAttribute(owner_->fontState(), member); }
    void set(const Member &member, const Variant &value) override
    {
        setFontAttribute(owner_->fontState(), member, value);
        owner_->fontChanged();
    }

private:
    std::shared_ptr<KitElement> owner_;
};

// VWSIndex: the text of a text identifier in the current language, always as plain text.
class LanguageText final : public KitElement {
public:
    LanguageText(const KitContext &context, const ElementSpec &spec, QLabel *label)
        : KitElement(context, spec, label), label_(label)
    {
        label_->setTextFormat(Qt::PlainText);
        label_->setTextInteractionFlags(Qt::NoTextInteraction);
        label_->setWordWrap(false);
        setBackground(*label_, backColor_);
        applyAlignment();
        QObject::connect(context.services, &HmiServices::languageChanged, &anchor_, [this] { showText(); });
    }
    std::string className() const override { return kitclass::LanguageText; }

protected:
    std::optional<Variant> getOwn(const Member &member) override
    {
        if (member.is("TextId", dispid::TextId))
            return Variant(textId_);
        if (member.is("BackColor", dispid::BackColor))
            return Variant(backColor_);
        if (member.is("LayoutTyp", dispid::LayoutTyp))
            return Variant(layoutTyp_);
        if (member.is("FontClass"))
            return Variant(fontClass_);
        if (member.is("Alignment"))
            return Variant(alignment_);
        return std::nullopt;
    }

    bool setOwn(const Member &member, const Variant &value) override
    {
        if (member.is("TextId", dispid::TextId)) {
            textId_ = toString(value);
            showText();
        } else if (member.is("BackColor", dispid::BackColor)) {
            backColor_ = toLong(value);
            setBackground(liveWidget(), backColor_);
        } else if (member.is("LayoutTyp", dispid::LayoutTyp)) {
            layoutTyp_ = toInteger(value);
        } else if (member.is("FontClass")) {
            const std::string name = toString(value);
            font_.font = context_.services->fontClass(QString::fromStdString(name), font_.font);
            fontClass_ = name;
            fontChanged();
        } else if (member.is("Alignment")) {
            const Int16 alignment = toInteger(value);
            if (alignment < 0 || alignment > 5)
                raiseInvalidValue();
            alignment_ = alignment;
            applyAlignment();
        } else {
            return false;
        }
        return true;
    }

private:
    void showText()
    {
        if (!label_)
            return;
        const QString id = QString::fromStdString(textId_);
        QString text;
        if (!id.startsWith(QLatin1Char('@')) || !context_.services->lookupText(id, &text))
            text = id;
        label_->setText(text);
    }

    // 0, 1, 2: left, right, centre; 3, 4, 5 the same for right-to-left texts, mirrored whatever
    // script the text is in.
    void applyAlignment()
    {
        const bool rightToLeft = alignment_ >= 3;
        const int form = alignment_ % 3;
        Qt::Alignment horizontal = Qt::AlignHCenter;
        if (form != 2)
            horizontal = (form == 0) != rightToLeft ? Qt::AlignLeft : Qt::AlignRight;
        label_->setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        label_->setAlignment(horizontal | Qt::AlignAbsolute | Qt::AlignVCenter);
    }

    QPointer<QLabel> label_;
    std::string textId_;
    Colour backColor_ = kWhite;
    Int16 layoutTyp_ = 0;
    std::string fontClass_;
    Int16 alignment_ = 0;
};

// VWSPicBox: a coloured box that holds other elements; LayoutTyp chooses its border.
class PictureBox final : public KitElement {
public:
    PictureBox(const KitContext &context, const ElementSpec &spec, QFrame *frame)
        : KitElement(context, spec, frame), frame_(frame)
    {
        setBackground(*frame_, backColor_);
        applyBorder();
    }
    std::string className() const override { return kitclass::PictureBox; }

protected:
    std::optional<Variant> getOwn(const Member &member) override
    {
        if (member.is("BackColor", dispid::StdBackColor))
            return Variant(backColor_);
        if (member.is("LayoutTyp", dispid::LayoutTyp))
            return Variant(layoutTyp_);
        return std::nullopt;
    }

    bool setOwn(const Member &member, const Variant &value) override
    {
        if (member.is("BackColor", dispid::StdBackColor)) {
            backColor_ = toLong(value);
            setBackground(liveWidget(), backColor_);
        } else if (member.is("LayoutTyp", dispid::LayoutTyp)) {
            layoutTyp_ = toInteger(value);
            applyBorder();
        } else {
            return false;
        }
        return true;
    }

private:
    // 1 a flat line, 2 a sunken edge, anything else none.
    void applyBorder()
    {
        if (!frame_)
            return;
        const int shape = layoutTyp_ == 1 ? QFrame::Box | QFrame::Plain
                          : layoutTyp_ == 2 ? QFrame::Panel | QFrame::Sunken
                                            : QFrame::NoFrame;
        frame_->setFrameStyle(shape);
        frame_->setLineWidth(1);
    }

    QPointer<QFrame> frame_;
    Colour backColor_ = kWhite;
    Int16 layoutTyp_ = 0;
};

// VWSKey: a key with a picture; each press of the operator raises one event.
class Key final : public KitElement {
public:
    Key(const KitContext &context, const ElementSpec &spec, QPushButton *button)
        : KitElement(context, spec, button), button_(button)
    {
        button_->setFocusPolicy(Qt::NoFocus);
        QObject::connect(button_, &QPushButton::clicked, &anchor_, [this] { raiseEvent({}); });
    }
    std::string className() const override { return kitclass::Key; }

protected:
    std::optional<Variant> getOwn(const Member &member) override
    {
        if (member.is("Picture", dispid::KeyPicture))
            return Variant(picture_);
        return std::nullopt;
    }

    bool setOwn(const Member &member, const Variant &value) override
    {
        if (!member.is("Picture", dispid::KeyPicture))
            return false;
        ObjectRef picture;
        const QImage image = pictureImage(value, &picture);
        auto &button = static_cast<QPushButton &>(liveWidget());
        button.setIcon(image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image)));
        button.setIconSize(image.size());
        picture_ = std::move(picture);
        return true;
    }

private:
    QPointer<QPushButton> button_;
    ObjectRef picture_;
};

// The scroll bar of the log: range 1..max, five rows a page. NeuePos follows the operator's
// scrolling only; positions the control sets raise nothing.
class ScrollBar final : public KitElement {
public:
    ScrollBar(const KitContext &context, const ElementSpec &spec, QScrollBar *bar)
        : KitElement(context, spec, bar), bar_(bar)
    {
        bar_->setRange(1, 100);
        bar_->setPageStep(5);
        bar_->setSingleStep(1);
        QObject::connect(bar_, &QScrollBar::valueChanged, &anchor_, [this](int position) {
            if (controlSets_)
                return;
            Variant args[] = {Variant(static_cast<Int16>(position)), Variant(Int16(0)), Variant(Int16(0))};
            raiseEvent(args);
        });
    }
    std::string className() const override { return kitclass::ScrollBar; }

protected:
    std::optional<Variant> getOwn(const Member &member) override
    {
        if (member.is("Value", dispid::ScrollPosition))
            return Variant(static_cast<Int16>(bar().value()));
        if (member.is("Max", dispid::ScrollMax))
            return Variant(max_);
        if (member.is("LayoutTyp", dispid::ScrollLayoutTyp))
            return Variant(layoutTyp_);
        return std::nullopt;
    }

    bool setOwn(const Member &member, const Variant &value) override
    {
        if (member.is("Value", dispid::ScrollPosition)) {
            const Int16 position = toInteger(value);
            ControlSets guard(controlSets_);
            bar().setValue(position);
        } else if (member.is("Max", dispid::ScrollMax)) {
            max_ = toInteger(value);
            ControlSets guard(controlSets_);
            // The minimum stays 1: a smaller maximum leaves a range of one position.
            bar().setMaximum(std::max<int>(max_, 1));
        } else if (member.is("LayoutTyp", dispid::ScrollLayoutTyp)) {
            layoutTyp_ = toInteger(value);
        } else if (member.is("Refresh", dispid::ScrollRefresh)) {
            toBoolean(value);
            bar().update();
        } else {
            return false;
        }
        return true;
    }

private:
    struct ControlSets {
        explicit ControlSets(bool &flag) : flag_(flag), old_(flag) { flag_ = true; }
        ~ControlSets() { flag_ = old_; }
        bool &flag_;
        bool old_;
    };
    QScrollBar &bar() { return static_cast<QScrollBar &>(liveWidget()); }

    QPointer<QScrollBar> bar_;
    bool controlSets_ = false;
    Int16 max_ = 100;
    Int16 layoutTyp_ = 0;
};

// The poll timer: created disabled, its tick raises the event.
class Timer final : public KitElement {
public:
    Timer(const KitContext &context, const ElementSpec &spec) : KitElement(context, spec, nullptr)
    {
        timer_.setInterval(spec.timerInterval > 0 ? spec.timerInterval : 0);
        QObject::connect(&timer_, &QTimer::timeout, &anchor_, [this] { raiseEvent({}); });
    }
    std::string className() const override { return kitclass::Timer; }

protected:
    std::optional<Variant> getOwn(const Member &member) override
    {
        if (member.is("Enabled"))
            return Variant::boolean(timer_.isActive() ? True : False);
        if (member.is("Interval"))
            return Variant(static_cast<Int32>(timer_.interval()));
        return std::nullopt;
    }

    bool setOwn(const Member &member, const Variant &value) override
    {
        if (member.is("Enabled")) {
            // An interval of 0 keeps the timer off, as the automation timer does.
            if (toBoolean(value) != False && timer_.interval() > 0)
                timer_.start();
            else
                timer_.stop();
        } else if (member.is("Interval")) {
            const Int32 interval = toLong(value);
            if (interval < 0)
                raiseInvalidValue();
            timer_.setInterval(interval);
            if (interval == 0)
                timer_.stop();
        } else {
            return false;
        }
        return true;
    }

private:
    QTimer timer_;
};

// An image: shows its picture at the picture's own size.
class Image final : public KitElement {
public:
    Image(const KitContext &context, const ElementSpec &spec, QLabel *label)
        : KitElement(context, spec, label), label_(label)
    {
        label_->setScaledContents(true);
    }
    std::string className() const override { return kitclass::Image; }

protected:
    std::optional<Variant> getOwn(const Member &member) override
    {
        if (member.is("Picture"))
            return Variant(picture_);
        return std::nullopt;
    }

    bool setOwn(const Member &member, const Variant &value) override
    {
        if (!member.is("Picture"))
            return false;
        ObjectRef picture;
        const QImage image = pictureImage(value, &picture);
        auto &label = static_cast<QLabel &>(liveWidget());
        label.setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
        picture_ = std::move(picture);
        // No picture leaves the size as it was.
        if (!image.isNull()) {
            Geometry g{toSingle(get("Left")), toSingle(get("Top")), image.width() * twipsPerPixelX(),
                       image.height() * twipsPerPixelY()};
            setGeometryTwips(g);
        }
        return true;
    }

private:
    QPointer<QLabel> label_;
    ObjectRef picture_;
};

// VWSLangSelect: looks texts up and tells the control when the language changes.
class LanguageSelector final : public KitElement {
public:
    LanguageSelector(const KitContext &context, const ElementSpec &spec) : KitElement(context, spec, nullptr)
    {
        QObject::connect(context.services, &HmiServices::languageChanged, &anchor_, [this] {
            Variant args[] = {Variant(Int32(0))};
            raiseEvent(args);
        });
    }
    std::string className() const override { return kitclass::LanguageSelector; }

    Variant call(const Member &member, std::span<Variant> args) override
    {
        if (!member.is("GetText", dispid::Lookup))
            return KitElement::call(member, args);
        if (args.size() != 1)
            raise(err::InvalidCall);
        QString text;
        if (!context_.services->lookupText(QString::fromStdString(toString(args[0])), &text))
            raise(err::InvalidCall, std::string(standardDescription(err::InvalidCall)), "VWSLanguage");
        return Variant(text.toStdString());
    }
};

} // namespace

KitElement::KitElement(const KitContext &context, const ElementSpec &spec, QWidget *widget)
    : context_(context), name_(spec.displayName()), event_(spec.event), geometry_(spec.geometry),
      visible_(spec.visible), widget_(widget)
{
    if (spec.kind == ElementKind::LanguageText || spec.kind == ElementKind::Key) {
        hasFont_ = true;
        font_.font = fontFromSpec(spec.font.name, spec.font.size, spec.font.weight, spec.font.bold);
        font_.charset = spec.font.charset;
    }
    if (!widget_)
        return;
    widget_->setObjectName(QString::fromStdString(name_));
    if (hasFont_)
        widget_->setFont(font_.font);
    if (spec.hasGeometry)
        applyGeometry();
    widget_->setVisible(visible_);
}

KitElement::~KitElement() { delete widget_.data(); }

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
    const int left = pixelOf(geometry_.left, tx);
    const int top = pixelOf(geometry_.top, ty);
    // Edges rather than sizes, so that elements placed edge to edge stay so.
    const int right = pixelOf(geometry_.left + geometry_.width, tx);
    const int bottom = pixelOf(geometry_.top + geometry_.height, ty);
    widget_->setGeometry(left, top, std::max(right - left, 0), std::max(bottom - top, 0));
}

void KitElement::setGeometryTwips(const Geometry &geometry)
{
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
    if (hasFont_ && member.is("Font", dispid::StdFont))
        return Variant(ObjectRef(std::make_shared<FontObject>(shared_from_this())));
    if (auto value = getOwn(member))
        return *value;
    return AutomationObject::get(member);
}

void KitElement::set(const Member &member, const Variant &value)
{
    auto place = [&](float Geometry::*field, bool isSize) {
        const float twips = toSingle(value);
        if (!std::isfinite(twips) || (isSize && twips < 0))
            raiseInvalidValue();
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
    if (context_.services)
        context_.services->fallbackReport(QString::fromStdString(name_ + ": " + what));
}

void KitElement::raiseEvent(std::span<Variant> args)
{
    if (!event_)
        return;
    // The handler may drop the last reference to this element; both stay alive until it returns.
    const auto self = weak_from_this().lock();
    const ElementEvent event = event_;
    try {
        event(args);
    } catch (const AutomationError &e) {
        reportToHost("event handler failed: " + std::to_string(e.number()) + " " + e.info().description);
    } catch (const std::exception &e) {
        reportToHost(std::string("event handler failed: ") + e.what());
    } catch (...) {
        reportToHost("event handler failed");
    }
}

std::shared_ptr<KitElement> createKitElement(const KitContext &context, const ElementSpec &spec, QWidget *container)
{
    switch (spec.kind) {
    case ElementKind::LanguageText: return std::make_shared<LanguageText>(context, spec, new QLabel(container));
    case ElementKind::PictureBox: return std::make_shared<PictureBox>(context, spec, new QFrame(container));
    case ElementKind::Key: return std::make_shared<Key>(context, spec, new QPushButton(container));
    case ElementKind::ScrollBar:
        return std::make_shared<ScrollBar>(context, spec, new QScrollBar(Qt::Vertical, container));
    case ElementKind::Image: return std::make_shared<Image>(context, spec, new QLabel(container));
    case ElementKind::Timer: return std::make_shared<Timer>(context, spec);
    case ElementKind::LanguageSelector: return std::make_shared<LanguageSelector>(context, spec);
    }
    raise(err::InvalidCall);
}

} // namespace qph::qt
