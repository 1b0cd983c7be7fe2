// The files the runtime reads whole, the text table and the project file, when something other
// than a regular file of sensible size stands in their place: a clear error naming the file,
// at once.
#include "child_process.h"
#include "runtime/project/project.h"
#include "runtime/project/text_catalogue.h"
#include "runtime/files/whole_file.h"
#include "runtime_temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

using namespace qph::runtime;

namespace {

TEST(WholeFiles, ATextTableOrProjectFileThatIsNoRegularFileOrTooLargeFailsAtOnce)
{
    // kind is the phrase by which the error message calls the file, and name is the file put into
    // the project folder.
    const struct {
        const char *what, *name, *kind;
        std::function<void(const std::string &path)> load;
    } readers[] = {
        {"text table", "texts.csv", "the text table", [](const std::string &path) { TextCatalogue::fromFile(path); }},
        {"project file", "project.toml", "the project file",
         [](const std::string &path) {
             // Project::load takes the folder and the file name separately, so the full path is
             // split again.
             const std::filesystem::path file(path);
             Project::load(file.parent_path().string(), file.filename().string());
         }},
    };
    const struct {
        const char *what, *problem;
        std::function<void(const std::string &path)> make;
    } obstacles[] = {
        {"a FIFO", "is no regular file", [](const std::string &path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        // Not even opened: the link leads out of the project folder.
        {"a link to /dev/zero", "leads out of its folder",
         [](const std::string &path) { std::filesystem::create_symlink("/dev/zero", path); }},
        {"a file one byte over the limit", "is larger than 16 MiB",
         [](const std::string &path) {
             // A valid header line, then truncate lengthens the file to one byte over the limit
             // without writing 16 MiB of data.
             std::ofstream(path) << "id,de\n";
             ASSERT_EQ(::truncate(path.c_str(), kWholeFileLimit + 1), 0);
         }},
    };
    for (const auto &reader : readers) {
        for (const auto &obstacle : obstacles) {
            // A fresh folder for each of the six pairs, as mkfifo and create_symlink fail when the
            // name already exists.
            TempDir project;
            const std::string path = project.str() + "/" + reader.name;
            obstacle.make(path);
            // The whole message is fixed, for example the path followed by ": the text table is no
            // regular file".
            const std::string expected = path + ": " + reader.kind + " " + obstacle.problem;
            // Opening a FIFO without a writer can block and /dev/zero never ends, so a reader that
            // fails to refuse them must hang a child and not the test run.
            const int code = inChildProcess([&] {
                try {
                    reader.load(path);
                } catch (const std::runtime_error &e) {
                    // Compared in full, so an error about the right file for another reason counts
                    // as a failure and is printed for the log.
                    if (e.what() == expected)
                        return 0;
                    std::fprintf(stderr, "%s\n", e.what());
                    return 2;
                }
                // Reached only when load returned normally, having accepted the obstacle.
                return 1;
            });
            EXPECT_EQ(code, 0) << reader.what << ", " << obstacle.what
                               << ": 1 read, 2 another error, 100 another exception, -14 blocked";
        }
    }
}

} // namespace
