// LogAuswerten: reads the error log when it changed and keeps up to 100 rows of it.
#include "control/parameter_h.h"
#include "protocol/error_log.h"

#include "automation/checked_arith.h"
#include "automation/text.h"
#include "log/log_cutting.h"
#include "log/log_line.h"
#include "log/log_zeilen.h"

#include <array>
#include <memory>
#include <vector>

namespace qph {

namespace {

// Closes the log file on every way out of an evaluation, and only once.
class LogFileReader {
public:
    explicit LogFileReader(std::unique_ptr<TextFile> file) : file_(std::move(file))
    {
        if (!file_)
            raise(err::BadFileName);
    }
    ~LogFileReader()
    {
        if (open_)
            try {
                file_->close();
            } catch (...) {
                // Leaving by a failure already; the first failure is the one that counts.
            }
    }
    LogFileReader(const LogFileReader &) = delete;
    LogFileReader &operator=(const LogFileReader &) = delete;

    TextFile *operator->() { return file_.get(); }
    void close()
    {
        // A close that fails is not tried again on the way out.
        open_ = false;
        file_->close();
    }

private:
    std::unique_ptr<TextFile> file_;
    bool open_ = true;
};

bool isVisible(const ObjectRef &element) { return toBoolean(deref(element).get("Visible")) != False; }

} // namespace

void ParameterH::LogAuswerten(Int16 Erzwingen)
{
    // Mixed trap: untrapped up to the first line, so those failures are the caller's; silent
    // while a line is prepared, cut and appended; armed from the next end-of-file test on.
    Trap trap(reporter_, "LogAuswerten", Trap::Mode::NamingOnly);
    FileAccess &files = site_.files();

    // LogPic and then LogScrollBar change their visibility together, and only when needed.
    auto showBox = [&](Bool16 show) {
        if (trap.test([&] { return isVisible(LogPic) != (show != False); })) {
            trap([&] { deref(LogPic).set("Visible", Variant::boolean(show)); });
            trap([&] { deref(LogScrollBar).set("Visible", Variant::boolean(show)); });
        }
    };

    if (!files.exists(protocol::ErrorLogPath)) {
        LogAnzahl = 0;
        showBox(False);
        return;
    }
    const FileStamp T = files.stamp(protocol::ErrorLogPath);
    if (Erzwingen != True && T.modified == LogDatum && T.size == LogSize)
        return;

    LogFileReader logFile(files.open(protocol::ErrorLogPath));
    LogAnzahl = 0;
    LogDateParts dateParts{};
    const std::optional<std::uint64_t> generation = site_.surface().measurementGeneration();
    if (!logCutter_)
        logCutter_ = std::make_unique<LogCutter>(
            [this](const std::string &text) { return site_.surface().textWidth(text); },
            [this](const std::string &text) { return site_.surface().shapeText(text); });
    else if (!generation || generation != logCutterGeneration_)
        logCutter_->forgetMeasurements();
    logCutterGeneration_ = generation;
    LogCutter &cutter = *logCutter_;
    const LogLookup lookup = [this](const std::string &identifier) {
        std::array<Variant, 1> args{Variant(identifier)};
        return toString(deref(VWSLanguage).call(Member(dispid::Lookup), args));
    };

    auto takeLine = [&](const std::string &raw) {
        std::string line = raw;
        trap([&] { line = PrepareLogLine(raw, FormatDatum, dateParts, lookup); });
        // A line that cannot be cut still shows, as one row.
        std::vector<std::string> rows{std::string(trimmed(line, kRowBlanks))};
        trap([&] {
            const float W = toSingle(deref(LogText[1]).get("Width"));
            rows = cutter.cut(line, W, static_cast<std::size_t>(kMaxLogRows - LogAnzahl));
        });
        for (const std::string &row : rows)
            trap([&] {
                if (LogAnzahl < kMaxLogRows) {
                    logRow(LogZeilen, LogAnzahl) = row;
                    LogAnzahl = add16(LogAnzahl, 1);
                }
            });
    };

    bool endChecked = true;
    bool ended = logFile->atEnd();
    while (!ended) {
        std::string line;
        bool gotLine = false;
        trap([&] {
            line = logFile->readLine();
            gotLine = true;
        });
        // A file that can tell neither its end nor its next line is given up, never looped on.
        if (!gotLine && !endChecked)
            break;
        trap.setMode(Trap::Mode::Silent);
        if (gotLine)
            takeLine(line);
        trap.setMode(Trap::Mode::Armed);
        // The table is full: reading on would show nothing more.
        if (LogAnzahl >= kMaxLogRows)
            break;
        endChecked = false;
        trap([&] {
            ended = logFile->atEnd();
            endChecked = true;
        });
    }
    trap([&] { logFile.close(); });

    if (trap.test([&] { return LogAnzahl != 0; })) {
        showBox(True);
        trap([&] {
            const Int16 range = LogAnzahl > kVisibleLogRows ? LogAnzahl : kVisibleLogRows;
            deref(LogScrollBar).set(dispid::ScrollMax, Variant(range));
        });
    } else {
        showBox(False);
    }

    // Five rows stay in view where possible; otherwise the last five, or the first row.
    if (trap.test([&] { return add16(ErsteZeile, kVisibleLogRows) > LogAnzahl; }))
        trap([&] { ErsteZeile = sub16(LogAnzahl, kVisibleLogRows); });
    if (trap.test([&] { return ErsteZeile < 0; }))
        trap([&] { ErsteZeile = 0; });

    trap([&] { deref(LogScrollBar).set(dispid::ScrollPosition, Variant(add16(ErsteZeile, 1))); });
    trap([&] { deref(LogScrollBar).set(dispid::ScrollRefresh, Variant::boolean(True)); });
    trap([&] { ZeigeLogDaten(); });
    // Stored last: an evaluation that did not get here is tried again by the next cycle.
    trap([&] {
        LogSize = T.size;
        LogDatum = T.modified;
    });
}

} // namespace qph
