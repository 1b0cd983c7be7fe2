#pragma once

#include "access/rights.h"

#include <QString>

#include <optional>

namespace qph::runtime {
class HmiRuntime;
}

// A text of the panel itself (its bar, its banners) from the project's text table, in the
// operator's language; `english` where the table lacks it or leaves it empty, so that a project
// without the panel's texts still says everything.
QString panelText(const qph::runtime::HmiRuntime &runtime, const char *id, const QString &english);

// What a stopped control is called, on the bar and over the control.
QString stoppedText(const qph::runtime::HmiRuntime &runtime);

// Why the operator at the panel may not do `action` now, in their language ("Sign in to answer");
// nothing when they may.
std::optional<QString> refusalText(qph::runtime::HmiRuntime &runtime, qph::access::Action action);
