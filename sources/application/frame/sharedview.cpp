/*
 * Turns what other users send into values the frame can use: transforms are checked, names are
 * looked up, cut and escaped, and shared project names become a decision. No result depends on an
 * earlier call. DecideProjectFollow only decides, leaving the opening and closing to its caller.
 */
#include "application/frame/sharedview.h"

#include <cmath>

#include <glm/mat4x4.hpp>

#include "application/frame/qvapplication.h"

namespace SharedView {

bool IsUsableTransform(const glm::mat4& transform) {
    bool anyNonZero = false;
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            const float value = transform[c][r];
            if (!std::isfinite(value)) return false;
            if (value != 0.0f) anyNonZero = true;
        }
    }
    return anyNonZero;
}

// Returns a reference, so the empty string is static to outlive the call; a reference into the
// list lasts only while that list is unchanged.
const std::string& NameForSlot(const std::vector<std::string>& names, int slot) {
    static const std::string s_none;
    if (slot < 0 || static_cast<size_t>(slot) >= names.size()) return s_none;
    return names[static_cast<size_t>(slot)];
}

std::string EscapeMarkup(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up would be negative and count as control
        // characters; unsigned, UTF-8 sequences pass through whole.
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '<')
            out += "\xE2\x80\xB9";
        else if (c == '>')
            out += "\xE2\x80\xBA";
        else if (u < 0x20 || u == 0x7F)
            out += ' ';
        else
            out += c;
    }
    return out;
}

std::string FirstCharacters(std::string_view text, size_t count) {
    size_t characters = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // A lead byte starts a character; continuation bytes (10xxxxxx) belong to it.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            // Cutting only at the next lead byte keeps the last character whole: with count 2,
            // "aéb" is cut at byte 3 and gives "aé".
            if (characters == count) return std::string(text.substr(0, i));
            ++characters;
        }
    }
    return std::string(text);
}

std::string UserRoomLine(int32_t argb, std::string_view name) {
    return "<b><c#" + argbInt2rgbaHexStr(argb) + ">" + EscapeMarkup(FirstCharacters(name, k_roomNameLength)) +
           " </c></b>";
}

std::string UserLabelText(std::string_view name, std::string_view secondLine) {
    std::string text = "<b>" + EscapeMarkup(name) + "</b>";
    if (!secondLine.empty()) text += "<n>" + EscapeMarkup(secondLine);
    return text;
}

ProjectFollow DecideProjectFollow(const ProjectFollowInput& in) {
    ProjectFollow result;
    const bool mainDiffers = in.hasOpenProject ? in.openName != in.sharedMain : in.sharedMain != k_noProject;
    const bool attachedDiffers =
        in.hasAttachedProject ? in.attachedName != in.sharedAttached : in.sharedAttached != k_noProject;
    // An empty shared name asks for no change here, even where it differs from what is open.
    if ((!in.sharedMain.empty() && mainDiffers) || (!in.sharedAttached.empty() && attachedDiffers)) {
        auto lookup = [&](const std::string& name) {
            return in.libraryPath && !name.empty() && name != k_noProject ? in.libraryPath(name) : std::string();
        };
        const std::string mainPath = lookup(in.sharedMain);
        const std::string attachedPath = lookup(in.sharedAttached);
        const bool missingMain = mainPath.empty() && in.sharedMain != k_noProject;
        const bool missingAttached =
            attachedPath.empty() && !in.sharedAttached.empty() && in.sharedAttached != k_noProject;
        // Close stands when neither project is missing but the main has no path, as when the
        // shared main is "\n".
        result.action = ProjectFollow::Close;
        if (!missingMain && !missingAttached) {
            if (!mainPath.empty()) {
                result.action = ProjectFollow::Open;
                result.mainPath = mainPath;
                result.attachedPath = attachedPath;
            }
        } else {
            // One missing project is enough to put the placeholder in the main's place, even if
            // the library has the main.
            result.action = ProjectFollow::Open;
            result.placeholders = true;
            result.mainPath = in.placeholderMain;
            result.attachedPath = attachedPath.empty() ? std::string() : in.placeholderAttached;
        }
        return result;
    }
    // Reached when no non-empty shared name differs: an empty main closes the open project, except
    // during a narration.
    if (in.sharedMain.empty() && in.hasOpenProject && !in.narrationPlaying) result.action = ProjectFollow::Close;
    return result;
}

}  // namespace SharedView
