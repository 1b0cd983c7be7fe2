// Reading the error-log file as the runtime does (StreamedTextFile over the file's bytes, the
// Windows-1252 code page) and as the trace port does (splitLines, decodeWindows1252): both give
// the lines of the line-end rule, each decoded byte by byte from the code page's own table,
// undefined bytes as U+FFFD. With the high bit of the first
// byte set, the rest of the input starts just before the reader's 64 KiB buffer ends, so a
// CR LF split across two buffers is read too.
#include "automation/runtime_error.h"
#include "fuzz_check.h"
#include "ports/trace/trace_files.h"
#include "runtime/files/code_page.h"
#include "runtime/files/runtime_files.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

using namespace qph;

namespace {

// U+0080..U+009F of Windows-1252; 0 where the code page defines no character.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

std::string utf8(char32_t c)
{
    std::string out;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
    return out;
}

std::string decode1252(const std::string &bytes)
{
    std::string out;
    for (unsigned char b : bytes) {
        if (b >= 0x80 && b < 0xA0)
            out += utf8(kHighControls[b - 0x80] != 0 ? kHighControls[b - 0x80] : 0xFFFD);
        else
            out += utf8(b);
    }
    return out;
}

// A line ends at CR or CR LF; a lone LF is content; a last line end gives no empty line.
std::vector<std::string> lines(const std::string &file)
{
    std::vector<std::string> out;
    std::string line;
    for (std::size_t i = 0; i < file.size(); ++i) {
        if (file[i] != '\r') {
            line += file[i];
            continue;
        }
        out.push_back(line);
        line.clear();
        if (i + 1 < file.size() && file[i + 1] == '\n')
            ++i;
    }
    if (!line.empty())
        out.push_back(line);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const auto codePage = std::make_shared<const runtime::CodePage>("WINDOWS-1252");
    if (size == 0)
        return 0;
    std::string file;
    if (data[0] & 0x80)
        file.assign(64 * 1024 - (data[0] & 0x7F), 'x');
    file.append(reinterpret_cast<const char *>(data + 1), size - 1);

    const int fd = memfd_create("qph_errors.log", MFD_CLOEXEC);
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(write(fd, file.data(), file.size()) == ssize_t(file.size()));
    FUZZ_CHECK(lseek(fd, 0, SEEK_SET) == 0);

    runtime::StreamedTextFile reader(fd, codePage);
    std::vector<std::string> got;
    while (!reader.atEnd())
        got.push_back(reader.readLine());
    try {
        reader.readLine();
        FUZZ_CHECK(false);
    } catch (const AutomationError &e) {
        FUZZ_CHECK(e.number() == err::InputPastEnd);
    }
    reader.close();
    reader.close();

    const std::vector<std::string> want = lines(file);
    FUZZ_CHECK(got.size() == want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
        FUZZ_CHECK(got[i] == decode1252(want[i]));

    const std::vector<std::string> traced = trace::splitLines(file);
    FUZZ_CHECK(traced == want);
    for (const std::string &line : traced)
        FUZZ_CHECK(trace::decodeWindows1252(line) == decode1252(line));
    return 0;
}
