// The form uic made of machine_form.ui: the control's design widget with the Maschine and Start
// the form gives it, at the control's design size.
#include "ui_machine_form.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget page;
    Ui::MachineForm form;
    form.setupUi(&page);
    page.show();
    const qph::designer::ParameterHWidget *press = form.press;
    if (press->maschine() != 2 || !press->start()) {
        std::fprintf(stderr, "form: the control has Maschine %d and Start %d\n", press->maschine(), press->start());
        return 1;
    }
    if (press->size() != QSize(1180, 710) || !press->isVisible()) {
        std::fprintf(stderr, "form: the control shows at %dx%d\n", press->width(), press->height());
        return 1;
    }
    std::puts("form: ParameterH on a uic-compiled form");
    return 0;
}
