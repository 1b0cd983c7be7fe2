// Files of the recording platform: line ends, the 8-bit code page, times and failures.
#include "ports/trace/trace_files.h"
#include "unit/trace_fixture.h"

namespace qph::trace {
namespace {

// Checks how stored bytes become decoded lines, and how a file's existence, time stamp and
// failures look to a caller. Two tests pass literal bytes straight to splitLines and
// decodeWindows1252. The others put files into the fixture's platform with scenario text, call a
// TraceFileAccess bound to that same platform, and compare results and transcript. The transcript
// grows with the calls of a test, so adding or moving a call shifts the indexes read from it.
struct SplitCase {
    std::string bytes;
    std::vector<std::string> lines;
};

TEST(TraceFiles, CrOrCrLfEndALineAndALoneLfDoesNot)
{
    // Empty input gives no line at all, while a single CR LF gives one empty line: a line end
    // closes a line even when nothing stands before it.
    const SplitCase cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},    // no empty line after the final line end
        {"a\r\nb", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},        // a lone CR ends a line too
        {"a\nb\r\n", {"a\nb"}},        // a lone LF is content
        {"\n", {"\n"}},
        {"\r\n", {""}},
        {"a\r\n\r\nb\r\n", {"a", "", "b"}},
        {"a\r\r\nb", {"a", "", "b"}},  // CR, then CR LF
        {"a\n\r\n", {"a\n"}},
    };
    for (const SplitCase &c : cases)
        EXPECT_EQ(splitLines(c.bytes), c.lines) << '"' << c.bytes << '"';
}

TEST(TraceFiles, DecodesWindows1252)
{
    EXPECT_EQ(decodeWindows1252("plain ASCII ~"), "plain ASCII ~");
    EXPECT_EQ(decodeWindows1252("\x80"), "\xE2\x82\xAC");         // €
    EXPECT_EQ(decodeWindows1252("\x84\x93\x94"), "\xE2\x80\x9E\xE2\x80\x9C\xE2\x80\x9D"); // „“”
    EXPECT_EQ(decodeWindows1252("\x9F"), "\xC5\xB8");             // Ÿ
    EXPECT_EQ(decodeWindows1252("\x81\x8D\x8F\x90\x9D"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"); // undefined: U+FFFD
    // The literals are split before the e because a hex escape takes every hex digit that follows:
    // \xDFe would be read as one value too large for a char.
    EXPECT_EQ(decodeWindows1252("Gr\xFC\xDF" "e \xA0\xE9"), "Gr\xC3\xBC\xC3\x9F" "e \xC2\xA0\xC3\xA9");
    // The explicit length makes a string of one NUL byte; built from the pointer alone it would be
    // empty and the NUL would go untested.
    EXPECT_EQ(decodeWindows1252(std::string("\0", 1)), std::string("\0", 1));
}

class TraceFileAccessTest : public test::TracePlatformTest {
protected:
    Int32 failureNumber(const std::function<void()> &call) { return failure(call).number; }

    TraceFileAccess files{platform};
};

TEST_F(TraceFileAccessTest, ReadsDecodedLinesAndRecordsOpenAndClose)
{
    // C++ halves the backslashes first, then the scenario parser turns \xE9 and \x80 into single
    // bytes, which readLine returns as two and three bytes of UTF-8.
    apply("file \"C:\\\\log\" raw \"caf\\xE9\\r\\n\\x80 5\\r\\n\"\n");
    EXPECT_TRUE(files.exists("C:\\log"));
    std::unique_ptr<TextFile> file = files.open("C:\\log");
    std::vector<std::string> lines;
    while (!file->atEnd())
        lines.push_back(file->readLine());
    EXPECT_EQ(lines, (std::vector<std::string>{"caf\xC3\xA9", "\xE2\x82\xAC 5"}));
    EXPECT_EQ(failureNumber([&] { file->readLine(); }), 62);
    file->close();
    file->close(); // closing twice does nothing
    EXPECT_EQ(failureNumber([&] { file->atEnd(); }), 52);
    // The three atEnd calls and two readLine calls that succeed leave no line, nor does the second
    // close.
    EXPECT_EQ(transcript(), (std::vector<std::string>{"exists \"C:\\\\log\" -> True", "open \"C:\\\\log\"",
                                                      "readline \"C:\\\\log\" -> fails 62", "close \"C:\\\\log\"",
                                                      "eof \"C:\\\\log\" -> fails 52"}));
}

TEST_F(TraceFileAccessTest, EachWriteIsOneSecondLaterAndTheStampCarriesTheSize)
{
    apply("file \"f\" raw \"abc\"\n");
    EXPECT_EQ(files.stamp("f"), (FileStamp{45000, 3}));
    apply("file \"f\" <<END\nxy\nEND\n");
    // The content line xy is stored with CR LF, hence size 4, and one second is 1/86400 of a day.
    EXPECT_EQ(files.stamp("f"), (FileStamp{45000 + 1 / 86400.0, 4}));
    apply("file \"f\" missing\nfile \"f\" raw \"\"\n"); // deleted and written again: later still
    EXPECT_EQ(files.stamp("f"), (FileStamp{45000 + 2 / 86400.0, 0}));
    apply("file \"f\" mtime 46000.25\n");
    EXPECT_EQ(files.stamp("f"), (FileStamp{46000.25, 0}));
    apply("file \"f\" raw \"z\"\n");
    // An mtime set by hand becomes the base for the next write, which adds its second to 46000.25.
    EXPECT_EQ(files.stamp("f"), (FileStamp{46000.25 + 1 / 86400.0, 1}));
    EXPECT_EQ(transcript().at(1), "mtime \"f\" -> 45000.00001157408");
}

TEST_F(TraceFileAccessTest, MissingHiddenAndUnreadableFiles)
{
    EXPECT_FALSE(files.exists("nowhere"));
    EXPECT_EQ(failureNumber([&] { files.stamp("nowhere"); }), 53);
    EXPECT_EQ(failureNumber([&] { files.open("nowhere"); }), 53);

    apply("file \"f\" raw \"a\"\nfile \"f\" hidden\n");
    EXPECT_FALSE(files.exists("f"));
    EXPECT_NO_THROW(files.open("f")); // hidden from the existence test only

    apply("file \"f\" unreadable\n");
    try {
        files.open("f");
        ADD_FAILURE() << "an unreadable file opened";
    } catch (const AutomationError &error) {
        EXPECT_EQ(error.number(), 75);
        EXPECT_EQ(error.info().description, "Path/File access error");
        EXPECT_EQ(error.info().source, "QuenloParameterHandling");
    }
    // One present directive undoes both the hidden and the unreadable state set above.
    apply("file \"f\" present\n");
    EXPECT_TRUE(files.exists("f"));
    EXPECT_NO_THROW(files.open("f"));
    EXPECT_EQ(transcript().back(), "open \"f\"");
    EXPECT_EQ(transcript().at(1), "mtime \"nowhere\" -> fails 53");
}

} // namespace
} // namespace qph::trace
