#pragma once

#include <QuenloParameterHandling/control_host.h>
#include <QuenloParameterHandling/version.h>

#include <QWidget>

#include <memory>

QUENLO_PARAMETER_HANDLING_BEGIN_NAMESPACE

class Runtime;

// ParameterH's place on a form designed in Qt Designer and compiled with uic: the class the
// library's Designer plugin drops, with the properties the form stores for the control.
//
// Until it is attached it draws the control as the operator will see it on a screen of the
// design width (800, 1024 or 1280 pixels), on a sample machine, and polls nothing. attach()
// puts a live control on `runtime` in its place, following the form's Maschine and Start.
//
//     Ui::MachinePage form;
//     form.setupUi(&page);
//     form.press->attach(runtime);
//
// Its size is the engineer's: a new design width resizes a widget that has the control's size
// at the old one; a widget sized by hand, or by the form it is loaded from, keeps its size.
class FormControl : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int Maschine READ maschine WRITE setMaschine)
    Q_PROPERTY(bool Start READ start WRITE setStart)
    Q_PROPERTY(int designWidth READ designWidth WRITE setDesignWidth)
public:
    explicit FormControl(QWidget *parent = nullptr);
    ~FormControl() override;

    // What the form gives the control (uic sets them by the properties' names); once attached,
    // the live control follows them too.
    int maschine() const;
    void setMaschine(int machine);
    bool start() const;
    void setStart(bool start);

    // The screen width the form is laid out for; a width that is none of the three is refused
    // with a warning and the width stays.
    int designWidth() const;
    void setDesignWidth(int width);

    // The control's size at the design width.
    QSize sizeHint() const override;

    // Replaces the drawing with a live control on `runtime`, which outlives this widget; the
    // control sizes itself for the screen, as the drawing showed it. A second call replaces the
    // first one's control.
    void attach(Runtime &runtime, ControlHost::ReportObserver reports = {});
    // The live control, or null before attach().
    ControlHost *host() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Private;
    std::unique_ptr<Private> const d;
};

QUENLO_PARAMETER_HANDLING_END_NAMESPACE
