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

// `name` as it is placed into `sentence` (a translated text with its "%1"): inside a right-to-left
// sentence it is isolated (FIRST STRONG ISOLATE ... POP DIRECTIONAL ISOLATE), so that a page or a
// machine name reads as written, "M1 + M2" and not "M2 + M1"; else as it is.
QString placedName(const QString &sentence, const QString &name);

// What a stopped control is called, on the bar and over the control.
QString stoppedText(const qph::runtime::HmiRuntime &runtime);

// Why the operator at the panel may not do `action` now, in their language ("Sign in to answer");
// nothing when they may.
std::optional<QString> refusalText(qph::runtime::HmiRuntime &runtime, qph::access::Action action);
