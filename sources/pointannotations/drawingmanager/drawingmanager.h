#pragma once
// The freehand strokes of every user slot: the local user's strokes with undo, redo and
// clear, the other users' strokes taken from the shared state's newest node per slot, the
// brush settings of both hands, and the per-frame render lists drawn as lit brushes.
// Strokes live in memory only, in project coordinates, so they follow the project.
// Frame thread only; no lock.
#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "pointannotations/drawingmanager/drawinghost.h"
#include "pointannotations/drawingmanager/drawingnode.h"
#include "foundation/pointgrid/pointgrid.h"

namespace KZ {
class Camera;
class Shader;
class Texture;
}  // namespace KZ

class DrawingManager {
public:
    using DrawingNode = ::DrawingNode;
    using Stroke = std::vector<DrawingNode>;
    using Drawing = std::vector<Stroke>;

    static constexpr int k_slotCount = 32;
    static constexpr int k_colorCount = 8;

    // One vertex of a render stroke as the brush program reads it; 32 bytes.
    struct StrokeVertex {
        glm::vec3 position{0.0f};  // world
        float weight = 0.0f;       // brush width in world units
        glm::vec3 normal{0.0f};    // brush orientation in world axes
        uint8_t color[4] = {0, 0, 0, 255};
    };
    static_assert(sizeof(StrokeVertex) == 32, "the brush program reads 32-byte vertices");

    // No OpenGL work here: the brush program and colour textures are made on first use
    // with a context. The host must outlive the manager.
    explicit DrawingManager(DrawingHost& host);
    ~DrawingManager();
    DrawingManager(const DrawingManager&) = delete;
    DrawingManager& operator=(const DrawingManager&) = delete;

    // ---- strokes ---------------------------------------------------------------------------
    // A finished stroke of the local user: the client's slot while connected, else slot 0.
    void AddStroke(const Stroke& stroke);
    // The local user's drawing (the client's slot, slot 0 without one). The mutable one may
    // be changed by the caller, so the eraser's grid is built again after it.
    Drawing& GetLocalStrokes();
    // The drawing tool's eraser: removes the local strokes that have a node strictly nearer
    // than radius to centre, looked at in list order; a removed stroke's successor, which
    // moves into its place, is looked at on the next call. Returns how many went. Answered
    // from a grid of the nodes, built again only after the strokes changed otherwise.
    int EraseLocalStrokesNear(const glm::vec3& centre, float radius);
    const Drawing& GetStrokes(int slot) const { return m_strokes[size_t(slot)]; }
    const Drawing& GetUndoBuffer() const { return m_undoBuffer; }
    // Offline: the strokes go to the undo buffer, every slot empties. With a slot: that
    // slot empties and a clear node goes to the other users.
    void ClearDrawing();
    // One node of the local user's open stroke (or an erase) for the other users.
    void SendNode(const DrawingNode& node) { m_host.SendDrawingNode(node); }
    // Both act on slot 0, the local drawing outside a session.
    void Undo();
    void Redo();

    // ---- brush settings (isRight: element 0 the right hand, 1 the left) --------------------
    int GetColorIndex(bool isRight) const { return m_colorIndex[Hand(isRight)]; }
    // Stored as given (no wrap); the accessors below expect 0 to 7.
    void SetColorIndex(int index, bool isRight) { m_colorIndex[Hand(isRight)] = index; }
    // At or above 8 wraps to 0, below 0 to 7.
    void SelectColor(int index, bool isRight);
    glm::ivec3 GetBrushColor(bool isRight) const;
    // The 1 x 1 texture of the hand's colour; needs a current context (null without one).
    std::shared_ptr<KZ::Texture> GetBrushTexture(bool isRight);
    // The colour a hand returns to when its eraser is let go.
    int GetSavedColorIndex(bool isRight) const { return m_savedColorIndex[Hand(isRight)]; }
    void SetSavedColorIndex(int index, bool isRight) { m_savedColorIndex[Hand(isRight)] = index; }
    int GetBrushType(bool isRight) const { return m_brushType[Hand(isRight)]; }
    void SetBrushType(int type, bool isRight) { m_brushType[Hand(isRight)] = type; }
    int GetColorButton(bool isRight) const { return m_colorButton[Hand(isRight)]; }
    void SetColorButton(int button, bool isRight) { m_colorButton[Hand(isRight)] = button; }
    std::pair<bool, bool> GetAreMenusDirty() const { return m_menusDirty; }
    void SetAreMenusDirty(std::pair<bool, bool> dirty) { m_menusDirty = dirty; }
    static const std::array<glm::ivec3, k_colorCount>& GetColorTable();

