#pragma once
// A hand-held, grabbable slate in the room whose screen has three pages: the histogram and
// statistics of the open volume, the colocalisation of two of its channels, and a whiteboard
// shared with the room. The volume-action menu shows and places it; the tools' pointers
// press and draw on it. Frame thread only.
#include <array>
#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "kzframework/kzeventmanager.h"
#include "rendering/kzgui/kzguievents.h"
#include "panels/panelscene.h"
#include "panels/tabletscreen.h"
#include "panels/whiteboardcanvas.h"
#include "panels/whiteboardsync.h"

namespace KZ {
class Model;
namespace VR {
class IController;
}
}  // namespace KZ
class InteractiveBox;

// A pointer ray's hit on the screen: distance 0 means no hit; the position runs over
// [-1, 1] across the screen's width and depth; id 0 the right controller, 1 the left.
struct TabletHit {
    float distance = 0.0f;
    glm::vec2 normalizedPosition{0.0f};
    int view = 0;
    int id = 0;
};

// The tablet hears the menu events of its own buttons (tabs, channel choice, clear).
class Tablet : public KZ::EventReceiver<KZ::BasicEvents::GUIAction> {
public:
    static constexpr int k_histogramTab = 0;
    static constexpr int k_colocalizationTab = 1;
    static constexpr int k_otherTab = 2;
    static constexpr int k_view = 9;
    // Body and screen, metres at scale 1.
    static constexpr float k_width = 0.46f;
    static constexpr float k_thickness = 0.03f;
    static constexpr float k_depth = 0.32f;
    static constexpr float k_marginWidth = 0.0225f;
    static constexpr float k_marginDepth = 0.01f;
    // The screen's render target and the whiteboard inside it, pixels.
    static constexpr int k_screenWidth = 780;
    static constexpr int k_screenHeight = 520;
    static constexpr int k_boardWidth = 736;
    static constexpr int k_boardHeight = 444;

    struct Services {
        PanelScene scene;
        // Where the tablet hears its buttons and sends its pointers; none without a window.
        KZ::EventManager* events = nullptr;
        // The current project's channel count; 0 without a project.
        std::function<int()> channelCount;
        std::function<glm::ivec2()> colocChannels;
        // Sets colocalisation channel `index` (0 or 1) on the current and the previous project.
        std::function<void(int, int)> setColocChannel;
        std::function<void()> calculateColoc;
        // The multiplayer client's state: 2 connected, 3 recording, 4 paused.
        std::function<int()> multiplayerState;
        std::function<void(const Whiteboard::Stroke&)> sendStroke;
        std::function<void(bool)> sendClear;
        std::function<bool()> sharedClearRequested;
        // The shared strokes' section bytes; false when there is none.
        std::function<bool(const uint8_t*&, size_t&)> sharedStrokes;
        // The room's display screen: whether a supplemental image is on it, its state 0,
        // and the board's pixels (RGBA8, rows top first) shown on it.
        std::function<bool()> supplementalImageShown;
        std::function<void()> resetRoomDisplay;
        std::function<void(const std::vector<uint8_t>&, const glm::ivec2&)> showOnRoomDisplay;
        // The pen's colour offline (0..255) and in a room (the avatar's ARGB setting).
        std::function<glm::ivec4()> accentColour;
        std::function<int()> avatarColour;
    };

    explicit Tablet(Services services);
    ~Tablet() override;
    Tablet(const Tablet&) = delete;
    Tablet& operator=(const Tablet&) = delete;

    // Loads the screen's layout; with a window also the model, the screen's target, the board
    // and its compute pass; adds the grab box and starts hearing the buttons.
    void Init();
    void Update(float dt);
    // Draws the screen into its target (shown only).
    void PreDrawGUI();
    void NonGUIDraw(KZ::Model& model);

    bool IsShown() const { return m_shown; }
    void SetShown(bool shown) { m_shown = shown; }
    int GetTabIndex() const { return m_tabIndex; }
    const std::string& GetCurrentTab() const { return m_currentTab; }
    void SetTransform(const glm::mat4& m);
    glm::mat4 GetTransform() const;

