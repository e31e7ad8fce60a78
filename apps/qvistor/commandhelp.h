#pragma once
// What `qvistor --help` and `qvistor COMMAND --help` print: one entry a command.
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

namespace QvApp {

struct CommandHelp {
    const char* name;
    const char* synopsis;  // the arguments after the name; lines after the first are indented
    const char* summary;   // one line, for the list of commands
    const char* details;   // what it does, its options and its exit codes, as lines
    const char* example;   // a command line a user can run after the README's first session
};

std::span<const CommandHelp> AllCommandHelp();
// Null when no command has that name.
const CommandHelp* FindCommandHelp(std::string_view name);
// The known command nearest to a mistyped one (a few letters off, or a prefix), or "".
std::string NearestCommand(std::string_view name);
void PrintCommandHelp(const CommandHelp& help, FILE* out);

}  // namespace QvApp
