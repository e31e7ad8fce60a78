#include "roommodel.h"

#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "rendering/kzscene/kzmodelwriter.h"

namespace RoomAssets {

namespace {

// Position (3 floats), normal (3 signed bytes and one spare), texture coordinate (2 floats).
constexpr int32_t k_stride = 24;

struct Part {
    std::vector<uint8_t> vertices;
    std::vector<uint32_t> indices;
    int32_t count = 0;

    void Vertex(const float p[3], const float n[3], float u, float v) {
        const size_t at = vertices.size();
        vertices.resize(at + k_stride);
        const int8_t normal[4] = {static_cast<int8_t>(n[0] * 127), static_cast<int8_t>(n[1] * 127),
                                  static_cast<int8_t>(n[2] * 127), 0};
        const float uv[2] = {u, v};
        std::memcpy(vertices.data() + at, p, 12);
        std::memcpy(vertices.data() + at + 12, normal, 4);
        std::memcpy(vertices.data() + at + 16, uv, 8);
        ++count;
    }

    // A rectangle from a corner and two edge vectors, facing along edge u x edge v; the
    // texture runs from (0, 0) at the corner to (1, 1) at the far corner.
    void Quad(const float corner[3], const float edgeU[3], const float edgeV[3]) {
        const float n[3] = {edgeU[1] * edgeV[2] - edgeU[2] * edgeV[1], edgeU[2] * edgeV[0] - edgeU[0] * edgeV[2],
                            edgeU[0] * edgeV[1] - edgeU[1] * edgeV[0]};
        float length = 0.0f;
        for (float c : n) length += c * c;
        float unit[3] = {0.0f, 0.0f, 1.0f};
        if (length > 0.0f)
            for (int i = 0; i < 3; ++i) unit[i] = n[i] / std::sqrt(length);
        const uint32_t first = static_cast<uint32_t>(count);
        for (int k = 0; k < 4; ++k) {
            const float su = (k == 1 || k == 2) ? 1.0f : 0.0f;
            const float sv = (k >= 2) ? 1.0f : 0.0f;
            float p[3];
            for (int i = 0; i < 3; ++i) p[i] = corner[i] + su * edgeU[i] + sv * edgeV[i];
            Vertex(p, unit, su, sv);
        }
        indices.insert(indices.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
    }

    // An axis-aligned block between two corners, six outward faces.
    void Block(float x0, float y0, float z0, float x1, float y1, float z1) {
        const float dx = x1 - x0, dy = y1 - y0, dz = z1 - z0;
        const float c000[3] = {x0, y0, z0}, c111[3] = {x1, y1, z1};
        const float ex[3] = {dx, 0, 0}, ey[3] = {0, dy, 0}, ez[3] = {0, 0, dz};
        const float nx[3] = {-dx, 0, 0}, ny[3] = {0, -dy, 0}, nz[3] = {0, 0, -dz};
        Quad(c000, ey, ex);  // bottom
        Quad(c000, ex, ez);  // front (-y)
        Quad(c000, ez, ey);  // left (-x)
        Quad(c111, nx, ny);  // top
        Quad(c111, nz, nx);  // back (+y)
        Quad(c111, ny, nz);  // right (+x)
    }

    KZ::ModelFileMesh Mesh() const {
        KZ::ModelFileMesh mesh;
        mesh.posOffset = 0;
        mesh.normalOffset = 12;
        mesh.uvOffset = 16;
        mesh.stride = k_stride;
        mesh.vertexCount = count;
        mesh.vertices = vertices;
        mesh.indices = indices;
        mesh.symbol = "surface";
        return mesh;
    }
};

struct Builder {
    KZ::ModelFileContents contents;
    std::string nodes;

    void Material(const std::string& name, const KZ::ModelMaterial& material) {
        contents.materials.emplace_back(name, material);
        contents.materialNames[name + "Id"] = name;
    }

    void Node(const std::string& name, const Part& part, const std::string& material) {
        contents.geometries.push_back({name + "Geometry", {part.Mesh()}});
        nodes += "<node name=\"" + name + "\"><instance_geometry url=\"#" + name +
                 "Geometry\"><bind_material><technique_common><instance_material symbol=\"surface\" target=\"#" +
                 material + "Id\"/></technique_common></bind_material></instance_geometry></node>";
    }

    // A node holding others: the nodes added by `children` are placed inside it.
    void Group(const std::string& name, const std::function<void()>& children) {
        nodes += "<node name=\"" + name + "\">";
        children();
        nodes += "</node>";
    }

