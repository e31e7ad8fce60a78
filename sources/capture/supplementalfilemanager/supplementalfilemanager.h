#pragma once
// The slide on the room's display: supplemental pictures and card files (".qvc") shown by
// their index in the supplemental library's active file list, padded to the display's 3:2
// shape. In a session a chosen slide is shared first and shown when the session's state
// reports it back; while recording, the name of each shown slide goes into the stream; during
// a narration's replay the slide follows the recorded name. Frame thread only, but for the
// sharing tasks, which run on workers with their own copies and work files.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kzframework/kzfilesystem/kzfilehandle.h"

namespace StateSync {
class WorldState;
}
class CardManager;
class MultiplayerClient;
class Raster;
class SupplementalLibrary;

class SupplementalFileManager {
public:
    struct Services {
        // The narration player's list of files a recording needs.
        std::function<void(const std::string&)> requireSupplementalFile;
        MultiplayerClient* client = nullptr;
        const StateSync::WorldState* worldState = nullptr;
        // The slide deck; without it there are no slides to step through.
        SupplementalLibrary* library = nullptr;
        CardManager* cards = nullptr;
        // The room's display screen: a picture to show (kept for the room's redraws) and its
        // state (0 text, 1 picture).
        std::function<void(const Raster&)> displayRaster;
        std::function<void(int)> setDisplayState;
        // Whether the narration player plays or is paused.
        std::function<bool()> isNarrationPlaying;
        // The podium's preview is to be rebuilt (the deck changed).
        std::function<void()> refreshPreview;
        // Runs the sharing work off the frame thread; without it the work runs at once.
        std::function<void(std::function<void()>)> runOnWorker;
        // While a presentation plays: its first supplementary file of this name (compared as
        // paths); an invalid handle otherwise. A playing presentation's own files come first.
        std::function<KZ::FileHandle(const std::string&)> presentationFile;
    };

    static constexpr const char* k_cardPictureFile = "_qvcThumbnail.png";
    static constexpr const char* k_receivedPictureFile = "_supplementalImage.png";
    // A card's picture as the session receives it.
    static constexpr int k_sharedCardWidth = 640;
    static constexpr int k_sharedCardHeight = 360;

    SupplementalFileManager() = default;
    explicit SupplementalFileManager(Services services);

    // Shows a file (a library path, or absolute) as the slide; its name is what is shared and
    // recorded. An empty path, a folder or a file of another kind clears the display.
    void SetDisplayImage(const std::filesystem::path& path);
    // The slide at an index of the active file list: an index past the list's end wraps to the
    // first slide, the index of the end and any negative one clear the display.
    void SetSlideIndex(int index);
    int GetSlideIndex() const { return m_slideIndex; }
    std::string GetDisplayImageName() const { return m_displayImageName; }
    // The slides of the active folder, in order (library paths); empty without a library.
    std::vector<std::filesystem::path> GetSlides() const;
    int GetSlideCount() const;
    // Restores the view a card file keeps; the display is not changed.
    void LaunchQVC(const std::filesystem::path& path);
    // Follows the session's or the replay's slide name and the active folder's changes.
    void Update(float seconds);

private:
    void ShowPictureFile(const std::filesystem::path& resolved, const std::string& name, bool emptyPath);
    void DisplayPictureSlide(const std::string& name);
    void DisplayCardSlide(const std::string& nameOrPath);
    // Steps 4 to 8 of both slide kinds: the picture from `picture`, else from the bytes.
    void ShowPicture(std::filesystem::path picture, const KZ::FileHandle& bytes, const std::string& name);
    void ClearDisplay();
    void ShareCardPicture(const std::filesystem::path& resolved, const std::string& name);
    void RunOnWorker(std::function<void()> work) const;
    bool IsConnected() const;

    Services m_services;
    // The session's picture name last followed; none once following stopped, so the next
    // session's name is taken whatever it is.
    std::optional<std::string> m_lastSessionImageName{std::string()};
    std::string m_displayImageName;
    int m_slideIndex = 0;
};
