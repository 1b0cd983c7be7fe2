// The sample machine of a control in a page designer: its variables, texts, log and pictures.
#include "designer/sample_machine.h"

#include "automation/runtime_error.h"
#include "protocol/design.h"
#include "protocol/error_log.h"
#include "protocol/handshake.h"

#include <QPainter>

#include <algorithm>
#include <map>
#include <vector>

namespace qph::designer {

namespace {

// The designation of the sample machine, which names its handshake variables and symbol.
constexpr const char *kDesignation = "M";
constexpr int kLogRows = 5;

// The texts by identifier without the library's name: captions by number, values and answer
// captions by their group, whatever the value.
const std::map<QString, QString> &captions()
{
    static const std::map<QString, QString> texts{
        {QStringLiteral("10"), QStringLiteral("Order")},
        {QStringLiteral("20"), QStringLiteral("Unit")},
        {QStringLiteral("30"), QStringLiteral("State")},
        {QStringLiteral("Order"), QStringLiteral("Sample order")},
        {QStringLiteral("Unit"), QStringLiteral("Sample unit")},
        {QStringLiteral("State"), QStringLiteral("Sample state")},
        {QStringLiteral("ButtonOK"), QStringLiteral("Answer with OK")},
        {QStringLiteral("ButtonRepeat"), QStringLiteral("Answer with Repeat")},
    };
    return texts;
}

// Picture names ask for the library's pictures; the path is the name itself.
class SamePath final : public PathResolver {
public:
    std::string ResolvePath(const std::string &name) override { return name; }
};

} // namespace

class SampleMachine::Variables final : public VariableAccess {
public:
    Variant ReadVariable(const std::string &name) override
    {
        const auto it = values.find(name);
        if (it == values.end())
            raise(err::InvalidCall, "the sample machine has no " + name, "VariableAccess");
        return it->second;
    }
    // A designer answers nothing.
    void WriteVariable(const std::string &, Variant &, Variant &) override {}

    std::map<std::string, Variant> values;
};

// The error log: five rows, the same at every look, so the control reads it once.
class SampleMachine::Log final : public FileAccess {
public:
    bool exists(const std::string &path) override { return path == protocol::ErrorLogPath; }
    FileStamp stamp(const std::string &path) override
    {
        if (!exists(path))
            raise(err::FileNotFound);
        return FileStamp{1, kLogRows};
    }
    std::unique_ptr<TextFile> open(const std::string &path) override
    {
        if (!exists(path))
            raise(err::FileNotFound);
        return std::make_unique<Rows>();
    }

private:
    class Rows final : public TextFile {
    public:
        bool atEnd() override { return next_ > kLogRows; }
        std::string readLine() override
        {
            if (atEnd())
                raise(err::InputPastEnd);
            const int row = next_++;
            return "2026-01-0" + std::to_string(row) + " 08:00:00;Sample log row " + std::to_string(row);
        }
        void close() override {}

    private:
        int next_ = 1;
    };
};

SampleMachine::SampleMachine(int designWidth) : variables_(std::make_shared<Variables>()), log_(std::make_unique<Log>())
{
    using namespace protocol;
    auto &v = variables_->values;
    v["parameter<.aufloesung>"] = Int16(designWidth);
    v["parameter<.maschinenanzahl>"] = kMachine;
    v["parameter<.maschinenbez_1>"] = kDesignation;
    v["Ch-1.param_client<.formatdatum>"] = Int16(1);
    v["Ch-1.param_client<.arabisch>"] = Variant::boolean(False);
    for (const char *suffix : HandshakeSuffixes)
        v[HandshakeName(kDesignation, suffix)] = Int16(1);
    // Grey, both answers offered, no service symbol.
    v[HandshakeName(kDesignation, BitsVSSuffix)] = Int16(BitOK | BitRepeat);
    v[HandshakeName(kDesignation, BitsZSSuffix)] = Int16(0);
}

SampleMachine::~SampleMachine() = default;

std::optional<SampleMachine::Picture> SampleMachine::pictureOf(const std::string &name)
{
    if (name.starts_with("Standard\\OK_"))
        return Picture{QStringLiteral("OK"), "Antwort1"};
    if (name.find("_Repeat_") != std::string::npos)
        return Picture{QStringLiteral("Repeat"), "Antwort2"};
    if (name.starts_with("Standard\\MachineSymbol_"))
        return Picture{QString::fromLatin1(kDesignation), "MaschinenPic"};
    return std::nullopt;
}

QImage SampleMachine::draw(const QString &caption, QSize room)
{
    // An eighth of the room's smaller side stays free on each side, so the plate sits inside any frame.
    const int margin = std::max(2, std::min(room.width(), room.height()) / 8);
    const QSize size(std::max(8, room.width() - 2 * margin), std::max(8, room.height() - 2 * margin));
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(90, 100, 110));
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(std::max(6, size.height() / 3));
    const int fits = QFontMetrics(font).horizontalAdvance(caption);
    if (fits > size.width() - 4)
        font.setPixelSize(std::max(6, font.pixelSize() * (size.width() - 4) / std::max(1, fits)));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(image.rect(), Qt::AlignCenter, caption);
    return image;
}

bool SampleMachine::lookupText(const QString &id, QString *text) const
{
    // "@QuenloParameterHandling.Unit.1": the part after the library's name, without the value.
    const QString group = id.section(QLatin1Char('.'), 1, 1);
    const auto it = captions().find(group);
    if (it == captions().end())
        return false;
    *text = it->second;
    return true;
}

QString SampleMachine::currentLanguage() const { return QStringLiteral("en"); }

QFont SampleMachine::fontClass(const QString &name, const QFont &fallback) const
{
    // The control names its font classes by point size ("LSU14"), smaller on smaller screens.
    bool isSize = false;
    const int points = name.startsWith(QLatin1String("LSU")) ? name.mid(3).toInt(&isSize) : 0;
    if (!isSize || points < 1)
        return fallback;
    QFont font(QStringLiteral("DejaVu Sans"), points, QFont::Bold);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

FileAccess &SampleMachine::files() { return *log_; }

std::shared_ptr<VariableAccess> SampleMachine::createVariableAccess() { return variables_; }

std::shared_ptr<PathResolver> SampleMachine::createPathResolver() { return std::make_shared<SamePath>(); }

void SampleMachine::fallbackReport(const QString &line)
{
    // Seen in the designer's output: the sample lacks something the control asks for.
    qWarning("ParameterH in the designer: %s", qPrintable(line));
}

} // namespace qph::designer
