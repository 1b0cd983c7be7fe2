/*
 * Passes the Qt side's requests on to one HmiRuntime, converting between Qt and standard strings
 * and bytes on the way. It keeps only a reference, so the runtime must outlive it. The language is
 * the one thing it changes, and it announces that by a signal.
 */
#include "runtime/runtime_services.h"

namespace qph::runtime {

RuntimeServices::RuntimeServices(HmiRuntime &runtime, QObject *parent) : HmiServices(parent), runtime_(runtime) {}

bool RuntimeServices::setLanguage(const QString &language)
{
    const std::string code = language.toStdString();
    // Choosing the current language again succeeds without a signal, so the pages are not told for
    // nothing.
    if (code == runtime_.language())
        return true;
    if (!runtime_.setLanguage(code))
        return false;
    // Emitted after the runtime has switched, so that a slot calling lookupText() or
    // currentLanguage() gets the new language.
    emit languageChanged();
    return true;
}

bool RuntimeServices::lookupText(const QString &id, QString *text) const
{
    const auto found = runtime_.lookupText(id.toStdString());
    if (!found)
        return false;
    // `text` may be null when the caller asks only whether the id exists.
    if (text)
        *text = QString::fromStdString(*found);
    return true;
}

QString RuntimeServices::currentLanguage() const { return QString::fromStdString(runtime_.language()); }

bool RuntimeServices::rightToLeft() const { return runtime_.rightToLeft(); }

QFont RuntimeServices::fontClass(const QString &name, const QFont &fallback) const
{
    return runtime_.fonts().font(name, fallback);
}

FileAccess &RuntimeServices::files() { return runtime_.files(); }

std::optional<QByteArray> RuntimeServices::readPicture(const QString &path)
{
    std::string problem;
    const auto bytes = runtime_.readProjectFile(path.toStdString(), problem);
    // An empty file gives an empty array, a failed read gives nothing; the reason in `problem` is
    // not passed on.
    return bytes ? std::optional<QByteArray>(QByteArray::fromStdString(*bytes)) : std::nullopt;
}

std::shared_ptr<VariableAccess> RuntimeServices::createVariableAccess() { return runtime_.createVariableAccess(); }

std::shared_ptr<PathResolver> RuntimeServices::createPathResolver() { return runtime_.createPathResolver(); }

ObjectRef RuntimeServices::createErrorReporter() { return runtime_.createErrorReporter(); }

void RuntimeServices::fallbackReport(const QString &line) { runtime_.fallbackReport(line.toStdString()); }

} // namespace qph::runtime
