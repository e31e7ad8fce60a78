// The shared state's drawing section as a peer may fill it. The first byte is the local user
// slot (-1 for none), the next four the occupied slots; the rest are the section's bytes.
// Whatever arrives, the list reads whole or not at all, slots past 31 and unknown kinds are
// left alone, and the render lists hold one render stroke per stroke, frame after frame.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "pointannotations/drawingmanager/drawingmanager.h"
#include "fuzzsupport.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"

namespace {

class SectionHost : public EmptyDrawingHost {
public:
    SectionHost(const uint8_t* data, size_t size, int user, uint32_t slots)
        : m_data(data), m_size(size), m_user(user), m_slots(slots) {}
    int GetMultiplayerState() override { return 2; }
    int GetUserId() override { return m_user; }
    uint32_t GetClientSlots() override { return m_slots; }
    bool ReadSharedNodes(std::vector<DrawingNode>& nodes) override {
        KZ::FileHandle view(std::make_shared<KZ::MemoryFileNoCopy>(m_data, m_size), "");
        return ReadDrawingNodes(view, nodes);
    }
    bool GetProjectPlacement(glm::mat4& model, float& scale) override {
        model = glm::mat4(2.0f);
        model[3][3] = 1.0f;
        scale = 2.0f;
        return true;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    int m_user;
    uint32_t m_slots;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine();
    if (size < 5) return 0;
    const int user = int(int8_t(data[0]));
    uint32_t slots = 0;
    std::memcpy(&slots, data + 1, 4);
    SectionHost host(data + 5, size - 5, user, slots);

    std::vector<DrawingNode> nodes;
    KZ::FileHandle view(std::make_shared<KZ::MemoryFileNoCopy>(data + 5, size - 5), "");
    if (ReadDrawingNodes(view, nodes) && 4 + nodes.size() * k_drawingNodeBytes > size - 5) abort();

    DrawingManager drawings(host);
    for (int frame = 0; frame < 3; ++frame) {
        drawings.Update(0.016f);
        size_t strokes = 0;
        for (int s = 0; s < DrawingManager::k_slotCount; ++s) {
            for (const DrawingManager::Stroke& stroke : drawings.GetStrokes(s)) {
                if (stroke.empty()) abort();
                for (const DrawingNode& node : stroke)
                    if (node.kind != DrawingNode::Point) abort();
            }
            strokes += drawings.GetStrokes(s).size();
        }
        if (size_t(drawings.GetRenderCount()) != strokes) abort();
        if (frame == 1) drawings.ClearRenderLists();
    }
    drawings.Undo();
    drawings.ClearDrawing();
    drawings.Redo();
    return 0;
}
