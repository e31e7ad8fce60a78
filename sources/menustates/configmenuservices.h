#pragma once
// What the configuration menu uses of the session, filled by the core: the room, the shared
// world state and the multiplayer client, the open projects, capture, the screen saver and
// the audio devices. Every function may be empty (nothing happens, nothing is shared).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class RoomManager;

// The shared settings of a room as the world state holds them.
struct ConfigSharedValues {
    bool cutMeshes = false;
    float meshCutDistance = 0.0f;
    bool roomOn = true;
    // The skybox id joined with the keep-floor-and-screen flag (bit 3).
    int32_t skybox = 0;
    float roomBrightness = 1.0f;
    bool autoBrightness = false;
    int tableId = 0;
    int chairCount = 0;
    bool mirrorMode = false;
    // Shared values arrived since the application last looked.
    bool changed = false;
};

// The audio devices. The two list functions are called from a background thread (listing
// can block on a device driver); the others on the frame thread.
struct ConfigAudioServices {
    std::function<std::vector<std::string>()> listInputs;
    std::function<std::vector<std::string>()> listOutputs;
    std::function<std::string()> currentInput;
    std::function<std::string()> currentOutput;
    std::function<bool(const std::string&)> setInput;
    std::function<bool(const std::string&)> setOutput;
    std::function<int32_t()> captureAmplitude;
    std::function<void()> queueTone;
    std::function<void(bool)> setSpatialAudio;
};

struct ConfigMenuServices {
    // The client's state: 2 connected, 3 recording; 0 without a client.
    std::function<int32_t()> clientState;
    std::function<bool()> narrationPlaying;
    // False without a world state.
    std::function<bool(ConfigSharedValues&)> sharedValues;
    std::function<void(bool)> updateCutMeshes;
    std::function<void(float)> updateMeshCutDistance;
    std::function<void(int32_t)> updateSkyboxID;
    std::function<void(bool)> updateIsRoomOn;
    std::function<void(bool)> updateAutoBrightness;
    std::function<void(float)> updateRoomBrightness;
    std::function<void(uint8_t)> updateConferenceTableID;
    std::function<void(uint8_t)> updateChairCount;

    // The room; null without one (the room controls then change only the settings).
    RoomManager* room = nullptr;
    std::function<void(const std::string& text, int milliseconds)> showWarning;
    std::function<bool()> isKeyFrameCapturing;
    std::function<void()> startExhibitMode;

    // The open projects: their block caches emptied, foveation switched.
    std::function<void()> clearBlockCaches;
    std::function<void(bool)> setFoveated;
    // The current render's difference shader: -1 not offered (no project, or a colour
    // render), else whether it is on; and switching it.
    std::function<int()> differenceShader;
    std::function<void(bool)> setDifferenceShader;
    // The channel colours of the volume project current now, for the colour-blind switch
    // (checked: the colour-blind set); empty without a project. The setter must be safe to
    // call after that project has closed.
    std::function<std::function<void(bool)>()> channelColorSetter;

    ConfigAudioServices audio;
};
