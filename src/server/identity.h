#pragma once

#include "automation/types.h"
#include "server/com_types.h"

#include <array>
#include <cstdint>
#include <string_view>

// The identity of the library and its control class, as hosts and page designers find them.
// Everything that names the library (registration, the entry points, the package, the Designer
// plugin) reads it from here.
namespace qph::server {

struct TypeLibrary {
    std::string_view name;
    Guid libId;
    std::uint16_t majorVersion;
    std::uint16_t minorVersion;
    std::uint32_t locale;
    std::string_view helpString;
};

struct MemberInfo {
    std::string_view name;
    Int32 dispid;
    std::string_view kind;      // "propput", "method", "event"
    std::string_view signature; // parameters as the type library declares them
};

struct InterfaceInfo {
    std::string_view name;
    Guid iid;
    std::string_view flags; // type flags, comma-separated
};

inline constexpr TypeLibrary kTypeLibrary{
    "QuenloParameterHandling", guid("{DF4E5BC7-0CC3-48A9-94D4-957E325A8A41}"), 1, 0, 0, "QuenloParameterHandling"};

// The control class ParameterH.
inline constexpr std::string_view kClassName = "ParameterH";
inline constexpr std::string_view kProgId = "QuenloParameterHandling.ParameterH";
inline constexpr Guid kClassId = guid("{EA326AFF-CE94-4224-9B22-9EE7E0326043}");
inline constexpr bool kIsControl = true;

// Default interface and default event interface of the class.
inline constexpr InterfaceInfo kDispatchInterface{
    "_ParameterH", guid("{48B12C87-82A0-4020-BA5F-A538DDB28592}"), "hidden,dual,nonextensible"};
inline constexpr InterfaceInfo kEventInterface{
    "__ParameterH", guid("{7F010F69-061F-41D2-ABCC-C986CB285E71}"), "hidden"};

inline constexpr std::array<MemberInfo, 3> kDispatchMembers{{
    {"Maschine", 0x68030000, "propput", "[in] short* value"},
    {"Start", 0x68030001, "propput", "[in] VARIANT_BOOL* value"},
    {"Rahmen", 0x60030009, "method", "VARIANT* x1, VARIANT* y1, VARIANT* x2, short* y2"},
}};
// Declared for hosts that subscribe to it; the control never raises it.
inline constexpr std::array<MemberInfo, 1> kEventMembers{{
    {"Value", 1, "event", "short* Ergebnis, short* Code"},
}};

// Control status flags, with the bit values COM gives them.
namespace miscstatus {
inline constexpr std::uint32_t RecomposeOnResize = 0x1;
inline constexpr std::uint32_t CantLinkInside = 0x10;
inline constexpr std::uint32_t InsideOut = 0x80;
inline constexpr std::uint32_t ActivateWhenVisible = 0x100;
inline constexpr std::uint32_t SetClientSiteFirst = 0x20000;
} // namespace miscstatus
inline constexpr std::uint32_t kMiscStatus = miscstatus::RecomposeOnResize | miscstatus::CantLinkInside |
                                             miscstatus::InsideOut | miscstatus::ActivateWhenVisible |
                                             miscstatus::SetClientSiteFirst;
static_assert(kMiscStatus == 0x20191);
inline constexpr int kToolboxBitmap = 30000;

// Version resource of the library.
inline constexpr std::string_view kFileVersion = "1.00.0001";
inline constexpr std::string_view kProductVersion = "1.00.0001";
inline constexpr std::string_view kLanguage = "German";
inline constexpr std::uint16_t kLanguageId = 0x0407;

// The interface id of qph::server::ClassFactory as DllGetClassObject hands it out. It names
// this C++ interface, not COM's IClassFactory, whose binary layout it does not have.
inline constexpr Guid kClassFactoryIid = guid("{220D769B-9680-40C4-8622-9F72970D50E7}");

} // namespace qph::server
