#pragma once

#include "ports/qt/hmi_services.h"

#include <QColor>
#include <QImage>
#include <QMap>
#include <QStringList>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qph::qt::test {

// Process variables in memory; a name that is not there cannot be read.
class MemoryVariables final : public VariableAccess {
public:
    Variant ReadVariable(const std::string &name) override;
    void WriteVariable(const std::string &name, Variant &value, Variant &result) override;
    std::map<std::string, Variant> values;
    std::vector<std::pair<std::string, Variant>> writes;
};

// Files of a temporary folder: a Windows path is taken by its file name only.
class TempDirFiles final : public FileAccess {
public:
    explicit TempDirFiles(QString root) : root_(std::move(root)) {}
    bool exists(const std::string &path) override;
    FileStamp stamp(const std::string &path) override;
    std::unique_ptr<TextFile> open(const std::string &path) override;
    QString local(const std::string &path) const;

private:
    QString root_;
};

struct Report {
    std::string name;
    Int32 number;
    std::string message;
};

// The HMI runtime as far as the port sees it: a text catalogue per language, the font classes
// LSU8 to LSU22 (DejaVu Sans, bold, that many points), files and pictures in a temporary folder.
class FakeHmiServices final : public HmiServices {
    Q_OBJECT
public:
    FakeHmiServices();
    ~FakeHmiServices() override;

    bool lookupText(const QString &id, QString *text) const override;
    QString currentLanguage() const override { return language_; }
    bool rightToLeft() const override { return false; }
    QFont fontClass(const QString &name, const QFont &fallback) const override;
    FileAccess &files() override { return files_; }
    std::shared_ptr<VariableAccess> createVariableAccess() override { return variables_; }
    std::shared_ptr<PathResolver> createPathResolver() override;
    ObjectRef createErrorReporter() override;
    void fallbackReport(const QString &line) override { fallback.append(line); }

    void setLanguage(const QString &language);
    void setText(const QString &language, const QString &id, const QString &text) { texts_[language][id] = text; }
    MemoryVariables &variables() { return *variables_; }
    QString dir() const { return dir_.path(); }
    // Writes a file in the folder, bytes as given.
    void writeFile(const QString &name, const QByteArray &bytes);
    // A picture of one colour under "Standard\..." as the resolver finds it.
    void writePicture(const std::string &pictureName, int width, int height, QColor colour);

    QStringList fallback;
    std::vector<Report> reports;
    int closes = 0; // CloseMe calls on the reporter

private:
    QTemporaryDir dir_;
    TempDirFiles files_;
    std::shared_ptr<MemoryVariables> variables_ = std::make_shared<MemoryVariables>();
    QMap<QString, QMap<QString, QString>> texts_;
    QString language_ = QStringLiteral("de");
};

// A GIF file of one colour, written without any image library.
QByteArray solidGif(int width, int height, QColor colour);

} // namespace qph::qt::test
