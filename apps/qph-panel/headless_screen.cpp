/*
 * Describes one screen in a temporary JSON file and points the platform variable at it.
 */
#include "headless_screen.h"

#include "page_fit.h"

#include <QByteArray>
#include <QtGlobal>

HeadlessScreen::HeadlessScreen(bool headless)
{
    // Options of the user's own are left as they are.
    if (!headless || qgetenv("QT_QPA_PLATFORM") != "offscreen" || !configuration_.open())
        return;
    const QSize screen = screenOf(1280);
    configuration_.write(QStringLiteral("{\"screens\": [{\"name\": \"panel\", \"x\": 0, \"y\": 0, \"width\": %1, "
                                        "\"height\": %2, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}\n")
                             .arg(screen.width())
                             .arg(screen.height())
                             .toUtf8());
    // Qt opens the file by its name, so text still in this object's buffer would be missing there;
    // the file is removed with the object.
    configuration_.flush();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + configuration_.fileName().toLocal8Bit());
}
