#include "designer/parameter_h_widget.h"

#include "protocol/design.h"
#include "designer/design_site.h"
#include "layout/mglobal_layout.h"

#include <QPainter>

#include <algorithm>

namespace qph::designer {

namespace {

bool isWidthClass(int width) { return width >= 0 && width <= 32767 && heightOfWidthClass(Int16(width)) != 0; }

// The control's drawing at a design width. The control lays itself out once, for the width it
// starts at, so every width is a control of its own; it ends once it has drawn.
QImage drawingAt(int designWidth) { return DesignSite(designWidth).drawing(); }

} // namespace

ParameterHWidget::ParameterHWidget(QWidget *parent)
    : QWidget(parent), drawing_(drawingAt(protocol::DesignAufloesung)), designWidth_(protocol::DesignAufloesung)
{
    setObjectName(QStringLiteral("parameterH"));
    resize(sizeHint());
}

ParameterHWidget::~ParameterHWidget() = default;

void ParameterHWidget::setMaschine(int value)
{
    maschine_ = std::clamp(value, -32768, 32767);
}

void ParameterHWidget::setStart(bool value) { start_ = value; }

void ParameterHWidget::setDesignWidth(int width)
{
    if (width == designWidth_)
        return;
    if (!isWidthClass(width)) {
        qWarning("ParameterH: %d is no design width (800, 1024 or 1280); it stays %d", width, designWidth_);
        return;
    }
    const bool followsDesign = size() == sizeHint();
    drawing_ = drawingAt(width);
    designWidth_ = width;
    updateGeometry();
    if (followsDesign)
        resize(sizeHint());
    update();
}

QSize ParameterHWidget::sizeHint() const { return drawing_.size(); }

// Outside the control's size the form shows through; a smaller widget cuts the control off as
// the page will.
void ParameterHWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawImage(0, 0, drawing_);
}

} // namespace qph::designer
