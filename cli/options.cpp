/*
 * Turns the argument vector into a CommandLine. Each argument starting with '-' or '/' is matched
 * without case against kOptions in table order, and the first match's Effect sets a flag, a switch
 * or a value pointer. Those pointers point into argv itself, so they stay valid only while the
 * caller keeps the argument strings. Arguments matching nothing, and -jobs with a bad number, go
 * to unrecognised and turn on help.
 */
#include "cli/options.h"

#include <cctype>
#include <cstring>

#include "engine/zep.h"

namespace zepcli {
namespace {

enum class Match { WholeWord, Prefix };
enum class Effect { Sysinfo, Corvan, Malware, LogDirectory, ConfigPath, Help, Check, Plan, Jobs, Redact, RedactKeepBinary, RedactWords };

struct Option {
    const char* name;
    Match match;
    Effect effect;
};

// In the order of comparison; the first match wins.
constexpr Option kOptions[] = {
    {"sysinfo", Match::WholeWord, Effect::Sysinfo},
    {"corvan", Match::WholeWord, Effect::Corvan},
    {"malware", Match::WholeWord, Effect::Malware},
    {"logdir", Match::Prefix, Effect::LogDirectory},
    {"config", Match::Prefix, Effect::ConfigPath},
    {"help", Match::WholeWord, Effect::Help},
    {"check", Match::WholeWord, Effect::Check},
    {"plan", Match::WholeWord, Effect::Plan},
    {"jobs=", Match::Prefix, Effect::Jobs},
    {"redact", Match::WholeWord, Effect::Redact},
    {"redact=keep-binary", Match::WholeWord, Effect::RedactKeepBinary},
    {"redact-words=", Match::Prefix, Effect::RedactWords},
};

// The option names are ASCII, so comparing ASCII letters without case matches what a
// multibyte-aware comparison in any code page matches: a lead byte never equals a letter.
bool equalNoCase(const char* a, const char* b, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (std::tolower(x) != std::tolower(y)) return false;
        // Both strings ended together: a word shorter than count compares equal here instead of
        // being read past its terminator.
        if (x == 0) return true;
    }
    return true;
}

const Option* findOption(const char* word) {
    for (const Option& option : kOptions) {
        const size_t length = std::strlen(option.name);
        // For WholeWord, length + 1 also compares the name's terminator, so "helpx" fails against
        // "help". For Prefix only the name's letters count, so "logdirX=C:\a" matches "logdir".
        if (option.match == Match::WholeWord ? equalNoCase(word, option.name, length + 1)
                                             : equalNoCase(word, option.name, length))
            return &option;
    }
    return nullptr;
}

const char* valueAfterEquals(const char* argument) {
    // The first '=' of the whole argument, so "-config=a=b" gives "a=b"; with no '=' the value is
    // null.
    const char* equals = std::strchr(argument, '=');
    return equals ? equals + 1 : nullptr;
}

// 1 to kMaxCommandJobs in decimal digits and nothing else; 0 otherwise.
uint32_t jobsNumber(const char* text) {
    const size_t length = std::strlen(text);
    // Two digits at most keeps value below 100, so the arithmetic cannot overflow before the range
    // check; 0 doubles as the rejection, which refuses a literal 0 too.
    if (length == 0 || length > 2) return 0;
    uint32_t value = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') return 0;
        value = value * 10 + static_cast<uint32_t>(text[i] - '0');
    }
    return value <= kMaxCommandJobs ? value : 0;
}

}  // namespace

CommandLine parseCommandLine(int argc, const char* const* argv) {
    CommandLine line;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        const Option* option = argument[0] == '-' || argument[0] == '/' ? findOption(argument + 1) : nullptr;
        if (!option) {
            line.unrecognised.push_back(argument);
            line.help = true;
            continue;
        }
        switch (option->effect) {
            case Effect::Sysinfo: line.flags |= kFlagSysinfo; break;
            case Effect::Corvan: line.flags |= kFlagCorvan; break;
            case Effect::Malware: line.flags |= kFlagMalware; break;
            // A later -logdir or -config overwrites the pointer, and one without '=' sets it back
            // to null.
            case Effect::LogDirectory: line.logDirectory = valueAfterEquals(argument); break;
            case Effect::ConfigPath: line.configPath = valueAfterEquals(argument); break;
            case Effect::Help: line.help = true; break;
            case Effect::Check: line.check = true; break;
            case Effect::Plan: line.plan = true; break;
            case Effect::Redact: line.redact = true; break;
            case Effect::RedactKeepBinary: line.redact = line.redactKeepBinary = true; break;
            case Effect::RedactWords:
                line.redact = true;
                line.redactWords = valueAfterEquals(argument);
                break;
            case Effect::Jobs:
                // The "jobs=" prefix guarantees an '=', so the value is never null; "-jobs=" with
                // nothing after it gives 0 and is rejected.
                if (const uint32_t jobs = jobsNumber(valueAfterEquals(argument))) {
                    line.jobs = jobs;
                } else {
                    line.unrecognised.push_back(argument);
                    line.help = true;
                }
                break;
        }
    }
    return line;
}

}  // namespace zepcli
