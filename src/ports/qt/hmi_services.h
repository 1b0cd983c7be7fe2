#pragma once

#include "platform/file_access.h"
#include "platform/host_context.h"
#include "platform/outside_objects.h"
#include "platform/shown_texts.h"

#include <QByteArray>
#include <QFile>
#include <QFont>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace qph::qt {

// What the Qt port needs from the HMI runtime that hosts its pages: the text catalogue and the
// current language, the project's font classes, files, and the outside objects. The runtime
// (src/runtime/) implements it; tests may give a small fake.
class HmiServices : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~HmiServices() override = default;

    // The text of an identifier ("@QuenloParameterHandling.State.5") in the current language;
    // false when the catalogue has none.
    virtual bool lookupText(const QString &id, QString *text) const = 0;
    virtual QString currentLanguage() const = 0;
    // Right-to-left languages (Arabic) mirror the language texts' alignment.
    virtual bool rightToLeft() const = 0;

    // The font a font class ("LSU18") of the project stands for; `fallback` when it has none.
    virtual QFont fontClass(const QString &name, const QFont &fallback) const = 0;

    // File access with the project's drive mapping and code page.
    virtual FileAccess &files() = 0;

    // The bytes of the picture at `path`, a path the path resolver gave; nothing when it cannot
    // be read. The runtime reads it beneath the project folder, so that a link put in its place
    // is not followed out of it.
    virtual std::optional<QByteArray> readPicture(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return file.readAll();
    }

    // Outside objects for the control. Every site on these services shares the ones made; they
    // go with the services.
    HostContext &hostContext() { return hostContext_; }
    virtual std::shared_ptr<VariableAccess> createVariableAccess() = 0;
    virtual std::shared_ptr<PathResolver> createPathResolver() = 0;
    virtual ObjectRef createErrorReporter() = 0;

    // A line for the runtime's fallback sink (standard error and the report log).
    virtual void fallbackReport(const QString &line) = 0;

    // Where each site says what its control shows, for the record of the operator's answers;
    // nothing when the host keeps no such record.
    virtual std::shared_ptr<ShownTexts> shownTexts() { return nullptr; }

signals:
    // Raised after the current language changed; the port raises LanguageChange on the selectors.
    void languageChanged();

private:
    HostContext hostContext_;
};

} // namespace qph::qt
