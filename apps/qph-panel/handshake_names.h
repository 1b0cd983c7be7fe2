#pragma once

#include "control/protocol.h"

#include <string>

// The handshake variable of machine `designation`, `member` one of apparat, auftrag, status,
// button1, button2, bits_vs, bits_zs.
inline std::string handshakeName(const std::string &designation, const std::string &member)
{
    return qph::protocol::HandshakeName(designation, "_mw_ph_" + member + ">");
}

// The designation in a handshake variable's name, or "" for another name.
inline std::string designationOf(const std::string &name)
{
    using qph::protocol::HandshakeKopf;
    const auto end = name.find(qph::protocol::HandshakeMitte);
    if (name.compare(0, HandshakeKopf.size(), HandshakeKopf) != 0 || end == std::string::npos)
        return {};
    return name.substr(HandshakeKopf.size(), end - HandshakeKopf.size());
}
