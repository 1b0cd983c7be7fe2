// The form uic made of machine_form.ui: the control's form widget with the Maschine and Start
// the form gives it, at the control's design size; given a project folder, attached to a
// runtime of that project, where a live control takes the form's place.
#include "ui_machine_form.h"

#include <QuenloParameterHandling/runtime.h>

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <exception>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget page;
    Ui::MachineForm form;
    form.setupUi(&page);
    page.show();
    QuenloParameterHandling::FormControl *press = form.press;
    if (press->maschine() != 2 || !press->start()) {
        std::fprintf(stderr, "form: the control has Maschine %d and Start %d\n", press->maschine(), press->start());
        return 1;
    }
    // The form control's meta-object and type information come from the installed library.
    QWidget *placed = page.findChild<QuenloParameterHandling::FormControl *>(QStringLiteral("press"));
    if (placed != press || dynamic_cast<QuenloParameterHandling::FormControl *>(placed) != press) {
        std::fputs("form: the form's control is not found by its class\n", stderr);
        return 1;
    }
    if (press->size() != QSize(1180, 710) || !press->isVisible() || press->host()) {
        std::fprintf(stderr, "form: the control shows at %dx%d\n", press->width(), press->height());
        return 1;
    }
    if (argc < 2) {
        std::puts("form: ParameterH on a uic-compiled form (no project given: not attached)");
        return 0;
    }
    try {
        QTemporaryDir run;
        QuenloParameterHandling::Runtime::Options options;
        options.runFolder = run.path().toStdString();
        QuenloParameterHandling::Runtime runtime(argv[1], options);
        press->attach(runtime);
        const QuenloParameterHandling::ControlHost *host = press->host();
        if (!host || host->widget()->parentWidget() != press || !host->widget()->isVisible()) {
            std::fputs("form: no live control in the form's place\n", stderr);
            return 1;
        }
        if (host->libraryName() != "QuenloParameterHandling") {
            std::fprintf(stderr, "form: the live control goes by %s\n", host->libraryName().c_str());
            return 1;
        }
        app.processEvents();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "form: %s\n", error.what());
        return 1;
    }
    std::puts("form: ParameterH on a uic-compiled form, live on the project's runtime");
    return 0;
}
