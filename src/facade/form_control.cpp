#include <QuenloParameterHandling/form_control.h>

#include "designer/design_site.h"
#include "layout/mglobal_layout.h"
#include "protocol/design.h"

#include <QPainter>

#include <algorithm>

QUENLO_PARAMETER_HANDLING_BEGIN_NAMESPACE

namespace {

bool isWidthClass(int width)
{
    return width >= 0 && width <= 32767 && qph::heightOfWidthClass(qph::Int16(width)) != 0;
}

// The control lays itself out once, for the width it starts at, so every width is a control of
// its own; it ends once it has drawn.
QImage drawingAt(int designWidth) { return qph::designer::DesignSite(designWidth).drawing(); }

} // namespace

struct FormControl::Private {
    QImage drawing; // the control at the design width, on its sample machine
    int machine = 0;
    bool start = false;
    int designWidth = qph::protocol::DesignAufloesung;
    std::unique_ptr<ControlHost> host;
};

FormControl::FormControl(QWidget *parent) : QWidget(parent), d(std::make_unique<Private>())
{
    d->drawing = drawingAt(d->designWidth);
    setObjectName(QStringLiteral("parameterH"));
    resize(sizeHint());
}

// The live control goes first: it terminates while its surface, a child of this widget, is
// still there.
FormControl::~FormControl() { d->host.reset(); }

int FormControl::maschine() const { return d->machine; }

void FormControl::setMaschine(int machine)
{
    d->machine = std::clamp(machine, -32768, 32767);
    if (d->host)
        d->host->setMachine(d->machine);
}

bool FormControl::start() const { return d->start; }

void FormControl::setStart(bool start)
{
    d->start = start;
    if (!d->host)
        return;
    if (start)
        d->host->start();
    else
        d->host->stop();
}

int FormControl::designWidth() const { return d->designWidth; }

void FormControl::setDesignWidth(int width)
{
    if (width == d->designWidth)
        return;
    if (!isWidthClass(width)) {
        qWarning("ParameterH: %d is no design width (800, 1024 or 1280); it stays %d", width, d->designWidth);
        return;
    }
    const bool followsDesign = size() == sizeHint();
    d->drawing = drawingAt(width);
    d->designWidth = width;
    updateGeometry();
    if (followsDesign)
        resize(sizeHint());
    update();
}

QSize FormControl::sizeHint() const { return d->drawing.size(); }

void FormControl::attach(Runtime &runtime, ControlHost::ReportObserver reports)
{
    d->host.reset();
    d->host = std::make_unique<ControlHost>(runtime, this, std::move(reports));
    d->host->widget()->move(0, 0);
    d->host->widget()->show();
    d->host->setMachine(d->machine);
    if (d->start)
        d->host->start();
    update();
}

ControlHost *FormControl::host() const { return d->host.get(); }

// Outside the control's size the form shows through; a smaller widget cuts the control off as
// the page will. A live control draws itself.
void FormControl::paintEvent(QPaintEvent *)
{
    if (d->host)
        return;
    QPainter painter(this);
    painter.drawImage(0, 0, d->drawing);
}

QUENLO_PARAMETER_HANDLING_END_NAMESPACE
