/*
 * Builds the registry entry of the control class from the constants in identity.h and stores or
 * deletes it in the registry that the environment selects. The entry is put together anew on each
 * registration, so registering again replaces the earlier one. Both functions hand `error` down to
 * the step that may fail and report a failure as SelfRegClass.
 */
#include "server/identity.h"
#include "server/registry.h"
#include "server/server.h"

#include <cstdio>
#include <span>

namespace qph::server {

namespace {

std::string hex(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", unsigned(value));
    return text;
}

std::string version(std::uint16_t major, std::uint16_t minor)
{
    return std::to_string(major) + "." + std::to_string(minor);
}

// The entry of ParameterH: the class, its type library and interfaces, its version resource.
ClassEntry parameterHEntry(const std::string &libraryPath)
{
    ClassEntry entry{std::string(kProgId), kClassId, libraryPath, {}};
    auto add = [&](std::string key, std::string value) { entry.values.emplace_back(std::move(key), std::move(value)); };
    add("Class.Name", std::string(kClassName));
    add("Class.Control", kIsControl ? "true" : "false");
    add("Class.MiscStatus", hex(kMiscStatus));
    // These names spell out the bits of kMiscStatus (0x20191) by hand, so a change to the flags
    // needs a change here too.
    add("Class.MiscStatusFlags", "recomposeonresize,cantlinkinside,insideout,activatewhenvisible,setclientsitefirst");
    add("Class.ToolboxBitmap", std::to_string(kToolboxBitmap));
    add("Class.DefaultInterface", std::string(kDispatchInterface.name));
    add("Class.DefaultEventInterface", std::string(kEventInterface.name));
    add("TypeLib.Name", std::string(kTypeLibrary.name));
    add("TypeLib.LibID", toString(kTypeLibrary.libId));
    add("TypeLib.Version", version(kTypeLibrary.majorVersion, kTypeLibrary.minorVersion));
    add("TypeLib.Locale", std::to_string(kTypeLibrary.locale));
    add("TypeLib.HelpString", std::string(kTypeLibrary.helpString));
    // For _ParameterH this yields keys such as "Interface _ParameterH.Maschine" with the value
    // "0x68030000 propput ([in] short* value)". formatEntry ends the section at the first dot, so
    // an interface name must contain none.
    auto addInterface = [&](const InterfaceInfo &info, std::span<const MemberInfo> members) {
        const std::string section = "Interface " + std::string(info.name);
        add(section + ".IID", toString(info.iid));
        add(section + ".Flags", std::string(info.flags));
        for (const MemberInfo &m : members)
            add(section + "." + std::string(m.name),
                hex(std::uint32_t(m.dispid)) + " " + std::string(m.kind) + " (" + std::string(m.signature) + ")");
    };
    addInterface(kDispatchInterface, kDispatchMembers);
    addInterface(kEventInterface, kEventMembers);
    add("Version.FileVersion", std::string(kFileVersion));
    add("Version.ProductVersion", std::string(kProductVersion));
    add("Version.Language", std::string(kLanguage) + " " + hex(kLanguageId));
    add("Version.OLESelfRegister", "true");
    return entry;
}

} // namespace

HResult registerServer(const std::string &libraryPath, std::string *error)
{
    const auto registry = Registry::fromEnvironment(error);
    if (!registry || !registry->write(parameterHEntry(libraryPath), error))
        return hr::SelfRegClass;
    return hr::Ok;
}

HResult unregisterServer(std::string *error)
{
    // Only the class id is needed here. An entry that is already gone counts as removed, so
    // unregistering twice still returns Ok.
    const auto registry = Registry::fromEnvironment(error);
    if (!registry || !registry->remove(kClassId, error))
        return hr::SelfRegClass;
    return hr::Ok;
}

} // namespace qph::server
