/*
 * Reads a form's bytes through the runtime's project reader and lets the page loader parse them
 * from memory; a failed read gives null, with the path and the reason in `error`, before the
 * loader is ever called.
 */
#include "form_page.h"

#include "runtime/runtime_services.h"

#include <QBuffer>

std::unique_ptr<qph::designer::Page> openFormPage(qph::runtime::RuntimeServices &services, const std::string &path,
                                                  QWidget *parent, QString &error,
                                                  const qph::qt::QtSite::ControlFactory &factory)
{
    std::string problem;
    const auto bytes = services.runtime().readProjectFile(path, problem);
    if (!bytes) {
        error = QString::fromStdString(path + ": the form " + problem);
        return nullptr;
    }
    QBuffer file;
    file.setData(QByteArray::fromStdString(*bytes));
    file.open(QIODevice::ReadOnly);
    return qph::designer::Page::load(file, services, parent, &error, factory);
}
