#pragma once

#include <QuenloParameterHandling/version.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

QUENLO_PARAMETER_HANDLING_BEGIN_NAMESPACE

// One operator write that reached a process variable, as the write observer hears of it.
struct TagWrite {
    std::string name;
    std::string value;   // as text: "8", "1.5", "True", "Press 2"
    bool delivered;      // the store holds it, or its controller confirmed it
};

// The HMI runtime of one project folder: its process variables (tags), texts, fonts, pictures,
// audit trail and report log (docs/embedding.md says what the folder holds). Used on the
// user-interface thread; it outlives the control hosts made on it.
//
//     QuenloParameterHandling::Runtime runtime("/srv/plant");   // std::runtime_error for a bad project
//     runtime.writeInteger("parameter<.maschinenanzahl>", 1);
class Runtime {
public:
    struct Options {
        bool reportsToStandardError = true;
        // Where the system log's copies go: empty for journald or /dev/log, else a syslog socket.
        std::string systemLogSocket;
        // Audit trail, report log and the plant's drives; empty for the project's own choice.
        std::string runFolder;
    };

    // Reads `projectFolder`/project.toml; std::runtime_error, with the file, line and reason,
    // for a project that cannot be set up.
    explicit Runtime(const std::string &projectFolder);
    Runtime(const std::string &projectFolder, const Options &options);
    ~Runtime();
    Runtime(const Runtime &) = delete;
    Runtime &operator=(const Runtime &) = delete;

    std::string projectName() const;
    std::string projectFolder() const;

    // A process variable by its name in the project; false, and the reason in `error`, for a
    // name the project does not have or a value its type cannot take.
    bool writeInteger(const std::string &name, std::int64_t value, std::string *error = nullptr);
    bool writeNumber(const std::string &name, double value, std::string *error = nullptr);
    bool writeBoolean(const std::string &name, bool value, std::string *error = nullptr);
    bool writeText(const std::string &name, const std::string &value, std::string *error = nullptr);
    // Nothing for a name the project does not have or a value that is not a number.
    std::optional<std::int64_t> readInteger(const std::string &name) const;
    std::optional<std::string> readText(const std::string &name) const;

    std::string language() const;
    std::vector<std::string> languages() const;
    // Makes `language` current; false (and no change) for one the project does not offer.
    bool setLanguage(const std::string &language);
    // A text of the project's table in the current language.
    std::optional<std::string> text(const std::string &id) const;

    // Told about every operator write and its outcome; reaches the control hosts made after it is set.
    // A write to a controller is told on the thread that awaited its confirmation, after the press.
    void setWriteObserver(std::function<void(const TagWrite &)> observer);

private:
    friend class ControlHost;
    struct Private;
    std::unique_ptr<Private> const d;
};

QUENLO_PARAMETER_HANDLING_END_NAMESPACE
