// Placeholder until its behaviour is built; the file keeps its name.
#include "control/parameter_h.h"

namespace qph {
ParameterH::ParameterH(Site &site) : site_(site), reporter_(site), module_(ModuleState::current()) { createElements(); }
ParameterH::~ParameterH() = default;
Variant ParameterH::get(const Member &m) { return AutomationObject::get(m); }
void ParameterH::set(const Member &m, const Variant &v) { AutomationObject::set(m, v); }
Variant ParameterH::call(const Member &m, std::span<Variant> a) { return AutomationObject::call(m, a); }
void ParameterH::Maschine(Int16) {}
void ParameterH::Start(Bool16) {}
void ParameterH::Rahmen(Variant &, Variant &, Variant &, Int16 &) {}
void ParameterH::UserControl_Resize() {}
void ParameterH::UserControl_Show() {}
void ParameterH::UserControl_Terminate() {}
void ParameterH::Timer_Timer() {}
void ParameterH::Antwort1_Click() {}
void ParameterH::Antwort2_Click() {}
void ParameterH::ZeigeBits(Trap &) {}
void ParameterH::Antwort(Int16) {}
void ParameterH::resizeToDesign() {}
void ParameterH::RahmenUmControl(Trap &) {}
const std::string &ParameterH::Bezeichnung() const { return MaschinenBez.at(0); }
std::string ParameterH::HandshakeName(const std::string &suffix) const { return suffix; }
ObjectRef &ParameterH::element(const char *) { return LogPic; }
} // namespace qph