    // ---- the frame -------------------------------------------------------------------------
    // The other users' nodes, then the render lists of every slot's strokes.
    void Update(float dt);
    // Render strokes: the drawing tool adds its open stroke the same way.
    void AddRenderVertex(const glm::vec3& position, float weight, const glm::ivec3& color, const glm::vec3& normal);
    void EndRenderStroke();
    void AddRenderBrushMode(int brushType);
    void ClearRenderLists();
    int GetRenderCount() const { return m_renderCount; }
    // The strokes the last DrawStrokes gave a draw call (the render lists are cleared at the
    // frame's end, so this is what the frame drew; a stroke under four nodes gets a call that
    // shows nothing).
    int GetDrawnStrokes() const { return m_drawnStrokes; }
    const std::vector<StrokeVertex>& GetRenderVertices(int stroke) const { return m_renderVertices[size_t(stroke)]; }
    const std::vector<uint32_t>& GetRenderIndices(int stroke) const { return m_renderIndices[size_t(stroke)]; }
    const std::vector<int>& GetRenderBrushModes() const { return m_renderBrushModes; }
    // One view: the render strokes, already in world coordinates.
    void NonGUIDraw(KZ::Camera& camera);
    void DrawStrokes(KZ::Camera& camera, const glm::mat4& model);

private:
    static size_t Hand(bool isRight) { return isRight ? 0 : 1; }
    int LocalSlot();
    void TakeSharedNodes();
    void ApplyNode(Drawing& drawing, const DrawingNode& node);
    void FillRenderLists(const glm::mat4& model, float scale);
    // The GL objects: the program, the colour textures and the streamed buffers.
    struct Gpu;
    Gpu& GetGpu();

    DrawingHost& m_host;
    std::array<Drawing, k_slotCount> m_strokes;
    Drawing m_undoBuffer;
    std::array<DrawingNode, k_slotCount> m_lastNodes{};
    // The eraser's grid over the local strokes (owner: the stroke's place when built; part:
    // the node), that place's current index (-1 once erased), and the places a call touched.
    PointGrid m_eraseGrid;
    bool m_eraseGridStale = true;
    int m_eraseGridSlot = -1;
    std::vector<int32_t> m_erasePlaces;
    std::vector<uint32_t> m_touched;
    // The shared nodes read this frame; kept for their memory.
    std::vector<DrawingNode> m_sharedNodes;
    std::vector<std::pair<int, DrawingNode>> m_earlierNodes;
    std::pair<bool, bool> m_menusDirty{false, false};
    int m_colorIndex[2] = {0, 0};
    int m_savedColorIndex[2] = {0, 0};
    // Render lists; the outer lists keep their entries between frames so the inner ones keep
    // their memory: only the first m_renderCount (and an open one) are in use.
    std::vector<std::vector<StrokeVertex>> m_renderVertices;
    std::vector<std::vector<uint32_t>> m_renderIndices;
    std::vector<int> m_renderBrushModes;
    int m_renderCount = 0;
    int m_drawnStrokes = 0;
    // Whether list m_renderCount holds vertices of a stroke not ended yet.
    bool m_openStroke = false;
    // Render strokes Update added and no ClearRenderLists removed yet: a frame that was
    // updated but not drawn leaves them, and the next Update drops them first.
    int m_updatedStrokes = 0;
    bool m_gpuDirty = true;
    std::unique_ptr<Gpu> m_gpu;
    int m_brushType[2] = {0, 0};
    int m_colorButton[2] = {0, 0};
};
