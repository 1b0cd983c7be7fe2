/*
 * Offers the ParameterH control to Qt Designer as a collection of one entry, which answers
 * Designer's questions about name, group, header, help texts and icon and creates the widget. The
 * class name in name() and in domXml() comes from the same constant, since Designer needs the two
 * to agree.
 */
#include "designer/parameter_h_plugin.h"

#include "protocol/design.h"
#include "designer/parameter_h_widget.h"
#include "designer/widget_class.h"
#include "server/identity.h"

#include <QPainter>
#include <QPixmap>

QuenloParameterHandlingWidgets::QuenloParameterHandlingWidgets(QObject *parent) : QObject(parent)
{
    widgets_.append(new ParameterHDesignerWidget(this));
}

// Designer takes the widget for this entry only when the name is the widget's class name.
QString ParameterHDesignerWidget::name() const { return QLatin1String(qph::designer::kWidgetClass); }
QString ParameterHDesignerWidget::group() const { return QStringLiteral("HMI"); }
// The header as installed, below the package's include folder: what uic writes into a form.
QString ParameterHDesignerWidget::includeFile() const
{
    return QStringLiteral("QuenloParameterHandling/form_control.h");
}

QString ParameterHDesignerWidget::toolTip() const
{
    return QStringLiteral("Parameter handling of one machine (%1)").arg(QLatin1String(qph::server::kProgId));
}

QString ParameterHDesignerWidget::whatsThis() const
{
    return QStringLiteral("Follows the parameter-handling handshake of the machine set in Maschine (1 to 5) "
                          "while Start is on: unit, order and state, the operator's OK and Repeat keys, "
                          "and the error log. Drawn here on a sample machine as it shows on a screen "
                          "designWidth pixels wide (800, 1024 or 1280).");
}

// The toolbox picture: the control itself, drawn small.
QIcon ParameterHDesignerWidget::icon() const
{
    // The constructor draws the control on a sample machine and takes that drawing's size, so each
    // call starts and stops a whole control. Scaling keeps the proportions: 800 x 600 would become
    // 64 x 48.
    qph::designer::ParameterHWidget control;
    QPixmap design(control.size());
    control.render(&design);
    return QIcon(design.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

QWidget *ParameterHDesignerWidget::createWidget(QWidget *parent) { return new qph::designer::ParameterHWidget(parent); }

QString ParameterHDesignerWidget::domXml() const
{
    using namespace qph::protocol;
    // The design size is in twips and the form wants whole pixels, so the integer division drops a
    // remainder. The arg calls fill the lowest number first, which makes their order width,
    // height, class, although %3 stands first in the text.
    const int width = static_cast<int>(DesignWidth) / DesignTwipsPerPixel;
    const int height = static_cast<int>(DesignHeight) / DesignTwipsPerPixel;
    return QStringLiteral("<ui language=\"c++\" displayname=\"ParameterH\">\n"
                          " <widget class=\"%3\" name=\"parameterH\">\n"
                          "  <property name=\"geometry\"><rect><x>0</x><y>0</y>"
                          "<width>%1</width><height>%2</height></rect></property>\n"
                          " </widget>\n"
                          "</ui>\n")
        .arg(width)
        .arg(height)
        .arg(QLatin1String(qph::designer::kWidgetClass));
}