    // The ray from `origin` along `direction` (scene frame) against the screen.
    TabletHit GetIntersection(const glm::vec3& origin, const glm::vec3& direction, int id) const;
    // A controller's pointer ray (its pose through the scene's world transform, pointing
    // along its -Z) against the screen; `id` 0 for the right hand, 1 for the left.
    TabletHit GetIntersection(const KZ::VR::IController& controller, int id) const;
    void CursorDown(const TabletHit& hit);
    void CursorUp(const TabletHit& hit);
    // The pointer moved: the cursor dot, and on the whiteboard a stroke segment.
    void DrawWhiteboardStroke(const TabletHit& hit);

    // The tablet's own buttons: "histogramTab", "colocalizationTab", "whiteboardTab",
    // "select_coloc_1" / "select_coloc_2" with the channel in `value`, "clearWhiteboard".
    void OnMenuEvent(const std::string& name, const std::string& value);
    void EventReceiver_OnEvent(const KZ::BasicEvents::GUIAction& event) override;
    void SelectTab(const std::string& name);

    // The statistics the open project computed for the pages.
    void UpdateHistogram(const std::vector<glm::vec4>& histogram, const glm::mat4& channelColors);
    void UpdateFromProject(const glm::vec4& averages, const glm::mat4& channelColors);
    void UpdatePorosity(float porosity);
    void UpdateColocalization(const glm::vec2& coefficients);
    void ClearWhiteboard();

    // The screen's texts by label name, and which colocalisation options are offered.
    const std::string& GetText(const std::string& label) const;
    int GetOfferedChannels() const { return m_offeredChannels; }
    const glm::vec2& GetCursor(int id) const { return m_cursors[id]; }
    WhiteboardCanvas* GetCanvas() const { return m_canvas.get(); }
    // Installs the board to paint on (tests give a CPU one; Init makes the GPU one).
    void SetCanvas(std::unique_ptr<WhiteboardCanvas> canvas) { m_canvas = std::move(canvas); }
    // The board's pixels as last read back (after a change only), rows top first.
    const std::vector<uint8_t>& GetBoardImage() const { return m_boardImage; }
    int GetBoardReadbacks() const { return m_boardReadbacks; }
    const std::shared_ptr<InteractiveBox>& GetBox() const { return m_box; }
    TabletScreen& GetScreen() { return m_screen; }

    // The board pixel of a screen position (each in [-1, 1]); y grows downwards and the top
    // band of the screen maps above the board (negative rows).
    static glm::ivec2 BoardPoint(const glm::vec2& normalized, const glm::ivec2& board);

private:
    bool Connected() const;
    void RoomScreenRule();
    void ReadBackBoard();
    void SendPointerButton(bool pressed, int id);
    // `codePage`: the label lays the text out in the local 8-bit code page (false: UTF-8).
    void SetText(const std::string& label, std::string text, bool codePage = true);

    Services m_services;
    std::unique_ptr<KZ::SceneNode> m_modelRoot;
    std::shared_ptr<InteractiveBox> m_box;
    std::unique_ptr<WhiteboardCanvas> m_canvas;
    WhiteboardSync m_sync;
    TabletScreen m_screen;
    std::array<glm::vec2, 2> m_cursors{glm::vec2(-1.0f), glm::vec2(-1.0f)};
    std::string m_currentTab;
    int m_tabIndex = k_histogramTab;
    bool m_shown = false;
    int m_drawingController = -1;
    glm::ivec2 m_lastStrokePoint{INT_MAX, INT_MAX};
    bool m_boardChanged = false;
    // The room's clear flag as the last frame saw it.
    bool m_sharedClearSeen = false;
    std::vector<uint8_t> m_boardImage;
    int m_boardReadbacks = 0;
    int m_offeredChannels = 0;
    std::map<std::string, std::string> m_texts;
};
