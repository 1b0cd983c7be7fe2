/*
 * Stands in for the HMI runtime in tests, with process variables in a map and files and pictures
 * in a temporary folder. Text files are found by bare file name, while pictures keep their
 * subfolders: writePicture and the path resolver turn backslashes into slashes the same way, so a
 * picture is found under the name it was written with. Error reporters hold pointers into the
 * services object, which must outlive them, and their calls land in its public lists for a test to
 * inspect. Texts must be set for the current language before they can be looked up.
 */
#include "fake_hmi_services.h"

#include "automation/runtime_error.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace qph::qt::test {

Variant MemoryVariables::ReadVariable(const std::string &name)
{
    const auto it = values.find(name);
    if (it == values.end())
        raise(err::InvalidCall, "no such variable", "VariableAccess");
    return it->second;
}

void MemoryVariables::WriteVariable(const std::string &name, Variant &value, Variant &)
{
    // The log keeps repeated writes in order, while the map holds just the last value for a name.
    // The result argument is left untouched.
    writes.emplace_back(name, value);
    values[name] = value;
}

QString TempDirFiles::local(const std::string &path) const
{
    // Field -1 is what follows the last separator of either kind, so "C:\Log\a.txt" becomes
    // "a.txt". Two paths that differ only in their folders therefore meet in the same file.
    const QString name = QString::fromStdString(path).section(QRegularExpression(QStringLiteral("[\\\\/]")), -1);
    return root_ + QLatin1Char('/') + name;
}

bool TempDirFiles::exists(const std::string &path) { return QFileInfo(local(path)).isFile(); }

FileStamp TempDirFiles::stamp(const std::string &path)
{
    const QFileInfo info(local(path));
    if (!info.isFile())
        raise(err::FileNotFound);
    // Automation dates count days from 30 December 1899.
    const double days = info.lastModified().toMSecsSinceEpoch() / 86400000.0 + 25569.0;
    // 25569 is the day number of 1 January 1970, so a file changed at midnight UTC on 2 January
    // 1970 gets 25570.0. The time is UTC, with no local offset added.
    return FileStamp{days, info.size()};
}

namespace {
// Lines end at CR or CR LF; a lone LF belongs to the line.
class BufferedTextFile final : public TextFile {
public:
    explicit BufferedTextFile(QByteArray bytes) : bytes_(std::move(bytes)) {}
    bool atEnd() override { return pos_ >= bytes_.size(); }
    std::string readLine() override
    {
        if (atEnd())
            raise(err::InputPastEnd);
        // For "a\r\nb" the first call finds the CR at 1, returns "a" and moves to 3; the second
        // finds none, returns "b" and leaves the position at 5, past the end. A CR at the very end
        // adds no empty last line.
        qsizetype end = bytes_.indexOf('\r', pos_);
        if (end < 0)
            end = bytes_.size();
        std::string line = bytes_.mid(pos_, end - pos_).toStdString();
        pos_ = end + 1;
        if (pos_ < bytes_.size() && bytes_[pos_] == '\n' && end < bytes_.size())
            ++pos_;
        return line;
    }
    void close() override {}

private:
    QByteArray bytes_;
    qsizetype pos_ = 0;
};

// Turns "Standard\OK_1280.gif" into a file of the folder.
class FolderResolver final : public PathResolver {
public:
    explicit FolderResolver(QString root) : root_(std::move(root)) {}
    std::string ResolvePath(const std::string &name) override
    {
        return (root_ + QLatin1Char('/') + QString::fromStdString(name).replace(QLatin1Char('\\'), QLatin1Char('/')))
            .toStdString();
    }

private:
    QString root_;
};

class RecordingReporter final : public AutomationObject {
public:
    RecordingReporter(std::vector<Report> *reports, int *closes) : reports_(reports), closes_(closes) {}
    std::string className() const override { return "ErrorReporter"; }
    Variant call(const Member &member, std::span<Variant> args) override
    {
        // The arguments come as number, message, unused, name, unused, and are reordered to fit
        // Report. Any other argument count goes on to the base class.
        if (member.is("ErrMessage") && args.size() == 5) {
            reports_->push_back(Report{toString(args[3]), toLong(args[0]), toString(args[1])});
            return {};
        }
        if (member.is("CloseMe")) {
            ++*closes_;
            return {};
        }
        return AutomationObject::call(member, args);
    }

private:
    std::vector<Report> *reports_;
    int *closes_;
};
} // namespace

