#pragma once

#include <string>

// The handshake variable of machine `designation`: "Ch1." + B + "_T_rezept<.m" + B + "_mw_ph_"
// + member + ">", member one of apparat, auftrag, status, button1, button2, bits_vs, bits_zs.
inline std::string handshakeName(const std::string &designation, const std::string &member)
{
    return "Ch1." + designation + "_T_rezept<.m" + designation + "_mw_ph_" + member + ">";
}

// The designation in a handshake variable's name, or "" for another name.
inline std::string designationOf(const std::string &name)
{
    const std::string head = "Ch1.";
    const auto end = name.find("_T_rezept<.m");
    if (name.compare(0, head.size(), head) != 0 || end == std::string::npos)
        return {};
    return name.substr(head.size(), end - head.size());
}
