/*
 * Checks a connection string with libpq's own parser, without connecting, and turns a parse
 * failure or a password in the string into a sentence that says why it is refused.
 */
#include "plant_store/conninfo.h"

#include <libpq-fe.h>

#include <cstring>
#include <memory>

namespace qph::plant_store {

std::optional<std::string> conninfoProblem(const std::string &conninfo)
{
    char *error = nullptr;
    std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> options(PQconninfoParse(conninfo.c_str(), &error),
                                                                         &PQconninfoFree);
    if (!options) {
        // libpq can fail with the message still null when memory runs out, hence the fallback
        // text.
        std::string why = error != nullptr ? error : "it cannot be read";
        PQfreemem(error);
        while (!why.empty() && why.back() == '\n')
            why.pop_back();
        return "no libpq connection string: " + why;
    }
    // An entry with a null keyword ends the array; `val` stays null for an option the string does
    // not set.
    for (const PQconninfoOption *option = options.get(); option->keyword != nullptr; ++option) {
        if (std::strcmp(option->keyword, "password") == 0 && option->val != nullptr)
            return "a password stands in the connection string: give it in libpq's password file (~/.pgpass, "
                   "PGPASSFILE), a service file (PGSERVICEFILE) or a client certificate, readable only by the "
                   "account that forwards";
    }
    return std::nullopt;
}

} // namespace qph::plant_store