std::unique_ptr<TextFile> TempDirFiles::open(const std::string &path)
{
    QFile file(local(path));
    if (!file.open(QIODevice::ReadOnly))
        raise(err::PathFileAccess);
    return std::make_unique<BufferedTextFile>(file.readAll());
}

FakeHmiServices::FakeHmiServices() : files_(dir_.path()) {}
FakeHmiServices::~FakeHmiServices() = default;

bool FakeHmiServices::lookupText(const QString &id, QString *text) const
{
    // On a missing language or identifier the caller's text stays as it was.
    const auto language = texts_.constFind(language_);
    if (language == texts_.constEnd() || !language->contains(id))
        return false;
    *text = language->value(id);
    return true;
}

QFont FakeHmiServices::fontClass(const QString &name, const QFont &fallback) const
{
    if (!name.startsWith(QStringLiteral("LSU")))
        return fallback;
    bool ok = false;
    const int size = name.mid(3).toInt(&ok);
    if (!ok || size < 6 || size > 40)
        return fallback;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(size);
    font.setBold(true);
    return font;
}

std::shared_ptr<PathResolver> FakeHmiServices::createPathResolver()
{
    return std::make_shared<FolderResolver>(dir_.path());
}

ObjectRef FakeHmiServices::createErrorReporter() { return std::make_shared<RecordingReporter>(&reports, &closes); }

void FakeHmiServices::setLanguage(const QString &language)
{
    // The language must change before the signal goes out, because listeners look their texts up
    // again while it is being delivered.
    language_ = language;
    emit languageChanged();
}

void FakeHmiServices::writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = dir_.path() + QLatin1Char('/') + name;
    // QFile creates no folders, so the ones in a name such as "Standard/OK_1280.gif" must exist
    // first.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

void FakeHmiServices::writePicture(const std::string &pictureName, int width, int height, QColor colour)
{
    writeFile(QString::fromStdString(pictureName).replace(QLatin1Char('\\'), QLatin1Char('/')),
              solidGif(width, height, colour));
}

QByteArray solidGif(int width, int height, QColor colour)
{
    QByteArray gif("GIF89a");
    // GIF numbers are 16 bits, low byte first: 700 goes out as BC 02.
    auto word = [&](int v) {
        gif.append(char(v & 0xFF));
        gif.append(char((v >> 8) & 0xFF));
    };
    word(width);
    word(height);
    gif.append(char(0xF6)); // global colour table of 128 entries
    gif.append(char(0));
    gif.append(char(0));
    for (int i = 0; i < 128; ++i) {
        gif.append(char(i == 0 ? colour.red() : 0));
        gif.append(char(i == 0 ? colour.green() : 0));
        gif.append(char(i == 0 ? colour.blue() : 0));
    }
    gif.append(',');
    word(0);
    word(0);
    word(width);
    word(height);
    gif.append(char(0));
    // Minimum code size 7: every code is one byte wide as long as a clear code comes before
    // the table grows past 8 bits, so pixels go out uncompressed.
    gif.append(char(7));
    QByteArray codes;
    const int pixels = width * height;
    for (int i = 0; i < pixels; ++i) {
        // Codes 128 and 129 are clear and end, so new table entries start at 130. At most 99 are
        // added between two clears, which stays below 256, where codes would widen to 9 bits.
        if (i % 100 == 0)
            codes.append(char(0x80)); // clear
        codes.append(char(0));
    }
    codes.append(char(0x81)); // end of information
    // A data block holds at most 255 bytes after its length byte. A 40 by 30 picture has 1200
    // pixels, 12 clears and one end code, 1213 bytes in all: four full blocks and one of 193.
    for (qsizetype at = 0; at < codes.size(); at += 255) {
        const QByteArray block = codes.mid(at, 255);
        gif.append(char(block.size()));
        gif.append(block);
    }
    // A block of length zero ends the pixel data.
    gif.append(char(0));
    gif.append(';');
    return gif;
}

} // namespace qph::qt::test
