#pragma once
// The statement forms the HOC reader looks for, matched by hand (a regular-expression engine
// costs more to compile than the whole reader). Each Find* returns what the leftmost
// occurrence of its form in a line captures, as a search through the line would; the views
// point into the line.
#include <array>
#include <optional>
#include <string_view>

namespace HOCStatements {

// "NAME.append", NAME in letters and '.' any character but a line end: the section list of
// the statements that follow. The longest name that fits at the leftmost start wins.
std::optional<std::string_view> FindAppend(std::string_view line);
// "connect sections[N](END), sections[PARENT](POSITION)" (single white-space characters
// after "connect" and the comma; END and POSITION runs of digits and '.'): the parent of the
// next section and where it joins.
struct Connection {
    std::string_view childEnd;
    std::string_view parent;
    std::string_view position;
};
std::optional<Connection> FindConnect(std::string_view line);
// "sections[INDEX]" followed by a white-space character: a section's number.
std::optional<std::string_view> FindName(std::string_view line);
// Four runs of digits, '-' and '.' separated by a comma and one white-space character: a
// point's x, y, z and diameter.
std::optional<std::array<std::string_view, 4>> FindPoint(std::string_view line);

}  // namespace HOCStatements
