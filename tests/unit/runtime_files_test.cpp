#include "automation/runtime_error.h"
#include "child_process.h"
#include "runtime/files/runtime_files.h"
#include "runtime_temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace qph::runtime;

namespace {

class RuntimeFiles : public ::testing::Test {
protected:
    RuntimeFiles() : files(mapping(), std::make_shared<const CodePage>("WINDOWS-1252")) {}
    DriveMapping mapping()
    {
        DriveMapping drives;
        drives.map('C', drive.str());
        return drives;
    }
    std::vector<std::string> lines(const std::string &bytes)
    {
        drive.write("RuzuzEdodad/qph_errors.log", bytes);
        auto file = files.open(kLog);
        std::vector<std::string> out;
        while (!file->atEnd())
            out.push_back(file->readLine());
        file->close();
        return out;
    }
    static constexpr const char *kLog = "C:\\RuzuzEdodad\\qph_errors.log";

    TempDir drive;
    RuntimeFileAccess files;
};

TEST_F(RuntimeFiles, LinesEndAtCrOrCrLfButNotAtALoneLf)
{
    using L = std::vector<std::string>;
    struct Case {
        std::string bytes;
        L lines;
    } cases[] = {
        {"", L{}},
        {"a", L{"a"}},
        {"a\r\n", L{"a"}},           // no empty line after the last line end
        {"a\r", L{"a"}},
        {"a\r\nb\r\n", L{"a", "b"}},
        {"a\rb", L{"a", "b"}},
        {"a\nb\r\n", L{"a\nb"}},     // a lone LF belongs to the line
        {"a\r\r\nb", L{"a", "", "b"}},
        {"\r\n\r\n", L{"", ""}},
        {"a\n\r", L{"a\n"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(lines(c.bytes), c.lines) << ::testing::PrintToString(c.bytes);
}

TEST_F(RuntimeFiles, TextComesFromWindows1252)
{
    EXPECT_EQ(lines("\x80 5 f\xfcr M\xe4hren \x84x\x93\r\n"),
              std::vector<std::string>{"\xE2\x82\xAC 5 f\xC3\xBCr M\xC3\xA4hren \xE2\x80\x9Ex\xE2\x80\x9C"});
    // 0x81 has no character in Windows-1252: it shows as U+FFFD, the rest of the line stays.
    EXPECT_EQ(lines("a\x81z"), std::vector<std::string>{"a\xEF\xBF\xBDz"});
}

TEST_F(RuntimeFiles, ReadingPastTheEndIsError62)
{
    drive.write("RuzuzEdodad/qph_errors.log", "one\r\n");
    auto file = files.open(kLog);
    EXPECT_EQ(file->readLine(), "one");
    EXPECT_TRUE(file->atEnd());
    try {
        file->readLine();
        ADD_FAILURE() << "read past the end";
    } catch (const qph::AutomationError &e) {
        EXPECT_EQ(e.number(), qph::err::InputPastEnd);
    }
    file->close();
    file->close(); // a second close does nothing
}

TEST_F(RuntimeFiles, ExistsOnlyForVisibleRegularFiles)
{
    drive.write("RuzuzEdodad/qph_errors.log", "x");
    drive.write("RuzuzEdodad/.hidden.log", "x");
    std::filesystem::create_directories(drive.path() / "RuzuzEdodad/folder.log");
    EXPECT_TRUE(files.exists(kLog));
    EXPECT_TRUE(files.exists("c:\\ruzuzedodad\\Qph_Errors.log"));
    EXPECT_FALSE(files.exists("C:\\RuzuzEdodad\\.hidden.log"));
    EXPECT_FALSE(files.exists("C:\\RuzuzEdodad\\folder.log"));
    EXPECT_FALSE(files.exists("C:\\RuzuzEdodad\\missing.log"));
    EXPECT_FALSE(files.exists("D:\\RuzuzEdodad\\qph_errors.log"));
    EXPECT_THROW(files.stamp("C:\\RuzuzEdodad\\missing.log"), qph::AutomationError);
    EXPECT_THROW(files.open("C:\\RuzuzEdodad\\missing.log"), qph::AutomationError);
}

// The control tests the log, compares its time, then reads it: a file put in its place in
// between is not the one read, so what is shown always goes with the time that was compared.
TEST_F(RuntimeFiles, ExistsStampAndOpenUseTheOneFileThatWasTested)
{
    drive.write("RuzuzEdodad/qph_errors.log", "first\r\n");
    auto replace = [&] {
        drive.write("RuzuzEdodad/next.log", "the second file\r\n");
        std::filesystem::rename(drive.path() / "RuzuzEdodad/next.log", drive.path() / "RuzuzEdodad/qph_errors.log");
    };
    ASSERT_TRUE(files.exists(kLog));
    replace();
    EXPECT_EQ(files.stamp(kLog).size, 7);
    replace();
    auto file = files.open(kLog);
    EXPECT_EQ(file->readLine(), "first");
    file->close();
    // The next test looks afresh.
    ASSERT_TRUE(files.exists(kLog));
    EXPECT_EQ(files.stamp(kLog).size, 17);
    EXPECT_EQ(files.open(kLog)->readLine(), "the second file");
}

TEST_F(RuntimeFiles, StampSeesARewriteWithinOneSecond)
{
    const std::string path = drive.write("RuzuzEdodad/qph_errors.log", "first\r\n");
    timespec times[2] = {{1798000000, 100000000}, {1798000000, 100000000}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    const auto before = files.stamp(kLog);
    EXPECT_EQ(before.size, 7);
    times[1].tv_nsec = 600000000; // half a second later
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    const auto after = files.stamp(kLog);
    EXPECT_NE(before.modified, after.modified);
    EXPECT_NEAR((after.modified - before.modified) * 86400, 0.5, 1e-4);
    // 1 January 1970 00:00 UTC is day 25569 of the automation calendar, in local time.
    EXPECT_NEAR(automationDate(0, 0), 25569, 1);
}

TEST_F(RuntimeFiles, AHundredMegabyteLogIsNotReadInFull)
{
    // 200 short lines, then a sparse tail up to 100 MB that nobody should read.
    std::string head;
    for (int i = 0; i < 200; ++i)
        head += "2026-12-22 08:15:07;line " + std::to_string(i) + "\r\n";
    const std::string path = drive.write("RuzuzEdodad/qph_errors.log", head);
    ASSERT_EQ(truncate(path.c_str(), 100LL * 1024 * 1024), 0);

    auto file = files.open(kLog);
    auto *streamed = dynamic_cast<StreamedTextFile *>(file.get());
    ASSERT_NE(streamed, nullptr);
    for (int i = 0; i < 100; ++i) {
        ASSERT_FALSE(file->atEnd());
        EXPECT_EQ(file->readLine(), "2026-12-22 08:15:07;line " + std::to_string(i));
    }
    EXPECT_LE(streamed->bytesRead(), 128u * 1024);
}

TEST_F(RuntimeFiles, AnEndlessLineKeepsItsStartAndIsSkippedInBoundedMemory)
{
    const std::string path = drive.write("RuzuzEdodad/qph_errors.log", "start");
    {
        std::ofstream out(path, std::ios::binary | std::ios::app);
        out << std::string(3 * StreamedTextFile::kMaxLineBytes, 'x') << "\r\nnext\r\n";
    }
    auto file = files.open(kLog);
    const std::string first = file->readLine();
    EXPECT_EQ(first.size(), StreamedTextFile::kMaxLineBytes);
    EXPECT_EQ(first.substr(0, 6), "startx");
    EXPECT_EQ(file->readLine(), "next");
    EXPECT_TRUE(file->atEnd());
}

// A FIFO or a device swapped in under the plant's error log after its existence test.
TEST_F(RuntimeFiles, AnErrorLogThatIsNoRegularFileIsUnreadableAtOnce)
{
    std::filesystem::create_directories(drive.path() / "RuzuzEdodad");
    const std::string log = drive.str() + "/RuzuzEdodad/qph_errors.log";
    const struct {
        const char *what;
        bool onlyRoot; // only root makes device nodes
        std::function<void()> make;
    } obstacles[] = {
        {"a FIFO", false, [&] { ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0); }},
        // The drive mapping keeps links out of the drive, so the device itself stands there.
        {"a device like /dev/zero", true, [&] { ASSERT_EQ(::mknod(log.c_str(), S_IFCHR | 0600, makedev(1, 5)), 0); }},
    };
    for (const auto &obstacle : obstacles) {
        if (obstacle.onlyRoot && ::geteuid() != 0)
            continue;
        std::filesystem::remove(log);
        obstacle.make();
        const int code = inChildProcess([&] {
            try {
                files.open(kLog);
            } catch (const qph::AutomationError &e) {
                return e.number() == qph::err::PathFileAccess ? 0 : 2;
            }
            return 1;
        });
        EXPECT_EQ(code, 0) << obstacle.what << ": 1 opened, 2 another error, -14 blocked";
    }
}

TEST(RuntimeCodePage, UnknownCodePageIsRefused)
{
    EXPECT_THROW(CodePage("NO-SUCH-PAGE"), std::invalid_argument);
    EXPECT_EQ(CodePage("ISO-8859-15").toUtf8("\xA4"), "\xE2\x82\xAC");
}

} // namespace
