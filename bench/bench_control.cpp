// The control's cost on the panel's user-interface thread, measured on the Qt port with the
// runtime, and the figures that go into bench/README.md printed after the runs.
#include "bench_plant.h"

#include "protocol/error_log.h"
#include "log/log_cutting.h"
#include "log/log_line.h"
#include "log/log_zeilen.h"
#include "platform/module_state.h"
#include "ports/qt/control_surface.h"
#include "ports/qt/ink_fitting_label.h"
#include "ports/qt/text_shaper.h"
#include "support/log_cutting_reference.h"
#include "support/long_words.h"

#include <QApplication>
#include <QEvent>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QTextLayout>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace qph::bench {
namespace {

using benchmark::Counter;

Int16 reportsSoFar() { return ModuleState::current().MeldungAnzahl; }

// The bytes malloc has handed out and not had back, its arenas' and its own mappings'.
std::size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Counters every benchmark of the control carries: writes and reports per iteration.
void countPerIteration(benchmark::State &state, const BenchPlant &plant, const WriteCounts &before, Int16 reports)
{
    state.counters["writes"] = Counter(double(plant.writes().elements - before.elements), Counter::kAvgIterations);
    state.counters["timer"] = Counter(double(plant.writes().timer - before.timer), Counter::kAvgIterations);
    state.counters["reports"] = Counter(double(reportsSoFar() - reports), Counter::kAvgIterations);
}

// What a steady cycle cannot do without: the seven reads from the store, then the log file's
// existence test and modification time.
void PollFloor(benchmark::State &state)
{
    BenchPlant plant;
    const std::shared_ptr<VariableAccess> store = plant.runtime().createVariableAccess();
    FileAccess &files = plant.runtime().files();
    const std::vector<std::string> names(std::begin(BenchPlant::kHandshake), std::end(BenchPlant::kHandshake));
    for (auto _ : state) {
        for (const std::string &name : names)
            benchmark::DoNotOptimize(store->ReadVariable(name));
        benchmark::DoNotOptimize(files.exists(protocol::ErrorLogPath));
        benchmark::DoNotOptimize(files.stamp(protocol::ErrorLogPath));
    }
}
BENCHMARK(PollFloor);

// The floor's parts: the seven store reads alone; the two file calls through the runtime's file
// access; the same two as bare stat() calls on the local file.
void FloorPart(benchmark::State &state)
{
    BenchPlant plant;
    const std::shared_ptr<VariableAccess> store = plant.runtime().createVariableAccess();
    FileAccess &files = plant.runtime().files();
    const std::vector<std::string> names(std::begin(BenchPlant::kHandshake), std::end(BenchPlant::kHandshake));
    const std::string local = plant.logFile();
    struct stat info {};
    for (auto _ : state) {
        switch (state.range(0)) {
        case 0:
            for (const std::string &name : names)
                benchmark::DoNotOptimize(store->ReadVariable(name));
            break;
        case 1:
            benchmark::DoNotOptimize(files.exists(protocol::ErrorLogPath));
            benchmark::DoNotOptimize(files.stamp(protocol::ErrorLogPath));
            break;
        default:
            benchmark::DoNotOptimize(::stat(local.c_str(), &info));
            benchmark::DoNotOptimize(::stat(local.c_str(), &info));
        }
    }
}
BENCHMARK(FloorPart)->ArgName("part")->DenseRange(0, 2);

// A poll cycle in which nothing changed: the values are those shown, the log is as it was read.
void PollCycleSteady(benchmark::State &state)
{
    BenchPlant plant;
    ParameterH &c = plant.control();
    c.Timer_Timer();
    const WriteCounts before = plant.writes();
    const Int16 reports = reportsSoFar();
    for (auto _ : state)
        c.Timer_Timer();
    countPerIteration(state, plant, before, reports);
}
BENCHMARK(PollCycleSteady);

// Lines of logLine() from `first` on, `count` of them.
std::string logLines(unsigned first, unsigned count)
{
    std::string out;
    for (unsigned n = first; n < first + count; ++n)
        out += logLine(n) + "\r\n";
    return out;
}

// A poll cycle that finds the log rewritten with 100 lines it has not seen before, measured with
// the surface's real font. Each version differs in size from the one before, so the change test
// sees every rewrite even within one tick of the file system's clock.
// With `arabic`, the log's text references are looked up in Arabic: lines of right-to-left text
// with the machine's own words and numbers left to right in them.
// Counts the paints the five log rows receive.
class RowPaints : public QObject {
public:
    explicit RowPaints(qt::QtSite &site)
    {
        for (int k = 1; k <= kVisibleLogRows; ++k)
            site.elementWidget("LogText(" + std::to_string(k) + ")")->installEventFilter(this);
    }
    std::uint64_t paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

void LogChanged100Rows(benchmark::State &state)
{
    BenchPlant plant;
    const RowPaints rowPaints(plant.site());
    if (state.range(0) != 0 && !plant.runtime().setLanguage("ar"))
        state.SkipWithError("no Arabic texts");
    ParameterH &c = plant.control();
    unsigned first = 0;
    std::size_t lastSize = 0;
    int unseen = 0;
    const WriteCounts before = plant.writes();
    const Int16 reports = reportsSoFar();
    for (auto _ : state) {
        state.PauseTiming();
        first += 100;
        std::string bytes = logLines(first, 100);
        if (bytes.size() == lastSize)
            bytes += ' ';
        lastSize = bytes.size();
        plant.writeLog(bytes);
        const double shown = c.state().LogDatum;
        state.ResumeTiming();
        c.Timer_Timer();
        if (c.state().LogDatum == shown)
            ++unseen;
    }
    if (unseen > 0)
        state.SkipWithError("a rewrite went unseen");
    countPerIteration(state, plant, before, reports);
    state.counters["paints"] = Counter(double(rowPaints.paints), Counter::kAvgIterations);
    state.counters["rows"] = c.state().LogAnzahl;
    if (c.state().LogAnzahl != kMaxLogRows)
        state.SkipWithError("the log did not fill the table");
}
BENCHMARK(LogChanged100Rows)->ArgName("arabic")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The floor of a rewritten 100-row log: the same kind of 100 new lines, prepared as the control
// prepares them (untimed), each shaped once by the surface (measured once where the shaper does not
// take it), and the five rows shown and painted once in one pass of the event pump.
void LogChanged100RowsFloor(benchmark::State &state)
{
    BenchPlant plant;
    if (state.range(0) != 0 && !plant.runtime().setLanguage("ar"))
        state.SkipWithError("no Arabic texts");
    Surface &surface = plant.site().surface();
    std::array<qt::InkFittingLabel *, kVisibleLogRows> rows{};
    for (std::size_t k = 0; k < rows.size(); ++k)
        rows[k] = qobject_cast<qt::InkFittingLabel *>(plant.site().elementWidget("LogText(" + std::to_string(k + 1) + ")"));
    if (std::find(rows.begin(), rows.end(), nullptr) != rows.end()) {
        state.SkipWithError("the log rows are no ink-fitting labels");
        return;
    }
    LogDateParts dateParts{};
    const LogLookup lookup = [&](const std::string &id) { return plant.runtime().lookupText(id).value_or(id); };
    // Far from the lines LogChanged100Rows shows, so that no width is known from it.
    unsigned first = 1u << 30;
    std::vector<std::string> lines;
    for (auto _ : state) {
        state.PauseTiming();
        first += 100;
        lines.clear();
        for (unsigned n = first; n < first + 100; ++n)
            lines.push_back(PrepareLogLine(logLine(n), 1, dateParts, lookup));
        state.ResumeTiming();
        for (const std::string &line : lines)
            if (!surface.shapeText(line))
                benchmark::DoNotOptimize(surface.textWidth(line));
        for (std::size_t k = 0; k < rows.size(); ++k)
            rows[k]->showText(QString::fromStdString(lines[k]));
        QCoreApplication::processEvents();
    }
}
BENCHMARK(LogChanged100RowsFloor)->ArgName("arabic")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A poll cycle that finds a line appended to the log, as the plant writes it: the first 100
// rows are those shown before, so only their measurement could be saved.
void LogAppended(benchmark::State &state)
{
    BenchPlant plant;
    ParameterH &c = plant.control();
    plant.writeLog(logLines(0, 100));
    c.Timer_Timer();
    unsigned next = 100;
    int unseen = 0;
    const WriteCounts before = plant.writes();
    const Int16 reports = reportsSoFar();
    for (auto _ : state) {
        state.PauseTiming();
        {
            std::ofstream(plant.logFile(), std::ios::binary | std::ios::app) << logLine(next++) << "\r\n";
        }
        const std::int64_t shown = c.state().LogSize;
        state.ResumeTiming();
        c.Timer_Timer();
        if (c.state().LogSize == shown)
            ++unseen;
    }
    countPerIteration(state, plant, before, reports);
    state.counters["rows"] = c.state().LogAnzahl;
    if (unseen > 0)
        state.SkipWithError("an appended line went unseen");
}
BENCHMARK(LogAppended)->Unit(benchmark::kMicrosecond);

// Writes `bytes` of log lines to `path` without holding them in memory, and waits until they
// are on the disk, so that no write-back of a large file runs during the measurement.
void writeLogOfSize(const std::string &path, std::size_t bytes)
{
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        std::size_t written = 0;
        for (unsigned n = 0; written < bytes; ++n) {
            const std::string line = logLine(n) + "\r\n";
            out << line;
            written += line.size();
        }
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// A forced evaluation (as a language change has it) of a log of the given size.
void LogEvaluationBySize(benchmark::State &state)
{
    BenchPlant plant;
    ParameterH &c = plant.control();
    writeLogOfSize(plant.logFile(), static_cast<std::size_t>(state.range(0)));
    const WriteCounts before = plant.writes();
    const Int16 reports = reportsSoFar();
    for (auto _ : state)
        c.VWSLanguage_LanguageChange(0);
    countPerIteration(state, plant, before, reports);
    state.counters["rows"] = c.state().LogAnzahl;
    state.SetLabel(std::to_string(std::filesystem::file_size(plant.logFile())) + " bytes");
}
BENCHMARK(LogEvaluationBySize)->Arg(10 << 10)->Arg(1 << 20)->Arg(100 << 20)->Unit(benchmark::kMicrosecond);

// The display pass over five rows that already show what they should (a scroll to where the
// view is).
void DisplayPassUnchanged(benchmark::State &state)
{
    BenchPlant plant;
    ParameterH &c = plant.control();
    plant.writeLog(logLines(0, 12));
    c.VWSLanguage_LanguageChange(0);
    const WriteCounts before = plant.writes();
    const Int16 reports = reportsSoFar();
    for (auto _ : state) {
        Int16 position = static_cast<Int16>(c.state().ErsteZeile + 1);
        c.LogScrollBar_NeuePos(position);
    }
    countPerIteration(state, plant, before, reports);
}
BENCHMARK(DisplayPassUnchanged);

// One line of 32767 characters of words of 1 to 12 letters, the same in every run.
const std::string &longLine()
{
    static const std::string line = [] {
        std::mt19937 random(9);
        std::string out;
        while (out.size() < kLogLineMaxCharacters) {
            const int letters = 1 + static_cast<int>(random() % 12);
            for (int k = 0; k < letters; ++k)
                out += static_cast<char>('a' + random() % 26);
            out += ' ';
        }
        out.resize(kLogLineMaxCharacters);
        return out;
    }();
    return line;
}

// The surface's real widths of single characters, summed: a measurement whose cost grows with
// the text as the real one does, cheap enough that the step-by-step rule ends within seconds.
struct CharTable {
    std::array<float, 256> widths{};
    float W = 0;
    float operator()(const std::string &text) const
    {
        float sum = 0;
        for (unsigned char ch : text)
            sum += widths[ch];
        return sum;
    }
};

const CharTable &charTable()
{
    static const CharTable table = [] {
        BenchPlant plant;
        CharTable t;
        Surface &surface = plant.site().surface();
        for (int ch = 32; ch < 127; ++ch)
            t.widths[static_cast<std::size_t>(ch)] = surface.textWidth(std::string(1, static_cast<char>(ch)));
        t.W = toSingle(plant.control().state().LogText[1]->get("Width"));
        return t;
    }();
    return table;
}

void CutLongLineProject(benchmark::State &state)
{
    const CharTable &table = charTable();
    std::size_t rows = 0;
    for (auto _ : state) {
        LogCutter cutter(std::cref(table));
        rows = cutter.cut(longLine(), table.W).size();
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(CutLongLineProject)->Unit(benchmark::kMicrosecond);

void CutLongLineReference(benchmark::State &state)
{
    const CharTable &table = charTable();
    std::vector<std::string> rows;
    for (auto _ : state)
        rows = test::referenceCut(longLine(), table.W, std::cref(table));
    LogCutter cutter(std::cref(table));
    const bool same = cutter.cut(longLine(), table.W) == rows;
    state.counters["rows"] = double(rows.size());
    state.counters["same"] = same ? 1 : 0;
    if (!same)
        state.SkipWithError("the project's rows differ from the step-by-step rule's");
}
BENCHMARK(CutLongLineReference)->Unit(benchmark::kMillisecond)->Iterations(1);

// Sets the surface's font to what it is, so that it forgets the widths it has measured: the
// measurements that follow are first measurements, as for lines never shown before.
void forgetWidths(benchmark::State &state, qt::QtSite &site)
{
    state.PauseTiming();
    auto *surface = static_cast<qt::ControlSurface *>(site.widget());
    surface->setFontAttribute("Bold", Variant::boolean(surface->drawingFont().bold() ? True : False));
    state.ResumeTiming();
}

// The surface's shaping of whole lines for the cutting, or none (every piece measured alone).
TextShaping shapingOf(benchmark::State &state, Surface &surface)
{
    if (state.range(0) == 0)
        return {};
    return [&surface](const std::string &text) { return surface.shapeText(text); };
}

// The project's cutting of the same line with the real measurement of the control's surface,
// with and without the surface's shaping of the line as a whole.
void CutLongLineQtMeasure(benchmark::State &state)
{
    BenchPlant plant;
    Surface &surface = plant.site().surface();
    const float W = toSingle(plant.control().state().LogText[1]->get("Width"));
    std::size_t rows = 0;
    for (auto _ : state) {
        forgetWidths(state, plant.site());
        LogCutter cutter([&](const std::string &text) { return surface.textWidth(text); }, shapingOf(state, surface));
        rows = cutter.cut(longLine(), W).size();
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(CutLongLineQtMeasure)->ArgName("shaped")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The long words without a blank of the scripts whose forms change at a cut, as long as the
// plant's longest such lines: 2,000 letters of Arabic, and of Hebrew and Arabic mixed; about 1,500
// bytes of letters with combining marks, and 1,650 of emoji. By script: 1 Arabic, 2 Hebrew and
// Arabic mixed, 3 combining marks, 4 emoji.
const std::string &benchLongWord(std::int64_t script)
{
    static const std::array<std::string, 5> words = [] {
        const std::vector<test::LongWordScript> scripts = test::longWordScripts();
        std::array<std::string, 5> out;
        out[1] = test::longWord(scripts[1].pieces, 2000, 7);
        out[2] = test::longWord(scripts[2].pieces, 2000, 7);
        for (int count = 1000; out[3].size() < 1500; count += 10)
            out[3] = test::longWord(scripts[3].pieces, count, 7);
        for (int count = 400; out[4].size() < 1650; count += 10)
            out[4] = test::longWord(scripts[4].pieces, count, 7);
        return out;
    }();
    return words.at(static_cast<std::size_t>(script));
}

// The first cut of a long word on the surface, as the log evaluation cuts it: measured and shaped,
// with no width known before.
void CutLongWord(benchmark::State &state)
{
    BenchPlant plant;
    Surface &surface = plant.site().surface();
    const float W = toSingle(plant.control().state().LogText[1]->get("Width"));
    const std::string &word = benchLongWord(state.range(0));
    std::size_t rows = 0, measures = 0, bytes = 0;
    for (auto _ : state) {
        forgetWidths(state, plant.site());
        LogCutter cutter(
            [&](const std::string &text) {
                ++measures;
                bytes += text.size();
                return surface.textWidth(text);
            },
            [&](const std::string &text) { return surface.shapeText(text); });
        rows = cutter.cut(word, W).size();
    }
    state.counters["rows"] = double(rows);
    // What the cutting asks the surface to measure (the widths the shaping gives are not counted).
    state.counters["measures"] = Counter(double(measures), Counter::kAvgIterations);
    state.counters["bytes"] = Counter(double(bytes), Counter::kAvgIterations);
    state.SetLabel(std::to_string(word.size()) + " bytes");
}
BENCHMARK(CutLongWord)->ArgName("script")->DenseRange(1, 4)->Unit(benchmark::kMicrosecond);

// Its floor: one shaping of the whole word, the surface's one measurement of it.
void LongWordFloor(benchmark::State &state)
{
    BenchPlant plant;
    Surface &surface = plant.site().surface();
    const std::string &word = benchLongWord(state.range(0));
    for (auto _ : state) {
        forgetWidths(state, plant.site());
        benchmark::DoNotOptimize(surface.textWidth(word));
    }
}
BENCHMARK(LongWordFloor)->ArgName("script")->DenseRange(1, 4)->Unit(benchmark::kMicrosecond);

// The same words cut by the step-by-step rule once, with the surface's measurement: whether the
// project's rows are the rule's.
void CutLongWordReference(benchmark::State &state)
{
    BenchPlant plant;
    Surface &surface = plant.site().surface();
    const float W = toSingle(plant.control().state().LogText[1]->get("Width"));
    const std::string &word = benchLongWord(state.range(0));
    const TextMeasure measure = [&](const std::string &text) { return surface.textWidth(text); };
    std::vector<std::string> rows;
    for (auto _ : state)
        rows = test::referenceCut(word, W, measure);
    LogCutter cutter(measure, [&](const std::string &text) { return surface.shapeText(text); });
    state.counters["same"] = cutter.cut(word, W) == rows ? 1 : 0;
    state.counters["rows"] = double(rows.size());
}
BENCHMARK(CutLongWordReference)
    ->ArgName("script")
    ->DenseRange(1, 4)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(1); // half a minute a run: once is enough to compare the rows

// The surface's first measurement of one prepared log line, and the cutting of 100 such lines
// with it (measurements counted): the share of text measurement in an evaluation.
void TextWidthOfLine(benchmark::State &state)
{
    BenchPlant plant;
    Surface &surface = plant.site().surface();
    const std::string line = plant.control().state().LogZeilen[0];
    for (auto _ : state) {
        forgetWidths(state, plant.site());
        benchmark::DoNotOptimize(surface.textWidth(line));
    }
    state.SetLabel(std::to_string(line.size()) + " bytes");
}
BENCHMARK(TextWidthOfLine);

// The same line shaped whole by HarfBuzz as the surface shapes a log line, and the widths of
// its starts at every blank taken from that shaping: what one line costs the cutting now,
// against Qt's one measurement below.
void ShapeOfLine(benchmark::State &state)
{
    BenchPlant plant;
    auto *surface = static_cast<qt::ControlSurface *>(plant.site().widget());
    qt::TextShaper shaper(QFont(surface->drawingFont(), surface));
    const std::string line = plant.control().state().LogZeilen[0];
    std::size_t known = 0;
    for (auto _ : state) {
        const auto shaped = shaper.shape(line, 15);
        if (!shaped) {
            state.SkipWithError("the line was not shaped");
            break;
        }
        known = 0;
        for (std::size_t at = line.find(' '); at != std::string::npos; at = line.find(' ', at + 1))
            known += shaped->width(0, at).has_value() ? 1 : 0;
    }
    state.SetLabel(std::to_string(line.size()) + " bytes, " + std::to_string(known) + " starts known");
}
BENCHMARK(ShapeOfLine);

// The heap a kept shaping holds, per byte of its line: the 100 lines of a rewritten log shaped
// and kept, as the surface keeps them between evaluations. The surface bounds what it keeps by
// the bytes of the lines, so this is what that bound costs in memory.
void KeptShapingBytes(benchmark::State &state)
{
    BenchPlant plant;
    if (state.range(0) != 0 && !plant.runtime().setLanguage("ar"))
        state.SkipWithError("no Arabic texts");
    auto *surface = static_cast<qt::ControlSurface *>(plant.site().widget());
    qt::TextShaper shaper(QFont(surface->drawingFont(), surface));
    plant.writeLog(logLines(0, 100));
    plant.control().Timer_Timer();
    const auto &lines = plant.control().state().LogZeilen;
    std::size_t textBytes = 0;
    for (const std::string &line : lines)
        textBytes += line.size();
    double perByte = 0;
    for (auto _ : state) {
        std::vector<std::shared_ptr<const ShapedText>> kept;
        kept.reserve(lines.size());
        const std::size_t before = heapInUse();
        for (const std::string &line : lines)
            kept.push_back(shaper.shape(line, 15));
        perByte = double(heapInUse() - before) / double(textBytes);
        if (std::count(kept.begin(), kept.end(), nullptr) > 0) {
            state.SkipWithError("a line was not shaped");
            break;
        }
    }
    state.counters["heapPerTextByte"] = perByte;
    state.SetLabel(std::to_string(lines.size()) + " lines, " + std::to_string(textBytes) + " bytes");
}
BENCHMARK(KeptShapingBytes)->ArgName("arabic")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Qt's measurement of the same line in the surface's font, with and without shaping (kerning,
// ligatures): what the shaping of new text costs.
void QtAdvanceOfLine(benchmark::State &state)
{
    BenchPlant plant;
    auto *surface = static_cast<qt::ControlSurface *>(plant.site().widget());
    QFont font = surface->drawingFont();
    if (state.range(0) != 0)
        font.setStyleStrategy(QFont::PreferNoShaping);
    const QFontMetricsF metrics(font, surface);
    const QString line = QString::fromStdString(plant.control().state().LogZeilen[0]);
    for (auto _ : state)
        benchmark::DoNotOptimize(metrics.horizontalAdvance(line));
    // The width shows whether leaving out the shaping would change what the operator sees.
    const QFontInfo info(font);
    state.SetLabel(info.family().toStdString() + " " + std::to_string(info.pointSizeF()) + " pt" +
                   (info.bold() ? " bold" : "") + ", " + std::to_string(metrics.horizontalAdvance(line)) + " px");
}
BENCHMARK(QtAdvanceOfLine)->ArgName("noShaping")->Arg(0)->Arg(1);

// One QTextLayout of the same line and the x of every blank in it: what measuring all of a line's
// prefixes from one shaping would cost against the separate measurements the cutting takes.
void QtLayoutOfLine(benchmark::State &state)
{
    BenchPlant plant;
    auto *surface = static_cast<qt::ControlSurface *>(plant.site().widget());
    const QString line = QString::fromStdString(plant.control().state().LogZeilen[0]);
    for (auto _ : state) {
        QTextLayout layout(line, surface->drawingFont(), surface);
        layout.beginLayout();
        const QTextLine row = layout.createLine();
        layout.endLayout();
        for (qsizetype k = line.indexOf(' '); k >= 0; k = line.indexOf(' ', k + 1))
            benchmark::DoNotOptimize(row.cursorToX(int(k)));
    }
}
BENCHMARK(QtLayoutOfLine);

// The plant's line with its words in Arabic: a right-to-left line with the machine's
// left-to-right words and numbers in it, shaped run by run as the Latin lines are.
std::string inArabic(std::string line)
{
    static const std::pair<const char *, const char *> words[] = {
        {"Ventil", "صمام"},   {"Pumpe", "مضخة"},     {"Kreis", "دائرة"},    {"Sensor", "مستشعر"},
        {"Antrieb", "محرك"}, {"Zylinder", "أسطوانة"}, {"Schieber", "منزلق"}};
    for (const auto &[german, arabic] : words)
        for (std::size_t at = line.find(german); at != std::string::npos; at = line.find(german, at))
            line.replace(at, std::strlen(german), arabic);
    return line;
}

void CutHundredLinesQtMeasure(benchmark::State &state)
{
    BenchPlant plant;
    Surface &surface = plant.site().surface();
    const float W = toSingle(plant.control().state().LogText[1]->get("Width"));
    std::vector<std::string> lines;
    LogDateParts dateParts{};
    for (unsigned n = 0; n < 100; ++n) {
        const std::string line = PrepareLogLine(logLine(n), 1, dateParts, [&](const std::string &id) {
            return plant.runtime().lookupText(id).value_or(id);
        });
        lines.push_back(state.range(1) != 0 ? inArabic(line) : line);
    }
    std::uint64_t measures = 0, characters = 0, rows = 0;
    for (auto _ : state) {
        forgetWidths(state, plant.site());
        LogCutter cutter(
            [&](const std::string &text) {
                ++measures;
                characters += text.size();
                return surface.textWidth(text);
            },
            shapingOf(state, surface));
        rows = 0;
        for (const std::string &line : lines)
            rows += cutter.cut(line, W).size();
    }
    state.counters["measures"] = Counter(double(measures), Counter::kAvgIterations);
    state.counters["bytes"] = Counter(double(characters), Counter::kAvgIterations);
    state.counters["rows"] = double(rows);
}
BENCHMARK(CutHundredLinesQtMeasure)
    ->ArgNames({"shaped", "arabic"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// A log row's text changing, as a display pass of a changed log does it for each of its five
// rows: QLabel's own setText against the kit's label, which also finds, at the row's next paint,
// where the text's ink lies to keep a hamza or the dots of an umlaut inside the row. The rows are
// those of real lines, in German or in Arabic (each beginning with the hamza of "بدأ", so that the
// whole line is measured), two taking turns with a number of their own, so that every call shows a
// text no row has shown (rows that scroll on share what they found).
void ShowLogRowText(benchmark::State &state)
{
    BenchPlant plant;
    QWidget *row = plant.site().elementWidget("LogText(1)");
    Surface &surface = plant.site().surface();
    const float W = toSingle(plant.control().state().LogText[1]->get("Width"));
    LogCutter cutter([&](const std::string &text) { return surface.textWidth(text); },
                     [&](const std::string &text) { return surface.shapeText(text); });
    LogDateParts dateParts{};
    std::array<QString, 2> rows;
    for (unsigned n = 0; n < rows.size(); ++n) {
        const std::string line = PrepareLogLine(logLine(n), 1, dateParts, [&](const std::string &id) {
            return plant.runtime().lookupText(id).value_or(id);
        });
        rows[n] = QString::fromStdString(cutter.cut(state.range(1) != 0 ? "بدأ " + inArabic(line) : line, W).front());
    }
    QLabel plain;
    qt::InkFittingLabel fitted;
    for (QLabel *label : {&plain, static_cast<QLabel *>(&fitted)}) {
        label->setTextFormat(Qt::PlainText);
        label->setFont(row->font());
        label->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
        label->setGeometry(row->geometry());
    }
    std::size_t k = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString text = rows[k & 1] + QLatin1Char(' ') + QString::number(k);
        ++k;
        state.ResumeTiming();
        if (state.range(0) != 0) {
            fitted.showText(text);
            benchmark::DoNotOptimize(fitted.inkShift());
        } else {
            plain.setText(text);
        }
    }
    state.SetLabel(std::to_string(rows[0].size()) + " characters, lowered by " + std::to_string(fitted.inkShift()));
}
BENCHMARK(ShowLogRowText)->ArgNames({"inkFitted", "arabic"})->ArgsProduct({{0, 1}, {0, 1}});

// Keeps what the figures need from every run while the console shows them as usual.
class FigureReporter : public benchmark::ConsoleReporter {
public:
    struct Result {
        double seconds = 0; // real time per iteration
        double cpuSeconds = 0;
        std::map<std::string, double> counters;
        bool failed = false;
    };
    std::map<std::string, Result> results;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            // With repetitions, the median stands for the benchmark.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type != Run::RT_Iteration && !median)
                continue;
            const std::string &args = run.run_name.args;
            Result &r = results[run.run_name.function_name + (args.empty() ? "" : "/" + args)];
            r.failed = run.error_occurred;
            r.seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            r.cpuSeconds = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            for (const auto &[name, counter] : run.counters)
                r.counters[name] = counter.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    const Result *find(const std::string &name) const
    {
        const auto it = results.find(name);
        return it == results.end() || it->second.failed ? nullptr : &it->second;
    }
};

void row(const char *figure, const std::string &value, const char *goal, bool met)
{
    std::printf("| %s | %s | %s | %s |\n", figure, value.c_str(), goal, met ? "met" : "MISSED");
}

std::string format(const char *fmt, double a, double b = 0, double c = 0)
{
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, fmt, a, b, c);
    return buffer;
}

void printFigures(const FigureReporter &r)
{
    std::printf("\n| Figure | Measured | Goal | |\n|---|---|---|---|\n");
    const auto *floor = r.find("PollFloor");
    const auto *cycle = r.find("PollCycleSteady");
    if (floor && cycle)
        row("steady poll cycle / floor (7 store reads + the file access's exists + stamp)",
            format("%.1f us / %.1f us = %.2f", cycle->seconds * 1e6, floor->seconds * 1e6,
                   cycle->seconds / floor->seconds) +
                format("; %.0f element writes, %.0f timer switches, %.0f reports", cycle->counters.at("writes"),
                       cycle->counters.at("timer"), cycle->counters.at("reports")),
            "<= 2, 0 writes", cycle->seconds <= 2 * floor->seconds && cycle->counters.at("writes") == 0);
    const auto *reads = r.find("FloorPart/part:0");
    const auto *fileCalls = r.find("FloorPart/part:1");
    const auto *stats = r.find("FloorPart/part:2");
    if (cycle && reads && fileCalls && stats)
        std::printf("| (floor's parts: 7 store reads %.2f us, exists + stamp %.1f us, two bare stat() %.1f us; "
                    "cycle / (reads + bare stats) = %.1f) | | | |\n",
                    reads->seconds * 1e6, fileCalls->seconds * 1e6, stats->seconds * 1e6,
                    cycle->seconds / (reads->seconds + stats->seconds));
    for (const auto &[name, figure] :
         {std::pair{"LogChanged100Rows/arabic:0", "log evaluation, changed 100-row file, real font"},
          std::pair{"LogChanged100Rows/arabic:1", "the same with the texts in Arabic (right to left)"}})
        if (const auto *changed = r.find(name))
            std::printf("| %s | %s | | |\n", figure,
                        format("%.0f us (CPU %.0f us)", changed->seconds * 1e6, changed->cpuSeconds * 1e6).c_str());
    for (const auto &[arabic, script] : {std::pair{"0", "Latin"}, std::pair{"1", "Arabic"}}) {
        const auto *changed = r.find(std::string("LogChanged100Rows/arabic:") + arabic);
        const auto *floor = r.find(std::string("LogChanged100RowsFloor/arabic:") + arabic);
        if (changed && floor) {
            const std::string figure = std::string("rewritten 100-row log / its floor (the same lines shaped once, "
                                                   "five rows painted once), ") + script;
            row(figure.c_str(),
                format("%.0f us / %.0f us = %.2f", changed->seconds * 1e6, floor->seconds * 1e6,
                       changed->seconds / floor->seconds) +
                    format("; %.0f row paints", changed->counters.at("paints")),
                "<= 1.2", changed->seconds <= 1.2 * floor->seconds);
        }
    }
    for (const auto &[script, name] :
         {std::pair{"1", "Arabic, 2,000 letters"}, std::pair{"2", "Hebrew and Arabic mixed, 2,000 letters"},
          std::pair{"3", "combining marks, about 1,500 bytes"}, std::pair{"4", "emoji, about 1,650 bytes"}}) {
        const auto *cut = r.find(std::string("CutLongWord/script:") + script);
        const auto *floor = r.find(std::string("LongWordFloor/script:") + script);
        const auto *reference = r.find(std::string("CutLongWordReference/script:") + script);
        if (!cut || !floor)
            continue;
        const bool same = reference && reference->counters.at("same") == 1;
        const std::string figure = std::string("long word without blanks (") + name + ") / its floor (one shaping of that line)";
        row(figure.c_str(),
            format("%.0f us / %.0f us = %.1f", cut->seconds * 1e6, floor->seconds * 1e6, cut->seconds / floor->seconds) +
                format("; %.0f rows", cut->counters.at("rows")) +
                (!reference ? std::string(", the rule not run")
                 : same     ? format(", the rule's rows (the rule took %.0f ms)", reference->seconds * 1e3)
                            : std::string(", OTHER ROWS than the rule's")),
            "<= 10, the rule's rows", cut->seconds <= 10 * floor->seconds && (same || !reference));
    }
    const auto *small = r.find("LogEvaluationBySize/10240");
    const auto *medium = r.find("LogEvaluationBySize/1048576");
    const auto *large = r.find("LogEvaluationBySize/104857600");
    if (small && medium && large)
        row("log evaluation 10 KB / 1 MB / 100 MB", format("%.0f / %.0f / %.0f us", small->seconds * 1e6,
                                                           medium->seconds * 1e6, large->seconds * 1e6) +
                format("; 100 MB / 10 KB = %.2f", large->seconds / small->seconds),
            "<= 1.2", large->seconds <= 1.2 * small->seconds);
    const auto *reference = r.find("CutLongLineReference");
    const auto *project = r.find("CutLongLineProject");
    if (reference && project)
        row("cutting a 32767-character line: step-by-step rule / project",
            format("%.0f ms / %.0f us = %.0f", reference->seconds * 1e3, project->seconds * 1e6,
                   reference->seconds / project->seconds) +
                format("; %.0f rows, same rows", reference->counters.at("rows")),
            ">= 100", reference->seconds >= 100 * project->seconds && reference->counters.at("same") == 1);
    const auto *measured = r.find("CutLongLineQtMeasure/shaped:0");
    const auto *shaped = r.find("CutLongLineQtMeasure/shaped:1");
    if (measured && shaped)
        std::printf("| (the same line cut with the surface's real measurement: pieces measured alone / "
                    "line shaped whole) | %.0f us / %.0f us | | |\n",
                    measured->seconds * 1e6, shaped->seconds * 1e6);
    for (const char *arabic : {"0", "1"}) {
        const std::string name = "CutHundredLinesQtMeasure/shaped:";
        const auto *hundredMeasured = r.find(name + "0/arabic:" + arabic);
        const auto *hundredShaped = r.find(name + "1/arabic:" + arabic);
        if (hundredMeasured && hundredShaped)
            std::printf("| (cutting 100 new log lines%s, real font: pieces measured alone / lines shaped whole) | "
                        "%.0f us, %.0f measurements / %.0f us, %.0f measurements | | |\n",
                        *arabic == '1' ? " in Arabic" : "", hundredMeasured->seconds * 1e6,
                        hundredMeasured->counters.at("measures"), hundredShaped->seconds * 1e6,
                        hundredShaped->counters.at("measures"));
    }
    const auto *keptLatin = r.find("KeptShapingBytes/arabic:0");
    const auto *keptArabic = r.find("KeptShapingBytes/arabic:1");
    if (keptLatin && keptArabic)
        std::printf("| (heap a kept shaping holds per byte of its line, 100 log lines: Latin / Arabic) | "
                    "%.1f / %.1f bytes | | |\n",
                    keptLatin->counters.at("heapPerTextByte"), keptArabic->counters.at("heapPerTextByte"));
    if (const auto *appended = r.find("LogAppended"))
        std::printf("| (the same with a line appended: the first 100 rows as before) | %.0f us (CPU %.0f us) | | |\n",
                    appended->seconds * 1e6, appended->cpuSeconds * 1e6);
    if (const auto *pass = r.find("DisplayPassUnchanged"))
        row("display pass over five unchanged rows",
            format("%.0f element writes (%.1f us a pass)", pass->counters.at("writes"), pass->seconds * 1e6), "0",
            pass->counters.at("writes") == 0);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("| peak resident memory of this benchmark process | %.1f MB | | |\n", usage.ru_maxrss / 1024.0);
}

} // namespace
} // namespace qph::bench

int main(int argc, char **argv)
{
    // Offscreen unless told otherwise: the benchmarks need fonts, not a display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Nobody is there to close a message box; its text goes to the runtime's report log.
    qputenv("QPH_MSGBOX_AUTOCLOSE", "1");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    qph::bench::FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    qph::bench::printFigures(reporter);
    benchmark::Shutdown();
    return 0;
}
