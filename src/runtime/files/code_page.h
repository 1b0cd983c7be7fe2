#pragma once

#include <mutex>
#include <string>
#include <string_view>

namespace qph::runtime {

// Turns text in an 8-bit code page ("WINDOWS-1252") into UTF-8 with iconv. A byte the code page
// leaves undefined becomes U+FFFD, so a damaged line still shows everything else.
class CodePage {
public:
    // std::invalid_argument when iconv does not know the code page.
    explicit CodePage(std::string name = "WINDOWS-1252");
    ~CodePage();
    CodePage(const CodePage &) = delete;
    CodePage &operator=(const CodePage &) = delete;

    const std::string &name() const { return name_; }
    std::string toUtf8(std::string_view bytes) const;

private:
    std::string name_;
    mutable std::mutex mutex_; // iconv keeps a state per conversion
    void *converter_;
};

} // namespace qph::runtime
