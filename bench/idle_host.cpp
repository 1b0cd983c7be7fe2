// One started control polling on its own timer, hosted as the panel hosts it, until it is ended:
// what bench/panel_idle.sh measures while the panel application is not at hand.
#include "bench_plant.h"

#include <QApplication>

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QPH_MSGBOX_AUTOCLOSE", "1");
    QApplication app(argc, argv);
    qph::bench::BenchPlant plant(true);
    return QApplication::exec();
}
