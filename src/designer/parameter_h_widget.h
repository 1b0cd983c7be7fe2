#pragma once

#include <QImage>
#include <QWidget>

namespace qph::designer {

// ParameterH as a page designer places it: the control drawn as the operator sees it on a screen
// of the design width (800, 1024 or 1280 pixels), with sample texts, both answer keys and five
// log rows, and the two write-only properties stored on the form for the runtime. It polls
// nothing, reads no variable of the plant and loads no picture.
//
// Its size is the engineer's: a new design width resizes a widget that has the control's size
// at the old one; a widget sized by hand, or by the form it is loaded from, keeps its size. (A
// form's geometry comes before its design width, so a form that gives a control exactly the
// 1280-pixel size and a smaller design width opens at the smaller size.)
//
// A form compiled with uic makes one of these where the form has the control; link
// QuenloParameterHandling::DesignerWidget. A page opened by qph::designer::Page gets a live
// control in its place instead.
class ParameterHWidget : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int Maschine READ maschine WRITE setMaschine)
    Q_PROPERTY(bool Start READ start WRITE setStart)
    Q_PROPERTY(int designWidth READ designWidth WRITE setDesignWidth)
public:
    explicit ParameterHWidget(QWidget *parent = nullptr);
    ~ParameterHWidget() override;

    // What the form gives the control when its page opens; shown in Designer's property editor,
    // not read back from the control, which has no readable properties.
    int maschine() const { return maschine_; }
    void setMaschine(int value);
    bool start() const { return start_; }
    void setStart(bool value);

    // The screen width the form is laid out for; a width that is none of the three is refused
    // with a warning and the width stays.
    int designWidth() const { return designWidth_; }
    void setDesignWidth(int width);

    // The control's size at the design width.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage drawing_; // the control at the design width, on its sample machine
    int maschine_ = 0;
    bool start_ = false;
    int designWidth_;
};

} // namespace qph::designer
