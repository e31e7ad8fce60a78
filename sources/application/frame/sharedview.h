#pragma once
// Checks and texts for what other users of a session send: their transforms, their name
// lists and the project names they open. All of it is outside input: a transform may be
// zero or not finite, a list may be shorter than the slots in use, a name may carry text
// markup or name a project this machine does not have.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/fwd.hpp>

namespace SharedView {

// The one-character name that stands for "no project".
inline constexpr std::string_view k_noProject = "\n";
// The longest user name the room's text shows, in characters.
constexpr size_t k_roomNameLength = 24;

// A received transform may replace a local one only when every element is finite and at
// least one is not zero (all zero means that nothing was sent).
bool IsUsableTransform(const glm::mat4& transform);
// The entry of a slot; empty when the list has none for it.
const std::string& NameForSlot(const std::vector<std::string>& names, int slot);
// The text with the markup's tag characters replaced by look-alikes (U+2039, U+203A) and
// control characters by spaces, so that a name shows as typed and can not open a tag.
std::string EscapeMarkup(std::string_view text);
// The first `count` characters (UTF-8 code points) of the text.
std::string FirstCharacters(std::string_view text, size_t count);

// The room's line for a user: "<b><c#RRGGBBAA>name </c></b>", the name cut to 24
// characters and escaped.
std::string UserRoomLine(int32_t argb, std::string_view name);
// The label above a user's head: "<b>name</b>", then "<n>" and the second line when there
// is one; both escaped.
std::string UserLabelText(std::string_view name, std::string_view secondLine);

// What following the shared project names asks of this machine.
struct ProjectFollow {
    enum Action { Nothing, Close, Open };
    Action action = Nothing;
    std::string mainPath;
    std::string attachedPath;
    // The local library lacks a shared project: the placeholders stand in for it.
    bool placeholders = false;
};
struct ProjectFollowInput {
    std::string sharedMain;      // empty when the section was empty
    std::string sharedAttached;
    bool hasOpenProject = false;
    std::string openName;
    bool hasAttachedProject = false;
    std::string attachedName;
    bool narrationPlaying = false;
    // The library's path of a project name; empty when the library has no such entry. A
    // shared name is never used as a path itself.
    std::function<std::string(const std::string&)> libraryPath;
    // The placeholder projects' paths.
    std::string placeholderMain;
    std::string placeholderAttached;
};
ProjectFollow DecideProjectFollow(const ProjectFollowInput& input);

}  // namespace SharedView
