// Makes the plant's store and binds panels to the database accounts that write their lines: the
// statements of plant_store/schema.h, run as the store's administrator or printed for one.
#include "plant_store_setup.h"

#include "plant_store/conninfo.h"
#include "plant_store/schema.h"
#include "plant_store/store_connection.h"

#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <string>

namespace {

// Both usage texts promise these three numbers as the exit status, so a change here needs the same
// change there.
constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

constexpr const char *kSetupUsage =
    "Usage: qph-audit setup-plant-store ADMIN_CONNINFO --panel-role ROLE [--print]\n"
    "Makes the plant store in the PostgreSQL database ADMIN_CONNINFO names (a libpq connection\n"
    "string), as its administrator: the schema qph_audit with the tables panels and trail_lines,\n"
    "and the panels' role ROLE (made without LOGIN when missing), which may insert trail lines\n"
    "under the panels bound to the account that writes them and read those back, and nothing else:\n"
    "no UPDATE, DELETE or TRUNCATE. Run again, it changes nothing.\n"
    "\n"
    "  --panel-role ROLE  the role every panel's account is a member of\n"
    "  --print            print the SQL instead of running it, for a database administrator\n"
    "\n"
    "Exit status: 0 when done, 1 when the store refused or could not be reached, 2 for a wrong\n"
    "command line.\n";

constexpr const char *kAddUsage =
    "Usage: qph-audit add-plant-panel ADMIN_CONNINFO --panel NAME --account ACCOUNT [--panel-role ROLE] [--print]\n"
    "Binds the panel NAME (its [audit] panel) to the database account ACCOUNT, the only one that\n"
    "may write its lines; with --panel-role, makes ACCOUNT a member of the panels' role. A panel\n"
    "bound to another account stays as it is, and the command fails.\n"
    "\n"
    "Exit status: 0 when done, 1 when the store refused or could not be reached, 2 for a wrong\n"
    "command line.\n";

// What readCommand accepted: conninfo can be empty only when print is set, because printing the
// statements needs no database.
struct Command {
    std::string conninfo;
    std::map<std::string, std::string> options;
    bool print = false;
};

// ADMIN_CONNINFO then `--name VALUE` pairs among `known`, and --print; nullopt for anything else.
std::optional<Command> readCommand(int argc, char **argv, std::initializer_list<const char *> known)
{
    Command command;
    for (int i = 0; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--print") {
            command.print = true;
        } else if (argument.starts_with("--")) {
            bool named = false;
            for (const char *option : known)
                named = named || argument == option;
            // Refuses an option outside `known`, one with no argument after it, and one given
            // twice, so a repeated --panel-role cannot quietly replace the first.
            if (!named || i + 1 == argc || command.options.count(argument))
                return std::nullopt;
            // The increment also steps over the value, which the loop would otherwise read as the
            // connection string.
            command.options[argument] = argv[++i];
        } else if (command.conninfo.empty() && !argument.empty()) {
            // Only the first argument without dashes lands here: a second one, or an empty one,
            // goes to the refusal below.
            command.conninfo = argument;
        } else {
            return std::nullopt;
        }
    }
    if (command.conninfo.empty() && !command.print)
        return std::nullopt;
    return command;
}

// Help is given only when --help is the sole argument; among others it goes through readCommand,
// where neither command lists it as an option.
bool wantsHelp(int argc, char **argv) { return argc == 1 && std::strcmp(argv[0], "--help") == 0; }

// The shared last step of both commands: `sql` is complete when it gets here, and the result is
// the exit status. A StoreError, from connecting or from running the script, ends here as kFailed,
// while std::invalid_argument is left to the callers, which turn it into kUsage.
int runOrPrint(const Command &command, const std::string &sql)
{
    // Comes before the check of the connection string, so one given beside --print is neither
    // examined nor used.
    if (command.print) {
        std::cout << sql;
        return kDone;
    }
    // A password on the command line shows in every process list.
    if (const auto problem = qph::plant_store::conninfoProblem(command.conninfo)) {
        std::cerr << "qph-audit: ADMIN_CONNINFO: " << *problem << "\n";
        return kUsage;
    }
    try {
        qph::plant_store::StoreConnection store(command.conninfo, std::chrono::seconds(30));
        store.runScript(sql);
    } catch (const qph::plant_store::StoreError &e) {
        std::cerr << "qph-audit: " << e.what() << "\n";
        return kFailed;
    }
    return kDone;
}

} // namespace

int setupPlantStore(int argc, char **argv)
{
    if (wantsHelp(argc, argv)) {
        std::cout << kSetupUsage;
        return kDone;
    }
    const auto command = readCommand(argc, argv, {"--panel-role"});
    if (!command || !command->options.count("--panel-role") || command->options.at("--panel-role").empty()) {
        std::cerr << kSetupUsage;
        return kUsage;
    }
    try {
        // The statements are built before runOrPrint is entered, so a role name refused there with
        // std::invalid_argument leaves the store untouched and prints no SQL.
        const int status = runOrPrint(*command, qph::plant_store::setupStatements(command->options.at("--panel-role")));
        // Left out with --print, so that standard output holds the SQL alone and can be piped into
        // psql.
        if (status == kDone && !command->print)
            std::cout << "the plant store is set up; the panels' role is " << command->options.at("--panel-role") << "\n";
        return status;
    } catch (const std::invalid_argument &e) {
        std::cerr << "qph-audit: --panel-role: " << e.what() << "\n";
        return kUsage;
    }
}

int addPlantPanel(int argc, char **argv)
{
    if (wantsHelp(argc, argv)) {
        std::cout << kAddUsage;
        return kDone;
    }
    const auto command = readCommand(argc, argv, {"--panel", "--account", "--panel-role"});
    // A copy that can be changed, since operator[] adds an empty string for an absent key: a
    // missing --panel and an empty one then fail the same test, and a missing --panel-role is
    // passed on as an empty string.
    auto options = command ? command->options : std::map<std::string, std::string>{};
    if (!command || options["--panel"].empty() || options["--account"].empty()) {
        std::cerr << kAddUsage;
        return kUsage;
    }
    try {
        const int status = runOrPrint(*command, qph::plant_store::bindPanelStatements(options["--panel"], options["--account"],
                                                                                     options["--panel-role"]));
        if (status == kDone && !command->print)
            std::cout << "panel \"" << options["--panel"] << "\" writes as " << options["--account"] << "\n";
        return status;
    } catch (const std::invalid_argument &e) {
        std::cerr << "qph-audit: " << e.what() << "\n";
        return kUsage;
    }
}
