/*
 * Parses a subcommand's arguments against its option table into per-name value lists and
 * positionals, and provides number parsing plus the number and help formats. The constructor does
 * every check that needs the table; String, All and Int then only read m_values, and
 * ExpectPositional checks the positional count.
 */
#include "host/cli.h"

#include <cerrno>
#include <cstdlib>

namespace host {

Args::Args(const std::string& command, const std::vector<OptionSpec>& optionTable, int argc, char** argv)
    : m_command(command) {
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        // An argument shorter than three characters or without a leading "--" is positional, so
        // "-x" and a lone "--" stay arguments.
        if (arg.size() < 3 || arg.compare(0, 2, "--") != 0) {
            m_positional.push_back(arg);
            continue;
        }
        std::string name = arg.substr(2);
        std::optional<std::string> inlineValue;
        // Only the first '=' splits: "--name=a=b" gives the value "a=b".
        if (const auto eq = name.find('='); eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name.resize(eq);
        }
        const OptionSpec* option = nullptr;
        // There is no break: if two rows share a name, the last one wins.
        for (const auto& s : optionTable)
            if (name == s.name) option = &s;
        // --help is accepted for every command before the table is consulted, and any inline value
        // is ignored; parsing continues, so a later unknown option still throws.
        if (name == "help") {
            m_values["help"].push_back("");
            continue;
        }
        if (option == nullptr)
            throw HostError(kExitUsage,
                            command + ": unknown option --" + name + " (see quorvel-host " + command + " --help)");
        // Flags store an empty value and may repeat without error.
        if (option->value == nullptr) {
            if (inlineValue) throw HostError(kExitUsage, command + ": --" + name + " takes no value");
            m_values[name].push_back("");
            continue;
        }
        // The next argument is taken whatever it looks like: "--width --bits" makes "--bits" the
        // width.
        if (!inlineValue) {
            if (i + 1 >= argc) throw HostError(kExitUsage, command + ": --" + name + " needs a value " + option->value);
            inlineValue = argv[++i];
        }
        auto& values = m_values[name];
        if (!values.empty() && !option->repeatable)
            throw HostError(kExitUsage, command + ": --" + name + " given twice");
        values.push_back(*inlineValue);
    }
}

std::string Args::String(const std::string& name, const std::string& fallback) const {
    const auto it = m_values.find(name);
    // This is the last value given, so a repeatable option answers with its latest occurrence.
    return it == m_values.end() ? fallback : it->second.back();
}

std::vector<std::string> Args::All(const std::string& name) const {
    const auto it = m_values.find(name);
    return it == m_values.end() ? std::vector<std::string>{} : it->second;
}

int64_t Args::Int(const std::string& name, int64_t fallback, int64_t min, int64_t max) const {
    // The fallback is not checked against min and max.
    if (!Has(name)) return fallback;
    const std::string text = String(name, "");
    const auto value = ParseInt(text);
    if (!value) throw HostError(kExitUsage, m_command + ": --" + name + " " + text + ": not a number");
    if (*value < min || *value > max)
        throw HostError(kExitUsage, m_command + ": --" + name + " " + text + ": out of range " + std::to_string(min) +
                                        ".." + std::to_string(max));
    return *value;
}

void Args::ExpectPositional(size_t least, size_t most, const char* what) const {
    if (m_positional.size() < least)
        throw HostError(kExitUsage, m_command + ": missing " + what + " (see quorvel-host " + m_command + " --help)");
    if (m_positional.size() > most)
        throw HostError(kExitUsage, m_command + ": unexpected argument " + m_positional[most]);
}

std::optional<int64_t> ParseInt(const std::string& text) {
    if (text.empty()) return std::nullopt;
    // The base is chosen here rather than by strtoll, which would read a
    // leading 0 as octal: "010" is ten, as a user writing it means.
    size_t digits = text.find_first_not_of(" \t\n\v\f\r");
    if (digits != std::string::npos && (text[digits] == '+' || text[digits] == '-')) ++digits;
    const bool hex = digits != std::string::npos && text.size() > digits + 1 && text[digits] == '0' &&
                     (text[digits + 1] == 'x' || text[digits + 1] == 'X');
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, hex ? 16 : 10);
    // Overflow sets ERANGE, and any trailing character, whitespace included, stops end short of
    // the terminator; each case gives nullopt.
    if (errno != 0 || end == text.c_str() || *end != '\0') return std::nullopt;
    return v;
}

std::optional<double> ParseDouble(const std::string& text) {
    if (text.empty()) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (errno != 0 || end == text.c_str() || *end != '\0') return std::nullopt;
    return v;
}

std::string Thousands(uint64_t value) {
    const std::string digits = std::to_string(value);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before digit i when the size - i digits still to come are a multiple of 3:
        // in "1234567" that is before i = 1 (6 left) and i = 4 (3 left).
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

std::string FormatHelp(const std::string& usage, const std::string& description,
                       const std::vector<OptionSpec>& optionTable) {
    std::string out = "usage: quorvel-host " + usage + "\n\n" + description + "\n";
    if (!optionTable.empty()) out += "\noptions:\n";
    for (const auto& s : optionTable) {
        std::string left = std::string("  --") + s.name + (s.value ? std::string(" ") + s.value : "");
        // A left part of up to 25 characters is padded to column 26; a longer one puts the help on
        // the next line, indented 26.
        if (left.size() < 26) left.resize(26, ' ');
        else left += "\n" + std::string(26, ' ');
        out += left + s.help + "\n";
    }
    out += "  --help                  this text\n";
    return out;
}

}  // namespace host
