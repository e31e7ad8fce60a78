#pragma once
// What the project list and the open project's idle state use of the session, filled by the
// core: the volume library, the application's one project opener, the room, the file dialog,
// the open project's frames and turn. Every function may be empty (nothing happens then).
#include <cstdint>
#include <functional>
#include <string>

#include <glm/mat4x4.hpp>

#include "datalibraries/volumelibrary.h"
#include "menustates/thumbnaildecoder.h"

class TaskManager;
namespace VoiceCmd {
class VoiceCommandManager;
}
namespace KZ {
class GUIElement;
}

struct ProjectMenuServices {
    VolumeLibrary* library = nullptr;
    // Where thumbnails decode; none decodes them at once on the frame thread.
    TaskManager* tasks = nullptr;
    VoiceCmd::VoiceCommandManager* voice = nullptr;
    std::function<bool()> exhibitMode;
    // The multiplayer client's state: 2 connected, 3 recording.
    std::function<int32_t()> clientState;
    // Tells the room which projects were chosen (the shared card opens them); attached may be
    // empty.
    std::function<void(const std::string& main, const std::string& attached)> shareOpening;
    // The application's opener: the entries' files as the open and the attached project
    // (`attached` null for none). It leaves the menus [start-up, main, idle]; true when opened.
    std::function<bool(const VolumeLibrary::LibraryEntry& main, const VolumeLibrary::LibraryEntry* attached)>
        openProjects;
    // A project file chosen by the user; empty when the dialog was cancelled.
    std::function<std::string()> chooseProjectFile;
    std::function<bool(const std::string& path)> isProjectFile;
    std::function<bool(const std::string& path)> fileExists;
    // The sample project that is never listed.
    std::string hiddenPath;
    // Puts a decoded thumbnail on a card's image element (the GPU upload).
    std::function<void(KZ::GUIElement& thumbnail, const Thumbnail::Image& image)> showThumbnail;
    // The width and height in points of the menu's view (view 0); empty uses the display.
    std::function<void(float& width, float& height)> viewPoints;
    std::function<void()> openConfigMenu;
    std::function<void()> openHelpMenu;
    std::function<void()> resetDisplayPosition;
    // Puts the camera where a newly opened project is seen from, unless the screen saver, a
    // narration or a state restore is steering it.
    std::function<void()> resetCameraForOpening;

    // The open project: its frames (-1 previous, +1 next), its turn in the user frame, closing.
    std::function<void(int32_t step)> stepFrame;
    std::function<bool(glm::mat4& rotation)> getRotation;
    std::function<void(const glm::mat4& rotation)> setRotation;
    std::function<void()> closeProjects;
};
// A mirrored menu keeps them all (remotemenus.cpp).
ProjectMenuServices MirrorOf(const ProjectMenuServices& services);
