#pragma once

#include "designer/page_loader.h"

#include <QString>

#include <memory>
#include <string>

namespace qph::runtime {
class RuntimeServices;
}

// Opens the Designer form at `path`, which the project names, read beneath the project folder as
// every file of the project is; null, with the reason in `error`, when it cannot be read or shown.
std::unique_ptr<qph::designer::Page> openFormPage(qph::runtime::RuntimeServices &services, const std::string &path,
                                                  QWidget *parent, QString &error,
                                                  const qph::qt::QtSite::ControlFactory &factory = {});
