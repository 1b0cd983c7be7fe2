// The panel's tests run without a display, at the DPI the panel lays out at, under the panel's own
// application object, which the panel asks whether a control's code is under way.
#include "headless_screen.h"
#include "panel_application.h"
#include "screen_dpi.h"
#include "../support/qt_test_run.h"

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const HeadlessScreen screen(qgetenv("QT_QPA_PLATFORM") == "offscreen");
    layOutAt96Dpi();
    return qph::test::runAllTestsWith<PanelApplication>(argc, argv);
}
