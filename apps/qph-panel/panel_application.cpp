/*
 * Each delivery raises depth_ until it returns, even by an exception.
 */
#include "panel_application.h"

#include <QScopedValueRollback>

bool PanelApplication::notify(QObject *receiver, QEvent *event)
{
    const QScopedValueRollback<int> depth(depth_, depth_ + 1);
    return QApplication::notify(receiver, event);
}
