// qt-host [--seconds N]: one ParameterH in a window of its own, following the machine "Press",
// whose handshake the program plays on the project's own tags. The smallest Qt program that
// embeds the control through the installed runtime.
#include "message_reporter.h"

#include <ports/qt/qt_site.h>
#include <runtime/hmi_runtime.h>
#include <runtime/runtime_services.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <exception>
#include <memory>

namespace {

using namespace qph;

// The runtime's ready services, with this program's own error reporter.
class Services final : public runtime::RuntimeServices {
public:
    Services(runtime::HmiRuntime &runtime, QLabel *reports) : RuntimeServices(runtime), reports_(reports) {}
    ObjectRef createErrorReporter() override { return std::make_shared<MessageReporter>(reports_); }

private:
    QLabel *reports_;
};

// The two pictures the control loads from its project on a 1280-pixel screen. A project ships
// them; this one draws them so that it needs no files beyond its project file and texts. Qt
// reads a picture by its content, whatever its name says.
bool drawPictures(const QString &folder)
{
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

void requestConfirmation(runtime::TagStore &tags, Int16 order)
{
    tags.write(handshake("auftrag"), Variant(order));
    tags.write(handshake("status"), Variant(Int16(2)));
    tags.write(handshake("button1"), Variant(Int16(1)));
    tags.write(handshake("bits_vs"), Variant(Int16(8 | 2)));
}

void confirmed(runtime::TagStore &tags)
{
    tags.write(handshake("bits_vs"), Variant(Int16(0)));
    tags.write(handshake("button1"), Variant(Int16(0)));
    tags.write(handshake("status"), Variant(Int16(0)));
    tags.write(handshake("bits_zs"), Variant(Int16(0)));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser options;
    options.addHelpOption();
    options.addOption({"seconds", "End after N seconds.", "N"});
    options.process(app);

    QTemporaryDir runFolder;
    std::unique_ptr<runtime::HmiRuntime> hmi;
    try {
        runtime::Project project = runtime::Project::load(QT_HOST_PROJECT);
        project.folder = runFolder.path().toStdString(); // where the control's pictures are found
        project.runFolder = project.folder;
        if (!drawPictures(runFolder.path()))
            throw std::runtime_error("cannot draw the pictures into " + project.folder);
        hmi = std::make_unique<runtime::HmiRuntime>(std::move(project));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "qt-host: %s\n", e.what());
        return 2;
    }
    runtime::TagStore &tags = hmi->tags();
    // Told about every operator write.
    hmi->setWriteObserver([&tags](const std::string &name, const Variant &value, runtime::WriteOutcome outcome) {
        if (outcome == runtime::WriteOutcome::Delivered && name == handshake("bits_zs") && (toInteger(value) & 8))
            QTimer::singleShot(500, [&tags] { confirmed(tags); });
    });

    QWidget window;
    window.setWindowTitle(QStringLiteral("qt-host"));
    auto *layout = new QVBoxLayout(&window);
    auto *page = new QWidget(&window);
    auto *reports = new QLabel(QStringLiteral("No reports"), &window);
    layout->addWidget(page, 1);
    layout->addWidget(reports);

    Services services(*hmi, reports);
    // No factory: the site makes the control in this process.
    qt::QtSite site(services, page);
    page->setMinimumSize(site.widget()->sizeHint());
    window.show();
    site.widget()->show();
    site.control().set(Member("Maschine"), Variant(Int16(1)));
    site.control().set(Member("Start"), Variant::boolean(True));

    // A new order now, and every few seconds once the operator has confirmed the last one.
    Int16 order = 0;
    const auto nextOrder = [&] {
        if (toInteger(tags.read(handshake("bits_vs"))) == 0)
            requestConfirmation(tags, order = Int16(order % 3 + 1));
    };
    nextOrder();
    QTimer machine;
    QObject::connect(&machine, &QTimer::timeout, nextOrder);
    machine.start(3000);

    if (options.isSet("seconds")) {
        QTimer::singleShot(options.value("seconds").toInt() * 1000, [&] {
            const QWidget *control = site.widget();
            std::printf("qt-host: ParameterH %s at %dx%d pixels\n", control->isVisible() ? "shown" : "hidden",
                        control->width(), control->height());
            app.quit();
        });
    }
    return app.exec();
}
