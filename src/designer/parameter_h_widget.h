#pragma once

#include <QWidget>

#include <memory>

namespace qph::designer {

// ParameterH as a page designer places it: the control at its design size on the design screen,
// with its frame and its empty bands, and the two write-only properties stored on the form for
// the runtime. It polls nothing, reads no variable and loads no picture.
//
// A form compiled with uic makes one of these where the form has the control; link
// QuenloParameterHandling::DesignerWidget. A page opened by qph::designer::Page gets a live
// control in its place instead.
class ParameterHWidget : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int Maschine READ maschine WRITE setMaschine)
    Q_PROPERTY(bool Start READ start WRITE setStart)
public:
    explicit ParameterHWidget(QWidget *parent = nullptr);
    ~ParameterHWidget() override;

    // What the form gives the control when its page opens; shown in Designer's property editor,
    // not read back from the control, which has no readable properties.
    int maschine() const { return maschine_; }
    void setMaschine(int value);
    bool start() const { return start_; }
    void setStart(bool value);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    class Design;
    std::unique_ptr<Design> design_;
    int maschine_ = 0;
    bool start_ = false;
};

} // namespace qph::designer
