#pragma once

#include "automation/automation_object.h"
#include "automation/trap.h"
#include "platform/module_state.h"
#include "platform/site.h"
#include "services/report_error.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace qph {

class LogCutter;

// The dispatch ids of the control's automation interface _ParameterH.
namespace dispid {
inline constexpr Int32 Maschine = 0x68030000;
inline constexpr Int32 Start = 0x68030001;
inline constexpr Int32 Rahmen = 0x60030009;
inline constexpr Int32 ValueEvent = 1; // event Value of __ParameterH, never raised
} // namespace dispid

// The control's instance record and its child elements: ParameterH holds them privately and
// offers them to read through ParameterH::state().
struct ParameterHState {
    // Instance fields, in the order of the instance record; every one starts at zero.
    Bool16 StartWert = False;
    Int16 MaschinenNr = 0;
    Int16 BitsVS = 0;
    Int16 BitsZS = 0;
    Int16 ApparatWert = 0;
    Int16 AuftragWert = 0;
    Int16 StatusWert = 0;
    Int16 Button1Wert = 0;
    Int16 Button2Wert = 0;
    std::array<Int16, 6> AltWerte{};
    std::array<std::string, 5> MaschinenBez;
    Int16 MaschinenAnzahl = 0;
    Int16 LayoutTyp = 0;
    std::string OcxName;
    Bool16 Gestoppt = False;
    std::array<std::string, 100> LogZeilen;
    Int16 LogAnzahl = 0;
    Int16 ErsteZeile = 0;
    double LogDatum = 0;
    Bool16 AnzeigeAktiv = False;
    Int16 FormatDatum = 0;
    Bool16 Initialisiert = False;

    // The size that went with LogDatum, so that a rewrite within one timestamp tick is seen.
    std::int64_t LogSize = -1;
    // The machine whose bits_zs the last poll cycle read into BitsZS (0: none yet).
    Int16 BitsZSMachine = 0;

    // Child elements (see the design layout).
    ObjectRef LogScrollBar, LogPic, AuftragPic, Auftrag, AuftragBeschr, Antwort1, Timer, ServicePic, ServiceSym,
        MaschinenPic, MaschinenSym, Antwort1Beschr, Antwort2Beschr, Antwort2, ApparatPic, Apparat, ApparatBeschr,
        StatusPic, Status, StatusBeschr, VWSLanguage;
    std::array<ObjectRef, 6> LogText; // indices 1..5; 0 unused
};

// The parameter-handling control: follows one machine's handshake, answers its requests and
// shows its error log. All entry points run on the host's user-interface thread and never throw.
class ParameterH final : public AutomationObject, private ParameterHState {
public:
    explicit ParameterH(Site &site);
    ~ParameterH() override;
    ParameterH(const ParameterH &) = delete;
    ParameterH &operator=(const ParameterH &) = delete;

    // The automation interface: Maschine and Start by name or id (write-only), Rahmen as a call.
    std::string className() const override { return "ParameterH"; }
    Variant get(const Member &member) override;
    void set(const Member &member, const Variant &value) override;
    Variant call(const Member &member, std::span<Variant> args) override;

    // Write-only properties.
    void Maschine(Int16 value);
    void Start(Bool16 value);
    // Draws the raised frame on the control's surface.
    void Rahmen(Variant &x1, Variant &y1, Variant &x2, Int16 &y2);

    // Notifications of the container.
    void UserControl_Resize();
    void UserControl_Show();
    void UserControl_Terminate();

    // The instance fields and child elements as they are now, for tests and benchmarks to read.
    const ParameterHState &state() const { return *this; }

    // Events of the child elements (the kit calls them through the handlers given at creation).
    void Timer_Timer();
    void Antwort1_Click();
    void Antwort2_Click();
    void LogScrollBar_NeuePos(Int16 &position);
    void VWSLanguage_LanguageChange(Int32 languageId);

private:
    // Creation of the design layout's elements (element_layout.cpp).
    void createElements();

    // Init (Initialisation and layout).
    void Init();

    // Request-bit display, step 4 of the poll cycle.
    void ShowRequestBits(Trap &trap);
    // Answer keys.
    void WriteAnswer(Int16 value);
    // The control's own resize, untrapped: a failure is its caller's.
    void resizeToDesign();
    // (extent of box − extent of image) / 2 in single precision: centres an image in its box.
    static float Centred(const ObjectRef &box, const ObjectRef &image, const char *extent);
    // The frame around the whole control, as Start and the bits display draw it after clearing.
    void FrameAroundControl();

    // Error-log viewer.
    void LogAuswerten(Int16 Erzwingen);
    void ZeigeLogDaten();

    // The handshake variable of the selected designation with `suffix` (protocol::HandshakeName).
    const std::string &Designation() const; // 9 "Subscript out of range" outside 1..5
    std::string HandshakeName(const std::string &suffix) const;

    Site &site_;
    ReportErrorSink reporter_;
    ModuleState &module_;
    // The log's cutting, with what it learnt of the surface's font, kept while the surface says
    // it measures as before.
    std::unique_ptr<LogCutter> logCutter_;
    std::optional<std::uint64_t> logCutterGeneration_;

    Site &site() { return site_; }
    ErrorSink &errorSink() { return reporter_; }
};

} // namespace qph
