// The runtime's Qt-side tests run without a display.
#include <QGuiApplication>

#include <gtest/gtest.h>

#include "../support/qt_test_run.h"

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return qph::test::runAllTestsWith<QGuiApplication>(argc, argv);
}
