#include "control_cover.h"

ControlCover::ControlCover(QWidget *control, const QString &name) : QWidget(control)
{
    setObjectName(name);
    hide();
}

QWidget *ControlCover::find(QWidget *control, const QString &name)
{
    return control->findChild<QWidget *>(name, Qt::FindDirectChildrenOnly);
}

void ControlCover::setText(const QString &text)
{
    if (text.isEmpty()) {
        text_.clear();
        hide();
        return;
    }
    // The control keeps its size on a page, but its elements may have been made after the cover.
    setGeometry(parentWidget()->rect());
    raise();
    if (text != text_) {
        text_ = text;
        update();
    }
    show();
}
