// The project file's reader on any text: the scan of its nesting and values, the TOML reader
// and the measuring of every string and list. Whatever the text, it is read or refused with a
// ProjectFileError; nothing else escapes and nothing ends the process, and an error never quotes
// more of the text than a limit's worth.
#include "fuzz_check.h"
#include "runtime/project_file/project_limits.h"
#include "runtime/project_file/project_reader.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    try {
        const qph::runtime::ProjectFile file(text, "project.toml");
        // A root that knows no key refuses the first one it holds, quoting it.
        file.root(qph::runtime::ProjectKeys{});
    } catch (const qph::runtime::ProjectFileError &e) {
        FUZZ_CHECK(std::string(e.what()).size() < 4 * qph::runtime::limits::kPath);
    }
    return 0;
}
