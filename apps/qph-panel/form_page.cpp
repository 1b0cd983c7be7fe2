/*
 * Reads a form's bytes through the runtime, wraps them in an in-memory device and hands them to
 * the page loader, together with a callback that reads the files the form names. A failed read
 * returns null with the path and reason before the loader is reached.
 */
#include "form_page.h"

#include "safe_open/beneath.h"
#include "runtime/runtime_services.h"

#include <QBuffer>

#include <filesystem>

std::unique_ptr<qph::designer::Page> openFormPage(qph::runtime::RuntimeServices &services, const std::string &path,
                                                  QWidget *parent, QString &error,
                                                  const qph::qt::QtSite::ControlFactory &factory)
{
    qph::runtime::HmiRuntime &runtime = services.runtime();
    std::string problem;
    const auto bytes = runtime.readProjectFile(path, problem);
    if (!bytes) {
        error = QString::fromStdString(path + ": the form " + problem);
        return nullptr;
    }
    QBuffer file;
    file.setData(QByteArray::fromStdString(*bytes));
    file.open(QIODevice::ReadOnly);
    // The files a form names are the project's: a relative name is taken from the form's folder,
    // as Designer writes it, and every one is read beneath the project folder.
    const std::string inProject = qph::safe_open::relativeInside(runtime.project().folder, path);
    // The callback holds `path` by reference, so it must not be called after this function
    // returns.
    qph::designer::FormSource source{QString::fromStdString(inProject.empty() ? path : inProject),
                                     [&](const std::string &name, std::string &problem) {
                                         std::filesystem::path named(name);
                                         if (named.is_relative())
                                             named = std::filesystem::path(path).parent_path() / named;
                                         // With `path` "forms/main.ui", the name "../img/a.png" is
                                         // joined to "forms/../img/a.png" and normalised to
                                         // "img/a.png"; an absolute name skips the join.
                                         return runtime.readProjectFile(named.lexically_normal().string(), problem);
                                     }};
    return qph::designer::Page::load(file, services, parent, &error, factory, source);
}
