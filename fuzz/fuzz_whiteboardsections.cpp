// The shared whiteboard strokes as peers may send them. The first two bytes give the length
// of an earlier section; the rest is the section now in the world state. The earlier one is
// applied first, then the whole: whatever arrives, the count is checked against the bytes, a
// section is read whole or not at all, and only strokes on the board with a sound radius and
// colour reach it.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzzsupport.h"
#include "panels/whiteboardcanvas.h"
#include "panels/whiteboardsync.h"

namespace {

const glm::ivec2 k_board(48, 24);

class CheckingCanvas : public CpuWhiteboardCanvas {
public:
    CheckingCanvas() : CpuWhiteboardCanvas(k_board) {}
    void Paint(const Whiteboard::Stroke& stroke) override {
        if (!Whiteboard::IsValidStroke(stroke, k_board)) std::abort();
        CpuWhiteboardCanvas::Paint(stroke);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine();
    if (size < 2) return 0;
    uint16_t earlier = 0;
    std::memcpy(&earlier, data, sizeof(earlier));
    const uint8_t* section = data + 2;
    const size_t length = size - 2;
    CheckingCanvas canvas;
    WhiteboardSync sync;
    const size_t first = sync.Apply(section, std::min<size_t>(earlier, length), canvas);
    const size_t second = sync.Apply(section, length, canvas);
    if (first > Whiteboard::k_maxStrokes || second > Whiteboard::k_maxStrokes) std::abort();
    // The same section once more paints nothing.
    if (sync.Apply(section, length, canvas) != 0) std::abort();
    return 0;
}
