// Language texts (VWSIndex) and the language selector (VWSLangSelect).
#include "automation/runtime_error.h"
#include "ports/qt/control_surface.h"
#include "ports/qt/hmi_services.h"
#include "ports/qt/ink_fitting_label.h"
#include "ports/qt/kit_errors.h"
#include "ports/qt/kit_kinds.h"

namespace qph::qt {

namespace {

// VWSIndex: the text of a text identifier in the current language, always as plain text.
class LanguageText final : public KitElement {
public:
    LanguageText(const KitContext &context, const ElementDesign &design, InkFittingLabel *label)
        : KitElement(context, design, label), label_(label)
    {
        // QLabel would otherwise guess the format and render a text that looks like HTML as rich
        // text.
        label_->setTextFormat(Qt::PlainText);
        label_->setTextInteractionFlags(Qt::NoTextInteraction);
        label_->setWordWrap(false);
        setBackground(*label_, backColor_);
        applyAlignment();
        // The stored identifier is looked up again at each language change, so the control need
        // not set TextId anew. The connection ends with anchor_, and with it the use of this.
        QObject::connect(context.services, &HmiServices::languageChanged, &anchor_,
                         [this] { guarded("showing the text", [this] { showText(); }); });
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
            // The name is stored only once the services have answered, so a throw there leaves
            // both the old font and the old FontClass.
            font_.font = context_.services->fontClass(QString::fromStdString(name), font_.font);
            fontClass_ = name;
            fontChanged();
        } else if (member.is("Alignment")) {
            const Int16 alignment = toInteger(value);
            // Checked before it is stored: 6 or -1 raises 380 and keeps the old alignment, and
            // applyAlignment, which splits the number by 3, meets only 0 to 5.
            if (alignment < 0 || alignment > 5)
                raiseInvalidPropertyValue();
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
        // The element can outlive its label, and a language change still reaches it then.
        if (!label_)
            return;
        const QString id = QString::fromStdString(textId_);
        QString text;
        // Only an identifier that starts with @ is looked up; one the lookup does not know is
        // shown as it stands, and so is a text such as Ready. An empty TextId clears the label.
        if (!id.startsWith(QLatin1Char('@')) || !context_.services->lookupText(id, &text))
            text = id;
        label_->showText(text);
    }

    // 0, 1, 2: left, right, centre; 3, 4, 5 the same for right-to-left texts, mirrored whatever
    // script the text is in.
    void applyAlignment()
    {
        const bool rightToLeft = alignment_ >= 3;
        const int form = alignment_ % 3;
        Qt::Alignment horizontal = Qt::AlignHCenter;
        // The comparison swaps the sides for the right-to-left forms: 1 gives false against false,
        // so right; 3 gives true against true, so right too; 4 gives false against true, so left.
        if (form != 2)
            horizontal = (form == 0) != rightToLeft ? Qt::AlignLeft : Qt::AlignRight;
        label_->setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        // Without AlignAbsolute Qt would swap left and right itself in a right-to-left layout and
        // turn 3, already placed right above, back to the left.
        label_->setAlignment(horizontal | Qt::AlignAbsolute | Qt::AlignVCenter);
    }

    QPointer<InkFittingLabel> label_;
    std::string textId_;
    Colour backColor_ = kKitWhite;
    Int16 layoutTyp_ = 0;
    std::string fontClass_;
    Int16 alignment_ = 0;
};

// VWSLangSelect: looks texts up and tells the control when the language changes.
class LanguageSelector final : public KitElement {
public:
    LanguageSelector(const KitContext &context, const ElementDesign &design) : KitElement(context, design, nullptr)
    {
        // Qt runs the slots in the order they were connected, so language texts created after the
        // selector still show the old language while this event is handled.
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
        // Unlike a language text, this passes the identifier on without asking for an @, and an
        // unknown one fails instead of coming back as the text.
        if (!context_.services->lookupText(QString::fromStdString(toString(args[0])), &text))
            raise(err::InvalidCall, std::string(standardDescription(err::InvalidCall)), "VWSLanguage");
        return Variant(text.toStdString());
    }
};

} // namespace

std::shared_ptr<KitElement> createLanguageText(const KitContext &context, const ElementDesign &design, QWidget *container)
{
    return std::make_shared<LanguageText>(context, design, new InkFittingLabel(container));
}

std::shared_ptr<KitElement> createLanguageSelector(const KitContext &context, const ElementDesign &design)
{
    return std::make_shared<LanguageSelector>(context, design);
}

} // namespace qph::qt
