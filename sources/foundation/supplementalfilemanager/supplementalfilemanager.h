#pragma once
// The slide on the room's display as far as narrations need it: which supplemental file is
// shown, a recording that learns of every shown file and writes its name into the stream, and
// a replay whose recorded name becomes the shown one. Stepping through the supplemental
// library's folders comes with that library's active file list; until then every slide index
// clears the display. Frame thread only.
#include <filesystem>
#include <functional>
#include <string>

namespace StateSync {
class WorldState;
}
class MultiplayerClient;

class SupplementalFileManager {
public:
    struct Services {
        // The narration player's list of files a recording needs.
        std::function<void(const std::string&)> requireSupplementalFile;
        MultiplayerClient* client = nullptr;
        const StateSync::WorldState* worldState = nullptr;
    };

    SupplementalFileManager() = default;
    explicit SupplementalFileManager(Services services);

    // Shows a file (its name is what is shared and recorded); an empty path clears.
    void SetDisplayImage(const std::filesystem::path& path);
    // The slide at an index of the active file list; the index of the list's end (and -1)
    // clear the display.
    void SetSlideIndex(int index);
    int GetSlideIndex() const { return m_slideIndex; }
    std::string GetDisplayImageName() const { return m_displayImageName; }
    // Follows the name the shared or replayed state carries when it changes.
    void Update(float seconds);

private:
    Services m_services;
    std::string m_displayImageName;
    std::string m_lastSessionImageName;
    int m_slideIndex = 0;
};
