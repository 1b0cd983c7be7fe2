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
class LogDatei {
public:
    explicit LogDatei(std::unique_ptr<TextFile> file) : file_(std::move(file))
    {
        if (!file_)
            raise(err::BadFileName);
    }
    ~LogDatei()
    {
        if (open_)
            try {
                file_->close();
            } catch (...) {
                // Leaving by a failure already; the first failure is the one that counts.
            }
    }
    LogDatei(const LogDatei &) = delete;
    LogDatei &operator=(const LogDatei &) = delete;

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

bool sichtbar(const ObjectRef &element) { return toBoolean(deref(element).get("Visible")) != False; }

} // namespace

void ParameterH::LogAuswerten(Int16 Erzwingen)
{
    // Mixed trap: untrapped up to the first line, so those failures are the caller's; silent
    // while a line is prepared, cut and appended; armed from the next end-of-file test on.
    Trap trap(reporter_, "LogAuswerten", Trap::Mode::NamingOnly);
    FileAccess &files = site_.files();

    // LogPic and then LogScrollBar change their visibility together, and only when needed.
    auto boxZeigen = [&](Bool16 zeigen) {
        if (trap.test([&] { return sichtbar(LogPic) != (zeigen != False); })) {
            trap([&] { deref(LogPic).set("Visible", Variant::boolean(zeigen)); });
            trap([&] { deref(LogScrollBar).set("Visible", Variant::boolean(zeigen)); });
        }
    };

    if (!files.exists(protocol::ErrorLogPath)) {
        LogAnzahl = 0;
        boxZeigen(False);
        return;
    }
    const FileStamp T = files.stamp(protocol::ErrorLogPath);
    if (Erzwingen != True && T.modified == LogDatum && T.size == LogGroesse)
        return;

    LogDatei datei(files.open(protocol::ErrorLogPath));
    LogAnzahl = 0;
    LogDatumTeile teile{};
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

    auto zeileAufnehmen = [&](const std::string &gelesen) {
        std::string zeile = gelesen;
        trap([&] { zeile = LogZeileVorbereiten(gelesen, FormatDatum, teile, lookup); });
        // A line that cannot be cut still shows, as one row.
        std::vector<std::string> reihen{std::string(trimmed(zeile, kRowBlanks))};
        trap([&] {
            const float W = toSingle(deref(LogText[1]).get("Width"));
            reihen = cutter.cut(zeile, W, static_cast<std::size_t>(kMaxLogZeilen - LogAnzahl));
        });
        for (const std::string &reihe : reihen)
            trap([&] {
                if (LogAnzahl < kMaxLogZeilen) {
                    logZeile(LogZeilen, LogAnzahl) = reihe;
                    LogAnzahl = add16(LogAnzahl, 1);
                }
            });
    };

    bool endeGeprueft = true;
    bool amEnde = datei->atEnd();
    while (!amEnde) {
        std::string zeile;
        bool gelesen = false;
        trap([&] {
            zeile = datei->readLine();
            gelesen = true;
        });
        // A file that can tell neither its end nor its next line is given up, never looped on.
        if (!gelesen && !endeGeprueft)
            break;
        trap.setMode(Trap::Mode::Silent);
        if (gelesen)
            zeileAufnehmen(zeile);
        trap.setMode(Trap::Mode::Armed);
        // The table is full: reading on would show nothing more.
        if (LogAnzahl >= kMaxLogZeilen)
            break;
        endeGeprueft = false;
        trap([&] {
            amEnde = datei->atEnd();
            endeGeprueft = true;
        });
    }
    trap([&] { datei.close(); });

    if (trap.test([&] { return LogAnzahl != 0; })) {
        boxZeigen(True);
        trap([&] {
            const Int16 bereich = LogAnzahl > kSichtbareLogZeilen ? LogAnzahl : kSichtbareLogZeilen;
            deref(LogScrollBar).set(dispid::ScrollMax, Variant(bereich));
        });
    } else {
        boxZeigen(False);
    }

    // Five rows stay in view where possible; otherwise the last five, or the first row.
    if (trap.test([&] { return add16(ErsteZeile, kSichtbareLogZeilen) > LogAnzahl; }))
        trap([&] { ErsteZeile = sub16(LogAnzahl, kSichtbareLogZeilen); });
    if (trap.test([&] { return ErsteZeile < 0; }))
        trap([&] { ErsteZeile = 0; });

    trap([&] { deref(LogScrollBar).set(dispid::ScrollPosition, Variant(add16(ErsteZeile, 1))); });
    trap([&] { deref(LogScrollBar).set(dispid::ScrollRefresh, Variant::boolean(True)); });
    trap([&] { ZeigeLogDaten(); });
    // Stored last: an evaluation that did not get here is tried again by the next cycle.
    trap([&] {
        LogGroesse = T.size;
        LogDatum = T.modified;
    });
}

} // namespace qph
