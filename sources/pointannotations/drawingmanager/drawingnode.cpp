/*
 * Turns stroke nodes into packed bytes and back, and reads and writes counted lists of them. Both
 * list functions pass each node through one fixed buffer, and Encode mirrors Decode, so a field or
 * offset changed in one must change in the other. Reading is all or nothing: the caller's vector
 * is replaced only after the last node is decoded.
 */
#include "pointannotations/drawingmanager/drawingnode.h"

#include <cmath>
#include <cstring>

#include "kzframework/kzassert.h"

namespace {

// Little-endian fields at their wire offsets; this host is little-endian, as the format.
void Decode(const uint8_t* bytes, DrawingNode& node) {
    float floats[10];
    std::memcpy(floats, bytes, sizeof(floats));
    node.position = {floats[0], floats[1], floats[2]};
    node.normal = {floats[3], floats[4], floats[5]};
    node.color = {floats[6], floats[7], floats[8]};
    node.size = floats[9];
    // The ten floats fill bytes 0 to 39, which puts the id at 40, kind at 42 and the brush at 46,
    // ending at 50. Offsets 42 and 46 are not 4-byte aligned, hence the copies.
    std::memcpy(&node.strokeId, bytes + 40, 2);
    std::memcpy(&node.kind, bytes + 42, 4);
    std::memcpy(&node.brushType, bytes + 46, 4);
}

void Encode(const DrawingNode& node, uint8_t* bytes) {
    const float floats[10] = {node.position.x, node.position.y, node.position.z, node.normal.x, node.normal.y,
                              node.normal.z,   node.color.x,    node.color.y,    node.color.z,  node.size};
    std::memcpy(bytes, floats, sizeof(floats));
    std::memcpy(bytes + 40, &node.strokeId, 2);
    std::memcpy(bytes + 42, &node.kind, 4);
    std::memcpy(bytes + 46, &node.brushType, 4);
}

}  // namespace

bool ReadDrawingNodes(KZ::FileHandle file, std::vector<DrawingNode>& nodes) {
    int32_t count = 0;
    if (!file.Valid() || !file.ReadInt(count)) {
        Print(LogError, "IO Error: a drawing node list without its count");
        return false;
    }
    // Dividing the bytes left avoids overflow in a product: 120 bytes allow 120 / 50 = 2 nodes, so
    // a count of 3 fails. Zero passes and gives an empty list.
    if (count < 0 || uint64_t(count) > file.Remaining() / k_drawingNodeBytes) {
        Print(LogError, "IO Error: a drawing node list of %d nodes in %llu bytes", count,
              static_cast<unsigned long long>(file.Remaining()));
        return false;
    }
    std::vector<DrawingNode> parsed(static_cast<size_t>(count));
    uint8_t bytes[k_drawingNodeBytes];
    for (DrawingNode& node : parsed) {
        if (!file.Read(bytes, k_drawingNodeBytes)) {
            Print(LogError, "IO Error: a drawing node list cut short");
            return false;
        }
        Decode(bytes, node);
    }
    nodes = std::move(parsed);
    return true;
}

bool WriteDrawingNodes(const KZ::FileHandle& file, const std::vector<DrawingNode>& nodes) {
    if (!file.WriteInt(static_cast<int32_t>(nodes.size()))) return false;
    uint8_t bytes[k_drawingNodeBytes];
    for (const DrawingNode& node : nodes) {
        Encode(node, bytes);
        if (!file.Write(bytes, k_drawingNodeBytes)) return false;
    }
    return true;
}

// A NaN differs even from itself, so a node holding one would never equal its own copy.
bool IsFiniteNode(const DrawingNode& node) {
    const float values[10] = {node.position.x, node.position.y, node.position.z, node.normal.x, node.normal.y,
                              node.normal.z,   node.color.x,    node.color.y,    node.color.z,  node.size};
    for (float value : values)
        if (!std::isfinite(value)) return false;
    return true;
}
