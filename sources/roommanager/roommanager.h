#pragma once
// The virtual meeting room around the data: the room model with its walls, floor and
// display screens, the optional conference or round table with office chairs, the room
// brightness that dims while a project is open, and the display screen's 640 x 420 image
// (a text log or a picture). Frame thread only.
//
// The application supplies what the room needs of the rest of the session through
// `Services`; an unset callback reads as "no" (no project, nothing shared, no capture).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace KZ {
class Camera;
class IMaterialFactory;
class Model;
class RenderTarget;
class SceneNode;
class Shader;
}  // namespace KZ
class ITransformation;
class Raster;

// The room fields of the shared view record, as the multiplayer session or a playing
// narration hands them over.
struct SharedRoomState {
    bool isRoomOn = true;
    int32_t skyboxID = 0;
    bool useAutoBrightness = false;
    float roomBrightness = 1.0f;
    int32_t furnitureSettingID = 0;
    int32_t chairCount = 0;
};

class RoomManager {
public:
    struct Services {
        KZ::IMaterialFactory* materialFactory = nullptr;
        // Whether a project is open (the brightness dims while one is).
        std::function<bool()> isProjectOpen;
        // True, with the record's room fields, while the room state is shared (client
        // connected, or a narration playing or paused).
        std::function<bool(SharedRoomState&)> sharedState;
        std::function<bool()> isKeyFrameCapturing;
        // The camera the chairs are drawn with.
        std::function<const KZ::Camera*()> camera;
        // The head-up display's progress bar.
        std::function<void()> showProgressBar;
        std::function<void()> hideProgressBar;
        std::function<void(float)> setProgress;
    };

    enum TableMode : uint8_t { k_noFurniture = 0, k_conferenceTable = 1, k_roundTable = 2, k_twoChairs = 3 };
    enum BrightnessState : int32_t { k_bright = 0, k_dimming = 1, k_dim = 2, k_brightening = 3, k_manual = 4 };
    // Init prepares this many chair instances; no layout places more.
    static constexpr int k_maxChairs = 12;
    static constexpr int k_displayWidth = 640;
    static constexpr int k_displayHeight = 420;
    static constexpr size_t k_textLineBytes = 1024;

    RoomManager();
    ~RoomManager();
    RoomManager(const RoomManager&) = delete;
    RoomManager& operator=(const RoomManager&) = delete;

    // Needs the OpenGL context and the framework's data files. A room model that does not
    // load leaves the room empty (logged): every later call is then harmless.
    void Init(const Services& services);
    // Whether Init ran: the room then holds OpenGL objects (its screen image, its models).
    bool IsInitialised() const { return m_initialised; }
    // Init sets them too; without a window the room's logic runs on the services alone.
    void SetServices(const Services& services) { m_services = services; }
    void Update(float dt);

    // The room node to draw this frame, or null when the room is off.
    KZ::SceneNode* GetNode();
    // World matrix of a node of the room scene, whether or not the room is shown; null when the
    // scene did not load or has no such node.
    const glm::mat4* GetSceneNodeMatrix(const std::string& name);
    KZ::SceneNode* GetTable() const { return m_tableNode; }
    KZ::SceneNode* GetRoundTable() const { return m_roundTableNode; }
    KZ::SceneNode* GetChair() const { return m_chairNode; }

    int GetTableMode() const { return m_tableMode; }
    void SetTableSeating(int mode) { m_tableMode = static_cast<uint8_t>(mode); }
    int GetChairCount() const { return m_chairCount; }
    void SetChairCount(int count) { m_chairCount = count; }
    std::vector<glm::mat4> GetChairTransforms() const { return m_chairTransforms; }
    // The laid-out list itself, valid until the next layout (Update) or the room's end.
    const std::vector<glm::mat4>& GetChairTransformList() const { return m_chairTransforms; }

    uint8_t GetRoomVisibilityState() const { return m_roomVisibilityState; }
    void SetRoomVisibleState(bool visible);
    uint8_t GetKeepTVandFloor() const { return m_keepTVandFloor; }
    void KeepFloorAndTV(bool keep);
    void HideWindows(bool hide);
    void SetBrightness(float brightness);
    float GetBrightness() const { return m_brightness; }
    int GetBrightnessState() const { return m_brightnessState; }

    void SetHighlightedChair(bool on, const glm::mat4& transform);
    void SetSelectedChairTransform(const glm::mat4& transform);
    bool IsChairSelected() const { return m_chairSelected != 0; }
    const glm::mat4& GetSelectedChairTransform() const { return m_selectedChairTransform; }
    // Seats a project in front of the selected chair: the chair becomes its chair transform, it
    // moves one unit along its base frame's x axis and turns a quarter about z. Nothing without
    // a selected chair.
    void MoveTransformToFrontOfChair(ITransformation& transformation) const;
    // Draws the chairs (highlighted ones first) into `renderer` with the services' camera, or
    // with `camera`.
    void RenderNodes(KZ::Model& renderer);
    void RenderNodes(KZ::Model& renderer, const KZ::Camera& camera);

    glm::vec3 GetMinWalkingArea() const { return m_minWalkingArea; }
    glm::vec3 GetMaxWalkingArea() const { return m_maxWalkingArea; }

