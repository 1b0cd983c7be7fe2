#include "panel_texts.h"

#include "runtime/hmi_runtime.h"

QString panelText(const qph::runtime::HmiRuntime &runtime, const char *id, const QString &english)
{
    const auto found = runtime.lookupText(id);
    return found && !found->empty() ? QString::fromStdString(*found) : english;
}

QString stoppedText(const qph::runtime::HmiRuntime &runtime)
{
    return panelText(runtime, "@Panel.Stopped", QStringLiteral("Stopped"));
}
