/*
 * Sets up one started control on a small plant in a temporary folder, so that benchmarks can drive
 * it and count its element writes. The constructor writes the text table, builds the runtime from
 * the project text, seeds the error log and the machine symbol, then makes the services and the
 * site, whose callback creates the control. The control gets a counting site in place of the Qt
 * site, so a property write passes a CountingElement, which raises a counter in the plant's
 * WriteCounts and hands the write on. The module state is reset before the control is made and
 * again after it is gone. The log text depends on line numbers alone, so runs are repeatable.
 */
#include "bench_plant.h"

#include "protocol/error_log.h"
#include "log/log_zeilen.h"
#include "platform/forwarding_site.h"
#include "platform/module_state.h"
#include "runtime/project/project.h"

#include <QImage>
#include <QWidget>

#include <filesystem>

#include <fstream>
#include <stdexcept>

namespace qph::bench {

namespace {

// The plant's line configuration and the handshake of M1; the values are those of a machine
// that waits for nothing.
const char *kProject = R"(
[project]
name = "Bench plant"
screen_width = 1280
run_folder = "run"

[texts]
table = "texts.csv"
language = "de"

[files]
code_page = "WINDOWS-1252"
drives = { C = "drive_c" }

[[pages]]
name = "Line"
slots = [{ maschine = 1 }]

[[tags]]
name = "parameter<.maschinenanzahl>"
type = "integer"
value = 1
[[tags]]
name = "parameter<.maschinenbez_1>"
type = "string"
value = "M1"
[[tags]]
name = "parameter<.aufloesung>"
type = "integer"
value = 1280
[[tags]]
name = "Ch-1.param_client<.formatdatum>"
type = "integer"
value = 1
[[tags]]
name = "Ch-1.param_client<.arabisch>"
type = "boolean"
value = false
[[tags]]
name = "Ch1.M1_T_rezept<.mM1_mw_ph_apparat>"
type = "integer"
value = 2
[[tags]]
name = "Ch1.M1_T_rezept<.mM1_mw_ph_auftrag>"
type = "integer"
value = 3
[[tags]]
name = "Ch1.M1_T_rezept<.mM1_mw_ph_status>"
type = "integer"
value = 1
[[tags]]
name = "Ch1.M1_T_rezept<.mM1_mw_ph_button1>"
type = "integer"
value = 0
[[tags]]
name = "Ch1.M1_T_rezept<.mM1_mw_ph_button2>"
type = "integer"
value = 0
[[tags]]
name = "Ch1.M1_T_rezept<.mM1_mw_ph_bits_vs>"
type = "integer"
value = 0
[[tags]]
name = "Ch1.M1_T_rezept<.mM1_mw_ph_bits_zs>"
type = "integer"
value = 0
)";

// The numbers that end the first five keys match the handshake values in kProject (apparat 2,
// auftrag 3, status 1, both buttons 0), and logLine() refers to @Err.1 to @Err.3. Change these
// places together.
const char *kTexts = "id,de,en,ar\n"
                     "@QuenloParameterHandling.Unit.2,Presse,Press,مكبس\n"
                     "@QuenloParameterHandling.Order.3,Auftrag 3,Order 3,الطلب 3\n"
                     "@QuenloParameterHandling.State.1,Bereit,Ready,جاهز\n"
                     "@QuenloParameterHandling.ButtonOK.0,OK,OK,موافق\n"
                     "@QuenloParameterHandling.ButtonRepeat.0,Wiederholen,Repeat,إعادة\n"
                     "@Err.1,Druck im Kreis zu niedrig,Pressure in the circuit too low,الضغط في الدائرة منخفض جدا\n"
                     "@Err.2,Schutztür offen,Guard door open,باب الحماية مفتوح\n"
                     "@Err.3,Temperatur des Öls über dem Grenzwert,Oil temperature above its limit,"
                     "درجة حرارة الزيت فوق الحد\n";

// Stands in front of one child element and counts what the control writes to it.
class CountingElement final : public AutomationObject {
public:
    // The counter is held by reference, so it must outlive the element.
    CountingElement(ObjectRef inner, std::uint64_t &count) : inner_(std::move(inner)), count_(count) {}
    std::string className() const override { return inner_->className(); }
    Variant get(const Member &member) override { return inner_->get(member); }
    void set(const Member &member, const Variant &value) override
    {
        // Counted before the write is passed on, so a set() that throws is counted too. Reads and
        // calls are not.
        ++count_;
        inner_->set(member, value);
    }
    Variant call(const Member &member, std::span<Variant> args) override { return inner_->call(member, args); }

private:
    ObjectRef inner_;
    std::uint64_t &count_;
};

} // namespace

// The Qt site as the control sees it, with a CountingElement in front of every element it makes.
class CountingSite final : public ForwardingSite {
public:
    CountingSite(Site &inner, WriteCounts &writes) : ForwardingSite(inner), writes_(writes) {}
    ObjectRef createElement(const ElementDesign &design) override
    {
        // The counter is chosen once, when the element is made; later writes go straight to it.
        std::uint64_t &count = design.displayName() == "Timer" ? writes_.timer : writes_.elements;
        return std::make_shared<CountingElement>(inner().createElement(design), count);
    }

private:
    WriteCounts &writes_;
};