    // A node with no geometry, only a place (and a turn of `yaw` degrees about the vertical).
    void Marker(const std::string& name, float x, float y, float z, float yaw = 0.0f) {
        nodes += "<node name=\"" + name + "\"><translate>" + std::to_string(x) + " " + std::to_string(y) + " " +
                 std::to_string(z) + "</translate>";
        if (yaw != 0.0f) nodes += "<rotate>0 0 1 " + std::to_string(yaw) + "</rotate>";
        nodes += "</node>";
    }

    std::string Write() {
        contents.nameMap["generator"] = "qvistor-assets";
        contents.scene = "<COLLADA><library_visual_scenes><visual_scene id=\"room\">" + nodes +
                         "</visual_scene></library_visual_scenes><scene><instance_visual_scene url=\"#room\"/>"
                         "</scene></COLLADA>";
        return KZ::WriteModelFile(contents);
    }
};

KZ::ModelMaterial Flat(float r, float g, float b) {
    KZ::ModelMaterial material;
    material.channels[2].mode = 1;
    material.channels[2].color = {r, g, b, 1.0f};
    return material;
}

Part Block(float x0, float y0, float z0, float x1, float y1, float z1) {
    Part part;
    part.Block(x0, y0, z0, x1, y1, z1);
    return part;
}

// A screen on a wall: a rectangle 2.4 m wide and 1.575 m high (the display's 640 x 420),
// its lower edge at 0.85 m, facing into the room.
Part Screen(const float corner[3], const float across[3]) {
    const float up[3] = {0.0f, 0.0f, 1.575f};
    Part part;
    part.Quad(corner, across, up);
    return part;
}

}  // namespace

std::string RoomModelFile() {
    constexpr float k_half = 5.0f;
    constexpr float k_height = 3.0f;
    constexpr float k_wall = 0.1f;
    Builder room;
    room.Material("Floor", Flat(0.45f, 0.42f, 0.4f));
    room.Material("Wall", Flat(0.85f, 0.85f, 0.82f));
    room.Material("Trim", Flat(0.3f, 0.3f, 0.32f));
    // The screens show a texture through the unlit material: an ambient texture selects it.
    KZ::ModelMaterial screen;
    screen.channels[1].mode = 2;
    screen.channels[1].texture = "RoomScreen.png";
    screen.channels[2].mode = 2;
    screen.channels[2].texture = "RoomScreen.png";
    room.Material("Screen", screen);

    // Floor and screen parts: what stays when only the floor and the screens are kept.
    room.Node("Box001", Block(-k_half, -k_half, -k_wall, k_half, k_half, 0.0f), "Floor");
    room.Node("Box002", Block(-k_half + k_wall, -1.35f, 0.75f, -k_half + 2 * k_wall, 1.35f, 2.55f), "Trim");
    room.Node("Box003", Block(-k_half + k_wall, -0.3f, 0.0f, -k_half + 0.6f, 0.3f, 0.6f), "Trim");
    room.Node("Plane014", Block(-3.0f, -2.0f, 0.0f, 3.0f, 2.0f, 0.005f), "Trim");
    room.Node("Plane007", Block(-k_half, -k_half, 0.0f, -k_half + k_wall, k_half, 0.1f), "Trim");

    // The three screens: the front wall and both side walls.
    const float frontCorner[3] = {-k_half + 2 * k_wall + 0.01f, -1.2f, 0.85f};
    const float frontAcross[3] = {0.0f, 2.4f, 0.0f};
    room.Node("TV", Screen(frontCorner, frontAcross), "Screen");
    const float leftCorner[3] = {1.2f, -k_half + k_wall + 0.01f, 0.85f};
    const float leftAcross[3] = {-2.4f, 0.0f, 0.0f};
    room.Node("TV001", Screen(leftCorner, leftAcross), "Screen");
    const float rightCorner[3] = {-1.2f, k_half - k_wall - 0.01f, 0.85f};
    const float rightAcross[3] = {2.4f, 0.0f, 0.0f};
    room.Node("TV002", Screen(rightCorner, rightAcross), "Screen");

    // The back wall in two forms: closed, and with two windows.
    room.Node("wall_px001", Block(k_half - k_wall, -k_half, 0.0f, k_half, k_half, k_height), "Wall");
    Part windows;
    windows.Block(k_half - k_wall, -k_half, 0.0f, k_half, k_half, 0.9f);
    windows.Block(k_half - k_wall, -k_half, 2.4f, k_half, k_half, k_height);
    for (float y : {-k_half, -0.4f, 3.8f})
        windows.Block(k_half - k_wall, y, 0.9f, k_half, y + (y == -0.4f ? 0.8f : 1.2f), 2.4f);
    room.Node("wall_px002", windows, "Wall");

    // The other walls, the ceiling and fittings: always drawn.
    room.Node("Object004", Block(-k_half, -k_half, 0.0f, -k_half + k_wall, k_half, k_height), "Wall");
    room.Node("Object006", Block(-k_half, -k_half, 0.0f, k_half, -k_half + k_wall, k_height), "Wall");
    room.Node("Object007", Block(-k_half, k_half - k_wall, 0.0f, k_half, k_half, k_height), "Wall");
    room.Node("Object008", Block(-k_half, -k_half, k_height, k_half, k_half, k_height + k_wall), "Wall");
    room.Node("Object009", Block(-1.0f, -1.0f, k_height - 0.05f, 1.0f, 1.0f, k_height), "Trim");
    room.Node("Object010", Block(2.0f, -k_half + k_wall, 0.0f, 3.0f, -k_half + k_wall + 0.02f, 2.1f), "Trim");
    room.Node("Object011", Block(-k_half, k_half - k_wall - 0.1f, 0.0f, k_half, k_half - k_wall, 0.1f), "Trim");

    room.Marker("WalkingDummyMin", -4.5f, -4.5f, 0.0f);
    room.Marker("WalkingDummyMax", 4.5f, 4.5f, 0.0f);
    // The introduction's cameras: a walk round the room at eye height, each facing its middle.
    for (int i = 0; i < 9; ++i) {
        const float angle = 40.0f * float(i);
        const float radians = angle * 3.14159265f / 180.0f;
        char name[16];
        std::snprintf(name, sizeof(name), "Camera_%03d", i);
        room.Marker(name, 3.5f * std::cos(radians), 3.5f * std::sin(radians), 1.6f, angle + 180.0f);
    }
    return room.Write();
}

std::string ChairModelFile() {
    Builder chair;
    chair.Material("Fabric", Flat(0.15f, 0.17f, 0.2f));
    chair.Material("Metal", Flat(0.6f, 0.6f, 0.62f));
    chair.Group("OfficeChair", [&] {
        chair.Node("Seat", Block(-0.25f, -0.25f, 0.42f, 0.25f, 0.25f, 0.5f), "Fabric");
        chair.Node("Back", Block(0.21f, -0.23f, 0.5f, 0.25f, 0.23f, 1.05f), "Fabric");
        chair.Node("Column", Block(-0.03f, -0.03f, 0.0f, 0.03f, 0.03f, 0.42f), "Metal");
    });
    return chair.Write();
}

std::string ScreenTextureFile() {
    constexpr uint32_t k_side = 4;
    std::string out;
    auto put = [&out](uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
    // PVR v3: RGBA 8888, sRGB, unsigned bytes, one 2-D face without mipmaps or metadata.
    for (uint32_t v : {0x03525650u, 0u, 0x61626772u, 0x08080808u, 1u, 0u, k_side, k_side, 1u, 1u, 1u, 1u, 0u}) put(v);
    const char pixel[4] = {16, 16, 20, static_cast<char>(255)};
    for (uint32_t i = 0; i < k_side * k_side; ++i) out.append(pixel, 4);
    return out;
}

std::string PodiumButtonModelFile() {
    Builder button;
    button.Material("ButtonCap", Flat(0.9f, 0.9f, 0.9f));
    button.Material("ButtonBase", Flat(0.5f, 0.5f, 0.52f));
    button.Group("Button", [&] {
        button.Node("Sphere", Block(-0.015f, -0.015f, 0.01f, 0.015f, 0.015f, 0.03f), "ButtonCap");
        button.Node("Cylinder", Block(-0.025f, -0.025f, 0.0f, 0.025f, 0.025f, 0.01f), "ButtonBase");
        button.Node("Cylinder.001", Block(-0.02f, -0.02f, 0.01f, 0.02f, 0.02f, 0.012f), "ButtonBase");
    });
    return button.Write();
}

std::string ArrowIconFile(bool next) {
    constexpr uint32_t k_side = 32;
    std::string out;
    auto put = [&out](uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
    for (uint32_t v : {0x03525650u, 0u, 0x61626772u, 0x08080808u, 1u, 0u, k_side, k_side, 1u, 1u, 1u, 1u, 0u}) put(v);
    for (uint32_t y = 0; y < k_side; ++y)
        for (uint32_t x = 0; x < k_side; ++x) {
            // A triangle whose tip is at the middle of the left (or right) edge.
            const int fromTip = next ? static_cast<int>(k_side - 1 - x) : static_cast<int>(x);
            const int halfHeight = fromTip / 2;
            const bool inside = std::abs(static_cast<int>(y) - static_cast<int>(k_side / 2)) <= halfHeight && fromTip > 2;
            const char pixel[4] = {static_cast<char>(255), static_cast<char>(255), static_cast<char>(255),
                                   static_cast<char>(inside ? 255 : 0)};
            out.append(pixel, 4);
        }
    return out;
}

}  // namespace RoomAssets
