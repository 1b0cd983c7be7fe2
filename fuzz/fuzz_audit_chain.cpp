// The audit trail's chain check on any file: it never fails to finish, and for a trail the panel
// could have written (any lines, sealed in order) every line fits; with one byte of one line
// changed, the check names exactly that line. The first byte picks the line and the byte.
#include "fuzz_check.h"
#include "runtime/audit/hash_chain.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

using namespace qph::runtime;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char *>(data), size);
    {
        std::istringstream any(input);
        checkChain(any);
    }
    if (size < 2)
        return 0;
    std::vector<std::string> texts;
    std::istringstream in(input.substr(1));
    for (std::string line; std::getline(in, line);)
        texts.push_back(line);

    HashChain chain;
    std::vector<std::string> lines;
    for (const std::string &text : texts) {
        lines.push_back(chain.sealed(text, {}));
        chain.accept(lines.back());
    }
    // A first line that names a hash to continue from is the panel's only after a rotation.
    if (const auto first = splitSealed(lines.front()); first && continuedFrom(first->text))
        return 0;
    const auto trail = [&] {
        std::string text;
        for (const std::string &line : lines)
            text += line + "\n";
        return text;
    };
    std::istringstream whole(trail());
    const ChainCheck fits = checkChain(whole);
    FUZZ_CHECK(fits.brokenLine == 0);
    FUZZ_CHECK(fits.head == chain.head());

    const std::size_t changed = data[0] % lines.size();
    std::string &line = lines[changed];
    line[(static_cast<std::size_t>(data[0]) * 7) % line.size()] ^= 0x20;
    std::istringstream tampered(trail());
    FUZZ_CHECK(checkChain(tampered).brokenLine == changed + 1);
    return 0;
}
