// Picture boxes (VWSPicBox), keys (VWSKey) and images: the elements that show colour and pictures.
#include "automation/runtime_error.h"
#include "ports/qt/control_surface.h"
#include "ports/qt/hmi_services.h"
#include "ports/qt/kit_errors.h"
#include "ports/qt/kit_kinds.h"

#include <QApplication>
#include <QFrame>
#include <QIconEngine>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>

namespace qph::qt {

namespace {

// VWSPicBox: a coloured box that holds other elements; LayoutTyp chooses its border.
class PictureBox final : public KitElement {
public:
    PictureBox(const KitContext &context, const ElementDesign &design, QFrame *frame)
        : KitElement(context, design, frame), frame_(frame)
    {
        // The member defaults are already set here, so a new box starts white and, with LayoutTyp
        // 0, without a border.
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
            // The conversion comes first: if it throws, the old colour stays both in the field and
            // on the frame.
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
        // QPointer turns null when Qt deletes the frame, as it does along with the parent; setOwn
        // then still keeps the number for getOwn but has nothing to draw.
        if (!frame_)
            return;
        // A LayoutTyp of 7 falls through to NoFrame, yet getOwn goes on returning 7.
        const int shape = layoutTyp_ == 1 ? QFrame::Box | QFrame::Plain
                          : layoutTyp_ == 2 ? QFrame::Panel | QFrame::Sunken
                                            : QFrame::NoFrame;
        frame_->setFrameStyle(shape);
        frame_->setLineWidth(1);
    }

    QPointer<QFrame> frame_;
    Colour backColor_ = kKitWhite;
    Int16 layoutTyp_ = 0;
};

// A key's picture as its icon. Qt's own pixmap icons put every rendering into the process-wide
// pixmap cache under the pixmap's key, and the control loads its pictures anew for each request:
// each key picture ever shown would stay there until the cache is full. This one keeps only its
// pixmap, so a replaced picture is gone with its icon.
class PictureIcon final : public QIconEngine {
public:
    explicit PictureIcon(QPixmap pixmap) : pixmap_(std::move(pixmap)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        const QSize own = pixmap_.size();
        const bool fits = own.width() <= size.width() && own.height() <= size.height();
        return fits ? own : own.scaled(size, Qt::KeepAspectRatio);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        const QSize fitted = actualSize(size, mode, state);
        const QPixmap shown =
            fitted == pixmap_.size() ? pixmap_ : pixmap_.scaled(fitted, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (mode == QIcon::Normal || mode == QIcon::Active)
            return shown;
        QStyleOption option;
        return QApplication::style()->generatedIconPixmap(mode, shown, &option);
    }
    QIconEngine *clone() const override { return new PictureIcon(pixmap_); }
    QString key() const override { return QStringLiteral("qph-picture"); }

private:
    QPixmap pixmap_;
};

// VWSKey: a key with a picture; each press of the operator raises one event.
class Key final : public KitElement {
public:
    Key(const KitContext &context, const ElementDesign &design, QPushButton *button)
        : KitElement(context, design, button), button_(button)
    {
        // Pressing the key leaves the keyboard focus with the widget that has it.
        button_->setFocusPolicy(Qt::NoFocus);
        // Qt sends clicked when the press is released over the button. With anchor_ as context
        // object the connection ends when anchor_ is destroyed, so the captured this is not used
        // afterwards.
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
        button.setIcon(image.isNull() ? QIcon() : QIcon(new PictureIcon(QPixmap::fromImage(image))));
        button.setIconSize(image.size());
        picture_ = std::move(picture);
        return true;
    }

private:
    QPointer<QPushButton> button_;
    ObjectRef picture_;
};

// An image: shows its picture at the picture's own size.
class Image final : public KitElement {
public:
    Image(const KitContext &context, const ElementDesign &design, QLabel *label)
        : KitElement(context, design, label), label_(label)
    {
        // At the picture's own size nothing is scaled; if the label later gets another size, the
        // picture is stretched to fill it.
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
            // Left and Top are read back so that the image keeps its corner and only its size
            // changes. Pixels become twips: at 15 twips per pixel a picture 100 pixels wide
            // becomes 1500 wide.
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

} // namespace

std::shared_ptr<KitElement> createPictureBox(const KitContext &context, const ElementDesign &design, QWidget *container)
{
    // The container becomes the Qt parent and deletes the frame with itself, even while the
    // element is still held.
    return std::make_shared<PictureBox>(context, design, new QFrame(container));
}

std::shared_ptr<KitElement> createKey(const KitContext &context, const ElementDesign &design, QWidget *container)
{
    return std::make_shared<Key>(context, design, new QPushButton(container));
}

std::shared_ptr<KitElement> createImage(const KitContext &context, const ElementDesign &design, QWidget *container)
{
    return std::make_shared<Image>(context, design, new QLabel(container));
}

} // namespace qph::qt
