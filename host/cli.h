// Command-line plumbing shared by the subcommands: the error type that
// carries an exit code, and a small option parser driven by a table.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace host {

// Exit codes that scripts can test.
enum ExitCode : int {
    kExitOk = 0,
    kExitFailed = 1,     // the library or the pipeline reported a failure
    kExitUsage = 2,      // unknown subcommand, option or bad argument value
    kExitInput = 3,      // a job, picture or other input file is missing or inconsistent
    kExitProfile = 4,    // the printer profile has an unknown key or a bad value
    kExitTemplates = 5,  // the template folder lacks a file the job needs
    kExitBusy = 6,       // another print server holds the server lock
};

// Thrown for every error the user should see; main prints the message and
// returns the code.
class HostError : public std::runtime_error {
public:
    HostError(int code, const std::string& message) : std::runtime_error(message), m_code(code) {}
    int Code() const { return m_code; }

private:
    int m_code;
};

struct OptionSpec {
    const char* name;   // without the leading "--"
    const char* value;  // name of the value shown in help, or nullptr for a flag
    const char* help;
    bool repeatable = false;
};

// Parsed arguments of one subcommand.
class Args {
public:
    // Throws HostError(kExitUsage) for an unknown option or a missing value.
    Args(const std::string& command, const std::vector<OptionSpec>& optionTable, int argc, char** argv);

    bool Has(const std::string& name) const { return m_values.count(name) != 0; }
    bool Help() const { return Has("help"); }
    const std::vector<std::string>& Positional() const { return m_positional; }
    std::string String(const std::string& name, const std::string& fallback) const;
    std::vector<std::string> All(const std::string& name) const;
    // The value as an integer in [min, max]; errors name the option.
    int64_t Int(const std::string& name, int64_t fallback, int64_t min, int64_t max) const;
    // From `least` to `most` positional arguments; too few name `what`.
    void ExpectPositional(size_t least, size_t most, const char* what) const;

private:
    std::string m_command;
    std::map<std::string, std::vector<std::string>> m_values;
    std::vector<std::string> m_positional;
};

// Parses decimal (or 0x hexadecimal) text; nullopt when it is not a number.
std::optional<int64_t> ParseInt(const std::string& text);
std::optional<double> ParseDouble(const std::string& text);

// 1234567 as "1,234,567".
std::string Thousands(uint64_t value);

// The help text of a subcommand: usage line, description and options.
std::string FormatHelp(const std::string& usage, const std::string& description,
                       const std::vector<OptionSpec>& optionTable);

}  // namespace host