namespace {

// Binary mode keeps CR LF and UTF-8 bytes as given, and an existing file is replaced.
void writeFile(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // One check covers a failed open, write or flush, because the stream keeps its error state.
    // The destructor would close the file without reporting an error.
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
}

} // namespace

// Each name must be spelled as in the [[tags]] of kProject.
const char *const BenchPlant::kHandshake[7] = {
    "Ch1.M1_T_rezept<.mM1_mw_ph_apparat>", "Ch1.M1_T_rezept<.mM1_mw_ph_auftrag>",
    "Ch1.M1_T_rezept<.mM1_mw_ph_status>",  "Ch1.M1_T_rezept<.mM1_mw_ph_button1>",
    "Ch1.M1_T_rezept<.mM1_mw_ph_button2>", "Ch1.M1_T_rezept<.mM1_mw_ph_bits_vs>",
    "Ch1.M1_T_rezept<.mM1_mw_ph_bits_zs>",
};

BenchPlant::BenchPlant(bool ticking)
{
    if (!dir_.isValid())
        throw std::runtime_error("no temporary folder");
    const std::string folder = dir_.path().toStdString();
    // kProject names this file as its text table, so it is written before the runtime is built.
    writeFile(folder + "/texts.csv", kTexts);
    runtime_ = std::make_unique<runtime::HmiRuntime>(runtime::Project::parse(kProject, folder, "project.toml"),
                                                     runtime::HmiRuntime::Options{false});
    // A path without a local counterpart becomes an empty string, which the next check turns into
    // an exception.
    logFile_ = runtime_->localPath(protocol::ErrorLogPath).value_or("");
    if (logFile_.empty())
        throw std::runtime_error("the log path has no local file");
    // An ofstream creates no folders, so without this writeLog() would throw.
    std::filesystem::create_directories(std::filesystem::path(logFile_).parent_path());
    // Gives two lines: the first has 60 bytes with its CR LF, which is still under 100, and the
    // second brings it to 130.
    writeLog(logOfSize(100));
    // The machine's symbol, which Start loads; any format Qt reads will do under the kit's name.
    std::filesystem::create_directories(folder + "/Standard");
    QImage symbol(40, 40, QImage::Format_RGB32);
    symbol.fill(Qt::darkGreen);
    // The format is named because Qt would otherwise choose it by the .gif suffix, and Qt does not
    // write GIF.
    symbol.save(QString::fromStdString(folder + "/Standard/MachineSymbol_M1_1280.gif"), "PNG");

    // Nothing left by an earlier plant in the same process may reach the new control.
    ModuleState::current() = ModuleState{};
    services_ = std::make_unique<runtime::RuntimeServices>(*runtime_);
    // The control is made on a counting site in front of the Qt site, so that every element it
    // creates counts its writes.
    site_ = std::make_unique<qt::QtSite>(*services_, nullptr, [this](Site &inner) {
        // The plant owns the counting site, since the control is given it by reference. Use no
        // site_ in this callback: the pointer is not assigned until the QtSite constructor has
        // returned.
        counting_ = std::make_unique<CountingSite>(inner, writes_);
        return std::make_shared<ParameterH>(*counting_);
    });
    site_->widget()->show();

    ParameterH &c = control();
    // The machine number is set before Start, so that the control starts as M1, the one machine of
    // kProject.
    c.set("Maschine", Variant(Int16(1)));
    c.set("Start", Variant::boolean(True));
    if (!ticking)
        site_->element("Timer")->set("Interval", Variant(Int32(3'600'000)));
}

// Users go before what they use: the site with its control, then the counting site, then the
// services. The module state is cleared once they are gone. The runtime and then the temporary
// folder follow as members, in reverse order of declaration.
BenchPlant::~BenchPlant()
{
    site_.reset();
    counting_.reset();
    services_.reset();
    ModuleState::current() = ModuleState{};
}

void BenchPlant::writeLog(const std::string &bytes) const { writeFile(logFile_, bytes); }

// The same n gives the same line, with numbers not padded. For n = 30 it begins "2026-12-3
// 6:30:30;M1 @Err.1! Nr. 30 " and goes on with five pairs, the first "Kreis 30".
std::string logLine(unsigned n)
{
    static const char *const words[] = {"Ventil", "Pumpe", "Kreis", "Sensor", "Antrieb", "Zylinder", "Schieber"};
    std::string line = "2026-12-" + std::to_string(1 + n % 28) + " " + std::to_string(n % 24) + ":" +
                       std::to_string(n % 60) + ":" + std::to_string((n * 7) % 60) + ";M1 @Err." +
                       std::to_string(1 + n % 3) + "! Nr. " + std::to_string(n) + " ";
    // Three to six pairs of word and number, so that line lengths vary.
    for (unsigned k = 0; k < 3 + n % 4; ++k)
        line += std::string(words[(n + k) % 7]) + " " + std::to_string(n % 97) + " ";
    return line;
}

// The size is tested before a line is added, so the result overshoots by less than one line, and 0
// bytes gives an empty string.
std::string logOfSize(std::size_t bytes)
{
    std::string out;
    // The spare 200 bytes take the overshoot of the last line without another allocation.
    out.reserve(bytes + 200);
    for (unsigned n = 0; out.size() < bytes; ++n)
        out += logLine(n) + "\r\n";
    return out;
}

} // namespace qph::bench
