#pragma once

#include "ports/qt/hmi_services.h"
#include "runtime/hmi_runtime.h"

namespace qph::runtime {

// The HMI runtime as the Qt port sees it: the ready HmiServices for a QtSite. A host that gives
// one of these differently (its own error reporter, say) derives and overrides that member.
//
//     qph::runtime::HmiRuntime runtime(qph::runtime::Project::load(folder));
//     qph::runtime::RuntimeServices services(runtime);
//     qph::qt::QtSite site(services, page);
class RuntimeServices : public qt::HmiServices {
    Q_OBJECT
public:
    explicit RuntimeServices(HmiRuntime &runtime, QObject *parent = nullptr);

    HmiRuntime &runtime() { return runtime_; }
    // Makes `language` current and tells the pages; false for a language the project lacks.
    bool setLanguage(const QString &language);

    bool lookupText(const QString &id, QString *text) const override;
    QString currentLanguage() const override;
    bool rightToLeft() const override;
    QFont fontClass(const QString &name, const QFont &fallback) const override;
    FileAccess &files() override;
    std::optional<QByteArray> readPicture(const QString &path) override;
    std::shared_ptr<VariableAccess> createVariableAccess() override;
    std::shared_ptr<PathResolver> createPathResolver() override;
    ObjectRef createErrorReporter() override;
    void fallbackReport(const QString &line) override;
    std::shared_ptr<ShownTexts> shownTexts() override { return runtime_.sharedShownTexts(); }

private:
    HmiRuntime &runtime_;
};

} // namespace qph::runtime
