#pragma once

#include <QWidget>

#include <memory>

// ParameterH as a page designer places it: the control at its design size on the design screen,
// with its frame and its empty bands, and the two write-only properties stored on the form for
// the runtime. It polls nothing, reads no variable and loads no picture.
//
// The class is named as the control is named in the pages' .ui files, so that Designer, QUiLoader
// and the panel's page loader all agree on "ParameterH".
class ParameterH : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int Maschine READ maschine WRITE setMaschine)
    Q_PROPERTY(bool Start READ start WRITE setStart)
public:
    explicit ParameterH(QWidget *parent = nullptr);
    ~ParameterH() override;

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
