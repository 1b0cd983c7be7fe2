// The Qt tests run without a display: the offscreen platform, unless the caller chose another.
#include <QApplication>

#include <gtest/gtest.h>

#include "../support/qt_test_run.h"

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // No operator closes a message box in a test.
    if (qEnvironmentVariableIsEmpty("QPH_MSGBOX_AUTOCLOSE"))
        qputenv("QPH_MSGBOX_AUTOCLOSE", "1");
    return qph::test::runAllTestsWith<QApplication>(argc, argv);
}
