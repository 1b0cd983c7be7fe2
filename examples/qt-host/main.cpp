// qt-host [--seconds N]: one ParameterH in a window of its own, following the machine "Press",
// whose handshake the program plays on the project's own tags. The smallest Qt program that
// embeds the control through the installed facade.
#include <QuenloParameterHandling/control_host.h>
#include <QuenloParameterHandling/runtime.h>
#include <QuenloParameterHandling/version.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>

namespace {

namespace qph = QuenloParameterHandling;

// The project with the two pictures the control loads on a 1280-pixel screen, in `folder`. A
// project ships them; this one draws them so that it needs no files beyond its project file and
// texts. Qt reads a picture by its content, whatever its name says.
bool makeProject(const QString &folder)
{
    for (const char *file : {"project.toml", "texts.csv"}) {
        if (!QFile::copy(QStringLiteral(QT_HOST_PROJECT "/") + file, folder + '/' + file))
            return false;
    }
    QDir().mkpath(folder + "/Standard");
    QImage symbol(125, 80, QImage::Format_RGB32), ok(72, 72, QImage::Format_RGB32);
    symbol.fill(Qt::white);
    ok.fill(Qt::darkGreen);
    QPainter(&symbol).drawText(symbol.rect(), Qt::AlignCenter, QStringLiteral("Press"));
    QPainter painter(&ok);
    painter.setPen(Qt::white);
    painter.drawText(ok.rect(), Qt::AlignCenter, QStringLiteral("OK"));
    painter.end();
    return symbol.save(folder + "/Standard/MachineSymbol_Press_1280.gif", "PNG") &&
           ok.save(folder + "/Standard/OK_1280.gif", "PNG");
}

// The machine: it loads a parameter set for its next order and asks the operator to confirm it
// (bits_vs OK, yellow); the operator's OK (bit 3 of bits_zs) ends the request.
std::string handshake(const char *member) { return std::string("Ch1.Press_T_rezept<.mPress_mw_ph_") + member + ">"; }

void requestConfirmation(qph::Runtime &runtime, int order)
{
    runtime.writeInteger(handshake("auftrag"), order);
    runtime.writeInteger(handshake("status"), 2);
    runtime.writeInteger(handshake("button1"), 1);
    runtime.writeInteger(handshake("bits_vs"), 8 | 2);
}

void confirmed(qph::Runtime &runtime)
{
    for (const char *member : {"bits_vs", "button1", "status", "bits_zs"})
        runtime.writeInteger(handshake(member), 0);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser options;
    options.addHelpOption();
    options.addOption({"seconds", "End after N seconds.", "N"});
    options.process(app);

    QTemporaryDir folder;
    std::unique_ptr<qph::Runtime> runtime;
    try {
        if (!makeProject(folder.path()))
            throw std::runtime_error("cannot make the project in " + folder.path().toStdString());
        qph::Runtime::Options settings;
        settings.runFolder = folder.filePath(QStringLiteral("run")).toStdString(); // audit trail, reports
        runtime = std::make_unique<qph::Runtime>(folder.path().toStdString(), settings);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "qt-host: %s\n", e.what());
        return 2;
    }
    std::fprintf(stderr, "qt-host: QuenloParameterHandling %s\n", qph::versionString());
    runtime->setWriteObserver([&runtime](const qph::TagWrite &write) {
        if (write.delivered && write.name == handshake("bits_zs") && (std::stoi(write.value) & 8))
            QTimer::singleShot(500, [&runtime] { confirmed(*runtime); });
    });

    QWidget window;
    window.setWindowTitle(QStringLiteral("qt-host"));
    auto *layout = new QVBoxLayout(&window);
    auto *page = new QWidget(&window);
    auto *reports = new QLabel(QStringLiteral("No reports"), &window);
    layout->addWidget(page, 1);
    layout->addWidget(reports);

    // The control's reports go to the runtime's report log; this host shows the last one too.
    qph::ControlHost host(*runtime, page, [reports](const qph::ControlReport &report) {
        const QString text = QStringLiteral("%1: error %2, %3 (%4)")
                                 .arg(QString::fromStdString(report.procedure))
                                 .arg(report.number)
                                 .arg(QString::fromStdString(report.description), QString::fromStdString(report.source));
        std::fprintf(stderr, "qt-host: report %s\n", qPrintable(text));
        reports->setText(text);
    });
    page->setMinimumSize(host.widget()->sizeHint());
    window.show();
    host.widget()->show();
    host.setMachine(1);
    host.start();

    // A new order now, and every few seconds once the operator has confirmed the last one.
    int order = 0;
    const auto nextOrder = [&] {
        if (runtime->readInteger(handshake("bits_vs")).value_or(0) == 0)
            requestConfirmation(*runtime, order = order % 3 + 1);
    };
    nextOrder();
    QTimer machine;
    QObject::connect(&machine, &QTimer::timeout, nextOrder);
    machine.start(3000);

    if (options.isSet("seconds")) {
        QTimer::singleShot(options.value("seconds").toInt() * 1000, [&] {
            const QWidget *control = host.widget();
            std::printf("qt-host: ParameterH %s at %dx%d pixels, named %s\n", control->isVisible() ? "shown" : "hidden",
                        control->width(), control->height(), host.libraryName().c_str());
            app.quit();
        });
    }
    return app.exec();
}