    // ---- the display screen (roomdisplay.cpp) ----------------------------------------
    // Appends a line break and the formatted text (at most 1,023 bytes) to the text log.
    // Only for formats written in the code: text from a host or a peer goes through
    // PushTextlineVerbatim, so that a '%' in it is never read as a conversion.
    void PushTextline(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void PushTextlineVerbatim(std::string_view text);
    const std::string& GetTextLog() const { return m_textLog; }
    void SetDisplayState(int state);
    int GetDisplayState() const { return m_displayState; }
    // Draws the text log onto the display image now. Update calls it only when the log differs
    // from the one last drawn or something else was drawn onto the image since.
    void UpdateDisplayContent();
    // How often anything was drawn onto the display image (text, a picture, a clearing): a
    // frame after which it did not grow shows the same screens.
    uint64_t GetDisplayWriteCount() const { return m_displayWrites; }
    void ClearFrameBuffer();
    // Puts a picture on the screens. Samples wider than 8 bits are scaled down to 8 bits
    // first; an invalid raster is refused (logged).
    void DisplayRaster(Raster raster, bool keep);
    void DisplaySlideRaster();
    void DisplayOffscreenCapture(Raster raster, float progress);
    KZ::RenderTarget* GetDisplayTarget() const { return m_displayTarget.get(); }
    const std::vector<KZ::SceneNode*>& GetDisplayScreens() const { return m_displayScreens; }
    void SetDisplayClearColor(const glm::vec4& rgba) {
        m_displayClearColor = rgba;
        m_displayTextStale = true;
    }

    void OpenProgressBar(const std::string& title);
    void UpdateProgressBar(float progress);
    void CloseProgressBar();
    bool HasProgressBar() const { return m_progressShown; }
    void SetProgressBarCallback(std::function<void(const std::string&)> callback);
    void SetUpdateProgressBarCallback(std::function<void(float)> callback);
    void SetCloseProgressBarCallback(std::function<void()> callback);

private:
    void LayOutChairs();
    void AddChair(const glm::mat4& transform);
    void UpdateBrightness(bool automatic, const SharedRoomState* shared);
    void RenderChairs(KZ::Model& renderer, const KZ::Camera* camera);
    void RenderInstancedNode(KZ::SceneNode* node, KZ::Model& renderer, const KZ::Camera* camera,
                             const std::vector<glm::mat4>& transforms, bool highlight);
    bool ReadShared(SharedRoomState& state) const;
    void ReportProgress(float progress);
    void ShowDisplayTexture(bool makeVisible);
    // The display image at its text size, with this frame's log drawn on it unless it shows
    // that log already.
    void RefreshDisplayText();

    KZ::Shader* m_highlightShader = nullptr;
    std::unique_ptr<KZ::SceneNode> m_roomNode;
    KZ::SceneNode* m_tableNode = nullptr;
    KZ::SceneNode* m_roundTableNode = nullptr;
    KZ::SceneNode* m_chairNode = nullptr;
    Services m_services;
    std::vector<KZ::SceneNode*> m_displayScreens;
    std::vector<glm::mat4> m_chairTransforms;
    std::vector<glm::mat4> m_highlightedChairs;
    glm::mat4 m_selectedChairTransform{1.0f};
    glm::vec4 m_displayClearColor{0.0f, 0.0f, 0.0f, 1.0f};
    glm::vec3 m_minWalkingArea{0.0f};
    glm::vec3 m_maxWalkingArea{0.0f};
    uint8_t m_roomVisibilityState = 1;
    uint8_t m_keepTVandFloor = 0;
    uint8_t m_brightnessWasManual = 0;
    uint8_t m_chairsHighlighted = 0;
    uint8_t m_chairSelected = 0;
    uint8_t m_tableMode = 0;
    int32_t m_chairCount = 0;
    int32_t m_displayFont = 0;
    int32_t m_displaySize[2] = {0, 0};
    std::unique_ptr<Raster> m_slideRaster;
    std::string m_textLog;
    // The log the image shows, and whether the image holds something else since it was drawn
    // (a picture, a clearing, a resize): redrawing the same text every frame costs a frame's
    // worth of the text engine for nothing.
    std::string m_displayedText;
    bool m_displayTextStale = true;
    uint64_t m_displayWrites = 0;
    std::unique_ptr<KZ::RenderTarget> m_displayTarget;
    int32_t m_displayState = 0;
    std::function<void(const std::string&)> m_openProgressCallback;
    std::function<void(float)> m_updateProgressCallback;
    std::function<void()> m_closeProgressCallback;
    bool m_progressShown = false;
    bool m_initialised = false;
    float m_fadeTimer = 3.0f;
    float m_brightness = 1.0f;
    int32_t m_brightnessState = k_bright;
    // The table, round table and chair trees: owned here so that they go with the room.
    std::vector<std::unique_ptr<KZ::SceneNode>> m_furniture;
};

// Mirror mode: the users of a seated round at the ten-chair conference table.
glm::vec3 GetSeatPosition(int seat, const RoomManager& room);
glm::vec3 GetMirrorViewPoint();
void GetSeatTransform(glm::mat4& transform, int slot, int localSlot, const RoomManager* room);
void GetSeatTransformForTool(glm::mat4& transform, int slot, int localSlot, const RoomManager* room);
