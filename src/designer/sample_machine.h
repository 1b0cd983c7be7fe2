#pragma once

#include "platform/file_access.h"
#include "platform/outside_objects.h"
#include "ports/qt/hmi_services.h"

#include <QImage>
#include <QSize>

#include <memory>
#include <optional>
#include <string>

namespace qph::designer {

// What a control in a page designer shows: one machine asking for both answers, with short
// sample texts ("Order", "Unit", "State", "OK", "Repeat") and a log of five rows, on a screen
// of the design width. Nothing of it is written; a variable it does not have cannot be read.
class SampleMachine final : public qt::HmiServices {
public:
    explicit SampleMachine(int designWidth);
    ~SampleMachine() override;

    // The control's machine number for the sample.
    static constexpr Int16 kMachine = 1;

    // The picture a name asks for ("Standard\OK_800.gif"): its caption and the element it is
    // drawn to fit; nullopt for a picture the sample has none of.
    struct Picture {
        QString caption;
        std::string shownIn;
    };
    static std::optional<Picture> pictureOf(const std::string &name);
    // The sample picture: its caption on a plate, a little smaller than `room`.
    static QImage draw(const QString &caption, QSize room);

    // HmiServices
    bool lookupText(const QString &id, QString *text) const override;
    QString currentLanguage() const override;
    bool rightToLeft() const override { return false; }
    QFont fontClass(const QString &name, const QFont &fallback) const override;
    FileAccess &files() override;
    std::shared_ptr<VariableAccess> createVariableAccess() override;
    std::shared_ptr<PathResolver> createPathResolver() override;
    ObjectRef createErrorReporter() override { return nullptr; }
    void fallbackReport(const QString &line) override;

private:
    class Variables;
    class Log;
    std::shared_ptr<Variables> variables_;
    std::unique_ptr<Log> log_;
};

} // namespace qph::designer
