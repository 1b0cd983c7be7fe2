/*
 * Converts bytes to UTF-8 through one iconv descriptor, opened in the constructor, shared by
 * toUtf8() calls under the mutex and closed in the destructor.
 */
#include "runtime/files/code_page.h"

#include <cerrno>
#include <stdexcept>

#include <iconv.h>

namespace qph::runtime {

CodePage::CodePage(std::string name) : name_(std::move(name))
{
    iconv_t converter = iconv_open("UTF-8", name_.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1))
        throw std::invalid_argument("unknown code page \"" + name_ + "\"");
    converter_ = converter;
}

CodePage::~CodePage() { iconv_close(static_cast<iconv_t>(converter_)); }

std::string CodePage::toUtf8(std::string_view bytes) const
{
    std::lock_guard lock(mutex_);
    auto converter = static_cast<iconv_t>(converter_);
    // Null arguments put the shared descriptor back in its initial state, so nothing left by an
    // earlier call affects this text.
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    char *in = const_cast<char *>(bytes.data());
    std::size_t inLeft = bytes.size();
    char buffer[4096];
    while (inLeft > 0) {
        char *dest = buffer;
        std::size_t destLeft = sizeof buffer;
        const std::size_t result = iconv(converter, &in, &inLeft, &dest, &destLeft);
        out.append(buffer, static_cast<std::size_t>(dest - buffer));
        if (result != static_cast<std::size_t>(-1))
            continue;
        // The output buffer is full, but `in` and `inLeft` have already moved past what was
        // converted, so the next round goes on from there.
        if (errno == E2BIG)
            continue;
        // EILSEQ or EINVAL: a byte without a character in this code page.
        out += "\xEF\xBF\xBD";
        // Stepping over one byte per failure keeps the loop moving towards its end.
        ++in;
        --inLeft;
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

} // namespace qph::runtime
