/*
 * Parses a drawing text line by line into strokes, each a list of nodes. A "stroke" line is
 * checked and turned into a brush node, and the node lines below it copy that brush and fill in
 * position and normal. The first line that does not fit ends the read with its number and reason,
 * so a caller gets the whole drawing or none of it.
 */
#include "apps/qvistor/drawingfile.h"

#include <cmath>
#include <fstream>
#include <sstream>

namespace QvApp {

namespace {

// Every field read and nothing left over.
template <typename... T>
bool ReadFields(std::istringstream& in, T&... fields) {
    // The fold stops at the first field that fails; callers pair it with AtEnd to refuse extra
    // text.
    return (static_cast<bool>(in >> fields) && ...);
}

// Only blanks are left (nothing is taken from the line).
bool AtEnd(std::istringstream& in) { return (in >> std::ws).eof(); }

}  // namespace

KZ::Result<std::vector<DrawingManager::Stroke>> ReadDrawingFile(const std::string& path) {
    std::ifstream file(path);
    if (!file) return KZ::Status::IOError(path + " cannot be read");
    std::vector<DrawingManager::Stroke> read;
    DrawingNode brush;
    std::string line;
    int number = 0;
    const auto fail = [&](const std::string& reason) {
        return KZ::Status::Corrupt(path + ":" + std::to_string(number) + ": " + reason);
    };
    uint16_t strokeId = 0;
    while (std::getline(file, line)) {
        ++number;
        std::istringstream in(line);
        std::string first;
        // Extraction skips leading blanks, so an indented # line is skipped as well.
        if (!(in >> first) || first[0] == '#') continue;
        if (first == "stroke") {
            // An empty stroke shows only when the next one begins, so the number reported is that
            // of the new "stroke" line.
            if (!read.empty() && read.back().empty()) return fail("the stroke before has no node");
            std::string type;
            int colour = -1;
            float width = 0.0f;
            if (!ReadFields(in, type, colour, width) || !AtEnd(in))
                return fail("expected \"stroke plane|cube COLOUR WIDTH\"");
            if (type != "plane" && type != "cube") return fail("the brush is plane or cube, not \"" + type + "\"");
            if (colour < 0 || colour > 6) return fail("the colour is 0 to 6");
            // Written as a negation so that NaN fails too.
            if (!(width > 0.0f) || !std::isfinite(width)) return fail("the width must be a positive number");
            const glm::ivec3 rgb = DrawingManager::GetColorTable()[size_t(colour)];
            brush = DrawingNode();
            brush.kind = DrawingNode::Point;
            brush.brushType = type == "cube" ? DrawingNode::Cube : DrawingNode::Plane;
            brush.color = glm::vec3(rgb);
            brush.size = width;
            // Raised before use: the first stroke gets id 1.
            brush.strokeId = ++strokeId;
            read.emplace_back();
            continue;
        }
        if (read.empty()) return fail("a node before the first \"stroke\" line");
        // A node line has no keyword, so its first word is already X; a fresh stream reads it
        // again.
        std::istringstream numbers(line);
        DrawingNode node = brush;
        node.normal = {0.0f, 0.0f, 1.0f};
        if (!ReadFields(numbers, node.position.x, node.position.y, node.position.z))
            return fail("expected a node \"X Y Z [NX NY NZ]\"");
        // Three numbers keep the +z normal; "1 2 3 0 0" fails, as a normal needs all three.
        if (!AtEnd(numbers) && (!ReadFields(numbers, node.normal.x, node.normal.y, node.normal.z) || !AtEnd(numbers)))
            return fail("expected a node \"X Y Z [NX NY NZ]\"");
        if (!IsFiniteNode(node)) return fail("a node's numbers must be finite");
        read.back().push_back(node);
    }
    if (!read.empty() && read.back().empty()) return fail("the last stroke has no node");
    return read;
}

}  // namespace QvApp
