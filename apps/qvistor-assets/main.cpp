// Builds the engine's own resources: placeholder models (".bdae"), sky cube maps and the
// help menu's tutorial presentations, and
// packs a resource tree into the engine's archive with the archive key.
//   qvistor-assets generate OUTDIR
//   qvistor-assets pack OUT.kz FOLDER...
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "kzframework/kzfilesystem/kzzipwriter.h"
#include "kzframework/kzkeys.h"
#include "rendering/kzscene/kzmodelwriter.h"
#include "roommodel.h"
#include "tutorials.h"

namespace fs = std::filesystem;

namespace {

// Turns shapes, colours and pixel rules held in the code into model and texture files, or packs
// folders from disk into one archive. Generate collects triangles in MeshBuilder, has Model wrap
// them with node and material names, builds textures as byte strings, and sends its own output
// through WriteFile. Pack shares no data with Generate; the two meet only through the files on
// disk. Both print a message and return 1 at the first failure, leaving behind what was already
// written, and main passes that value on as the exit code.
constexpr int32_t k_stride = 16;  // position (3 floats), normal (3 bytes and one spare)

struct MeshBuilder {
    std::vector<uint8_t> vertices;
    std::vector<uint32_t> indices;
    int32_t count = 0;

    // Components of the normal must lie in -1 to 1, because they are scaled to signed bytes: 1
    // becomes 127, -1 becomes -127, and 0.5 is cut to 63.
    uint32_t Add(float x, float y, float z, float nx, float ny, float nz) {
        const float p[3] = {x, y, z};
        const int8_t n[4] = {static_cast<int8_t>(nx * 127), static_cast<int8_t>(ny * 127),
                             static_cast<int8_t>(nz * 127), 0};
        // The offset is taken before the resize and data() is read after it, since growing the
        // vector may move its storage.
        const size_t at = vertices.size();
        vertices.resize(at + k_stride);
        std::memcpy(vertices.data() + at, p, 12);
        std::memcpy(vertices.data() + at + 12, n, 4);
        // Returns the index of the vertex just added. count must stay equal to vertices.size() /
        // k_stride, or the indices would point at other vertices.
        return static_cast<uint32_t>(count++);
    }

    // An axis-aligned box from its centre and half sizes, one quad per face.
    void Box(float cx, float cy, float cz, float hx, float hy, float hz) {
        // The corners are not shared between faces, since each face needs its own normal: a box
        // adds 24 vertices and 36 indices.
        const float axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        for (int axis = 0; axis < 3; ++axis) {
            for (float side : {-1.0f, 1.0f}) {
                const float* n = axes[axis];
                const float* u = axes[(axis + 1) % 3];
                // Taking the axes in cyclic order makes u cross v equal to n, for example y cross
                // z = x. The winding chosen below depends on this.
                const float* v = axes[(axis + 2) % 3];
                const float h[3] = {hx, hy, hz};
                uint32_t corner[4];
                const float su[4] = {-1, 1, 1, -1};
                const float sv[4] = {-1, -1, 1, 1};
                for (int k = 0; k < 4; ++k) {
                    float p[3];
                    // n, u and v each have their single 1 in a different component, so each p[i]
                    // is plus or minus h[i]. On the +x face, corner 0 is (hx, -hy, -hz).
                    for (int i = 0; i < 3; ++i)
                        p[i] = (n[i] * side + u[i] * su[k] + v[i] * sv[k]) * h[i];
                    corner[k] = Add(cx + p[0], cy + p[1], cz + p[2], n[0] * side, n[1] * side, n[2] * side);
                }
                // The four corners run counter-clockwise when seen from the positive end of the
                // axis. The negative face is seen from the other end, so its triangles swap two
                // corners to stay counter-clockwise from outside.
                if (side > 0)
                    indices.insert(indices.end(), {corner[0], corner[1], corner[2], corner[0], corner[2], corner[3]});
                else
                    indices.insert(indices.end(), {corner[0], corner[2], corner[1], corner[0], corner[3], corner[2]});
            }
        }
    }

    // Rings run from the +z pole to the -z pole. Both counts are divisors and must be above zero;
    // 12 rings and 24 segments give 13 x 25 = 325 vertices.
    void Sphere(float radius, int rings, int segments) {
        // Indices start from the present count, so a sphere can be added after other shapes in the
        // same builder.
        const uint32_t first = static_cast<uint32_t>(count);
        for (int r = 0; r <= rings; ++r) {
            const float theta = static_cast<float>(M_PI) * r / rings;
            // The last column repeats the position of the first, so a quad at the seam can use a +
            // 1 like the others and needs no wrap-around.
            for (int s = 0; s <= segments; ++s) {
                const float phi = 2.0f * static_cast<float>(M_PI) * s / segments;
                // The direction has length 1, so it serves as the normal and, once multiplied by
                // the radius, as the position.
                const float x = std::sin(theta) * std::cos(phi), y = std::sin(theta) * std::sin(phi), z = std::cos(theta);
                Add(x * radius, y * radius, z * radius, x, y, z);
            }
        }
        for (int r = 0; r < rings; ++r)
            for (int s = 0; s < segments; ++s) {
                // a is a vertex of ring r and b the one below it in the next ring. With 24
                // segments, r = 1 and s = 2 give a = 27 and b = 52. At each pole one triangle of
                // the pair has no area, because the pole's vertices coincide.
                const uint32_t a = first + static_cast<uint32_t>(r * (segments + 1) + s);
                const uint32_t b = a + static_cast<uint32_t>(segments + 1);
                indices.insert(indices.end(), {a, b, a + 1, a + 1, b, b + 1});
            }
    }

    // The offsets repeat the layout written by Add and must change along with it. The symbol has
    // to match the one in the node text, which is how the mesh finds its material.
    KZ::ModelFileMesh Mesh(const std::string& symbol) const {
        KZ::ModelFileMesh mesh;
        mesh.posOffset = 0;
        mesh.normalOffset = 12;
        mesh.stride = k_stride;
        mesh.vertexCount = count;
        mesh.vertices = vertices;
        mesh.indices = indices;
        mesh.symbol = symbol;
        return mesh;
    }
};

// One node of a model: its mesh with a flat diffuse colour.
struct ModelPart {
    // Goes into the scene text unescaped and is the stem of the geometry and material names, so it
    // must be unique within a model and free of XML's special characters.
    std::string node;
    MeshBuilder shape;
    float r, g, b;
};

// The first part is the root node; the others hang below it as its children.
std::string Model(const std::vector<ModelPart>& parts) {
    // The list must not be empty, because the front part is read without a check.
    KZ::ModelFileContents contents;
    contents.nameMap["generator"] = "qvistor-assets";
    // Leaves the node element open: a child is closed straight after it, while the root is closed
    // only after all its children, which is what nests them.
    auto nodeText = [](const std::string& node) {
        return "<node name=\"" + node + "\"><instance_geometry url=\"#" + node +
               "Geometry\"><bind_material><technique_common><instance_material symbol=\"surface\" target=\"#" + node +
               "MaterialId\"/></technique_common></bind_material></instance_geometry>";
    };
    std::string children;
    for (const ModelPart& part : parts) {
        KZ::ModelMaterial material;
        material.channels[2].mode = 1;
        material.channels[2].color = {part.r, part.g, part.b, 1.0f};
        contents.materials.emplace_back(part.node + "Material", material);
        // The scene text refers to the id, and this map leads from the id to the material. Node
        // "Screen" uses "ScreenMaterialId", which maps to "ScreenMaterial", and its mesh is
        // "ScreenGeometry".
        contents.materialNames[part.node + "MaterialId"] = part.node + "Material";
        contents.geometries.push_back({part.node + "Geometry", {part.shape.Mesh("surface")}});
        // Compares addresses, not names, to leave out the root. It works only while the loop
        // variable is a reference into the vector.
        if (&part != &parts.front()) children += nodeText(part.node) + "</node>";
    }
    contents.scene = "<COLLADA><library_visual_scenes><visual_scene id=\"scene\">" + nodeText(parts.front().node) + children +
                     "</node></visual_scene></library_visual_scenes><scene><instance_visual_scene url=\"#scene\"/></scene>"
                     "</COLLADA>";
    return KZ::WriteModelFile(contents);
}

std::string Model(const std::string& node, const MeshBuilder& shape, float r, float g, float b) {
    return Model({{node, shape, r, g, b}});
}

// A PVR v3 cube map of 8-bit RGBA faces: a vertical gradient from horizon to zenith.
std::string SkyCubeMap(int side, const float horizon[3], const float zenith[3]) {
    std::string out;
    // Copies the number in the machine's own byte order; the file format's header expects the
    // little-endian one.
    auto put = [&out](uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
    // The 13 numbers make a 52-byte header, and the pixels follow directly. A side of 16 gives 52
    // + 6 x 16 x 16 x 4 = 6196 bytes.
    for (uint32_t v : {0x03525650u, 0u, 0x61626772u, 0x08080808u, 1u, 0u, static_cast<uint32_t>(side),
                       static_cast<uint32_t>(side), 1u, 1u, 6u, 1u, 0u})
        put(v);
    for (int face = 0; face < 6; ++face) {
        // Row 0 is the top of a side face. With side 16, row 0 has t = 1 (zenith), row 3 has 1 -
        // 3/15 = 0.8 and row 15 has 0 (horizon). The side must be at least 2, or the division is
        // by zero.
        for (int y = 0; y < side; ++y) {
            // +y face is the zenith, -y the ground; the side faces blend.
            float t = face == 2 ? 1.0f : face == 3 ? 0.0f : 1.0f - static_cast<float>(y) / static_cast<float>(side - 1);
            char pixel[4] = {0, 0, 0, static_cast<char>(255)};
            // Colours must lie in 0 to 1 to fit a byte after scaling; 0.75 becomes 191.
            for (int c = 0; c < 3; ++c)
                pixel[c] = static_cast<char>(std::lround(255.0f * (horizon[c] + (zenith[c] - horizon[c]) * t)));
            for (int x = 0; x < side; ++x)
                out.append(pixel, 4);
        }
    }
    return out;
}

// A PVR v3 RGBA picture of width x height: white where `inside` holds, clear elsewhere.
template <typename Inside>
std::string MaskTexture(uint32_t width, uint32_t height, Inside inside) {
    std::string out;
    auto put = [&out](uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
    // Height comes before width in this header. Swapping them would go unnoticed for square
    // pictures but break the 16 x 32 digits.
    for (uint32_t v : {0x03525650u, 0u, 0x61626772u, 0x08080808u, 1u, 0u, height, width, 1u, 1u, 1u, 1u, 0u}) put(v);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const char on = static_cast<char>(inside(static_cast<int>(x), static_cast<int>(y)) ? 255 : 0);
            // The colour stays white where the picture is clear and only alpha changes, so mixing
            // neighbouring pixels at an edge brings in no dark fringe.
            const char pixel[4] = {static_cast<char>(255), static_cast<char>(255), static_cast<char>(255), on};
            out.append(pixel, 4);
        }
    return out;
}

// A seven-segment digit on 16 x 32 pixels (segments a to g, top first, clockwise, g the middle).
std::string SegmentDigitFile(int digit) {
    // Indexed by the digit itself without a range check, so the caller must pass 0 to 9.
    static const char* const k_segments[10] = {"abcdef", "bc", "abdeg", "abcdg", "bcfg", "acdfg", "acdefg", "abc",
                                               "abcdefg", "abcdfg"};
    const std::string on = k_segments[digit];
    // Captures `on` by reference, which holds because MaskTexture finishes its calls before it
    // returns.
    return MaskTexture(16, 32, [&on](int x, int y) {
        auto lit = [&on](char s) { return on.find(s) != std::string::npos; };
        // The halves meet between rows 15 and 16, and segment g takes one row from each. Digit 1
        // lights b and c, so columns 13 to 15 are white from row 3 to row 28 without a gap.
        const bool across = x >= 3 && x <= 12, upper = y >= 3 && y <= 15, lower = y >= 16 && y <= 28;
        return (lit('a') && across && y <= 2) || (lit('g') && across && y >= 15 && y <= 16) ||
               (lit('d') && across && y >= 29) || (lit('f') && x <= 2 && upper) || (lit('b') && x >= 13 && upper) ||
               (lit('e') && x <= 2 && lower) || (lit('c') && x >= 13 && lower);
    });
}

// Within `width` of the segment from (ax, ay) to (bx, by).
bool NearSegment(float x, float y, float ax, float ay, float bx, float by, float width) {
    const float dx = bx - ax, dy = by - ay;
    // t is the nearest point's place along the segment; clamping it to 0..1 gives the stroke round
    // ends. The end points must differ, or this divides by zero. For (10, 27) to (22, 27), the
    // point (24, 27) gets t = 1 and lies 2 pixels away, outside a width of 1.5.
    const float t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    const float ex = x - (ax + t * dx), ey = y - (ay + t * dy);
    // Compares squares to avoid a root. The width counts from the centre line, so 2.5 draws a
    // stroke about 5 pixels thick.
    return ex * ex + ey * ey <= width * width;
}

bool WriteFile(const fs::path& path, const std::string& bytes) {
    std::error_code error;
    // The error code keeps this call from throwing on a file system error. It is not read
    // afterwards; the write below decides success.
    fs::create_directories(path.parent_path(), error);
    if (!KZ::FileSystem::WriteFileReplacing(path, bytes.data(), bytes.size())) {
        std::fprintf(stderr, "cannot write %s\n", path.string().c_str());
        return false;
    }
    return true;
}

int Generate(const fs::path& out) {
    struct Entry {
        const char* path;
        const char* node;
        MeshBuilder shape;
        float r, g, b;
    };
    // Takes half sizes and lifts the centre by the half height, so the box stands on z = 0. The
    // conference table's 1.2, 0.6, 0.38 give 2.4 x 1.2 with its top at 0.76.
    auto box = [](float x, float y, float z) {
        MeshBuilder m;
        m.Box(0, 0, z, x, y, z);
        return m;
    };
    // Centred on the origin, so unlike the boxes it reaches below z = 0.
    auto sphere = [](float radius) {
        MeshBuilder m;
        m.Sphere(radius, 12, 24);
        return m;
    };
    const std::vector<Entry> models = {
        {"models/ConferenceTable/ConferenceTable.bdae", "ConferenceTable", box(1.2f, 0.6f, 0.38f), 0.5f, 0.35f, 0.2f},
        {"models/RoundTable/RoundTable.bdae", "RoundTable", box(0.5f, 0.5f, 0.38f), 0.5f, 0.35f, 0.2f},
        {"models/Podium/HalfSquareTorus.bdae", "HalfSquareTorus", box(0.4f, 0.1f, 0.05f), 0.3f, 0.3f, 0.35f},
        {"models/FlipMenu/Podium.bdae", "Podium", box(0.3f, 0.3f, 0.5f), 0.3f, 0.3f, 0.35f},
        {"models/FlipMenu/Sphere.bdae", "Sphere", sphere(0.5f), 0.9f, 0.9f, 0.9f},
        {"models/FlipMenu/Cut.bdae", "Cut", box(0.05f, 0.05f, 0.005f), 0.9f, 0.6f, 0.1f},
        {"models/DroneCamera/CameraModel.bdae", "CameraModel", box(0.08f, 0.05f, 0.05f), 0.15f, 0.15f, 0.15f},
        {"models/PlayPauseButton/PlayButton.bdae", "PlayButton", box(0.04f, 0.04f, 0.01f), 0.1f, 0.7f, 0.2f},
    };
    for (const Entry& entry : models)
        if (!WriteFile(out / entry.path, Model(entry.node, entry.shape, entry.r, entry.g, entry.b)))
            return 1;
    // The panels' models carry the nodes the panels look up: the tablet's screen on the face
    // its pointer rays enter (its body spans the grab box from the origin corner), the watch's
    // body and four digit displays, the open and closed hand, the microphone's mute sign.
    auto at = [](float cx, float cy, float cz, float hx, float hy, float hz) {
        // The centre is given in full here, so parts can be placed against each other instead of
        // standing on z = 0.
        MeshBuilder m;
        m.Box(cx, cy, cz, hx, hy, hz);
        return m;
    };
    // Model gives every node a mesh, so a root that is only there to hold children gets a tiny
    // box. The hand's root below does the same.
    std::vector<ModelPart> watch = {{"Wristwatch", at(0, 0, 0, 0.001f, 0.001f, 0.001f), 0.6f, 0.6f, 0.6f},
                                    {"WatchBody", box(0.02f, 0.02f, 0.005f), 0.3f, 0.3f, 0.3f}};
    // The digit centres are at x = -0.012, -0.004, 0.004 and 0.012, with gaps of 0.002 between
    // them. Their undersides at z = 0.010 rest on the top of the watch body.
    for (int d = 0; d < 4; ++d)
        watch.push_back({"segDisplay_" + std::to_string(d), at(-0.012f + 0.008f * d, 0.0f, 0.011f, 0.003f, 0.005f, 0.001f),
                         0.9f, 0.9f, 0.9f});
    // The hand controller, pointing along -z: its body, the parts the tools move with the live
    // input (trigger, thumbstick), the touch-pad marker and the surface of its highlight.
    if (!WriteFile(out / "models/Controller/Controller.bdae",
                   Model({{"Controller", at(0.0f, 0.0f, 0.03f, 0.025f, 0.015f, 0.07f), 0.2f, 0.2f, 0.25f},
                          {"trigger", at(0.0f, -0.025f, -0.02f, 0.008f, 0.01f, 0.012f), 0.9f, 0.15f, 0.1f},
                          {"thumbstick", at(0.0f, 0.02f, 0.0f, 0.01f, 0.005f, 0.01f), 0.1f, 0.8f, 0.2f},
                          {"track_pip_group1", at(0.0f, 0.027f, 0.0f, 0.004f, 0.002f, 0.004f), 1.0f, 1.0f, 1.0f},
                          {"body_highlight", at(0.0f, 0.0f, 0.03f, 0.028f, 0.018f, 0.073f), 1.0f, 0.6f, 0.02f}})))
        return 1;
    // The tablet's body fills x 0 to 0.46, y 0 to 0.03 and z 0 to 0.32. The screen lies just
    // outside its y = 0 face, at y -0.0015 to -0.0005, so the body does not cover it.
    if (!WriteFile(out / "models/Tablet/Tablet.bdae",
                   Model({{"Tablet", at(0.23f, 0.015f, 0.16f, 0.23f, 0.015f, 0.16f), 0.1f, 0.1f, 0.1f},
                          {"Screen", at(0.23f, -0.001f, 0.16f, 0.2075f, 0.0005f, 0.15f), 0.9f, 0.9f, 0.9f}})) ||
        !WriteFile(out / "models/Wristwatch/Wristwatch.bdae", Model(watch)) ||
        !WriteFile(out / "models/FlipMenu/Hand.bdae",
                   Model({{"Hand", at(0, 0, 0, 0.001f, 0.001f, 0.001f), 0.9f, 0.75f, 0.6f},
                          {"Open", box(0.04f, 0.08f, 0.02f), 0.9f, 0.75f, 0.6f},
                          {"Closed", box(0.04f, 0.04f, 0.04f), 0.9f, 0.75f, 0.6f}})) ||
        !WriteFile(out / "models/Microphone/Microphone.bdae",
                   Model({{"Microphone", box(0.02f, 0.02f, 0.1f), 0.2f, 0.2f, 0.2f},
                          {"MicSign", at(0.0f, 0.0f, 0.12f, 0.03f, 0.003f, 0.003f), 0.9f, 0.1f, 0.1f}})))
        return 1;
    // The watch's digits and the prompt's check mark and cross.
    for (int digit = 0; digit < 10; ++digit)
        if (!WriteFile(out / ("Textures/7_segment_" + std::to_string(digit) + ".pvr"), SegmentDigitFile(digit)))
            return 1;
    // Rows count downwards, so the first stroke falls to (13, 25) and the second rises from it.
    // Sharing that point with round ends closes the corner.
    if (!WriteFile(out / "Textures/checkMark.pvr", MaskTexture(32, 32, [](int x, int y) {
            return NearSegment(x, y, 5, 16, 13, 25, 2.5f) || NearSegment(x, y, 13, 25, 27, 6, 2.5f);
        })) ||
        !WriteFile(out / "Textures/x.pvr", MaskTexture(32, 32, [](int x, int y) {
            return NearSegment(x, y, 6, 6, 26, 26, 2.5f) || NearSegment(x, y, 26, 6, 6, 26, 2.5f);
        })))
        return 1;
    // The camera tool's flash (a bright disc) and the prompt's TV sign (a screen on a stand).
    if (!WriteFile(out / "Textures/cameraFlash.pvr", MaskTexture(16, 16, [](int x, int y) {
            // 7.5 is the middle of pixels 0 to 15 and the radius is 7, so column 0 stays clear:
            // 7.5 squared is already above 49.
            return (x - 7.5f) * (x - 7.5f) + (y - 7.5f) * (y - 7.5f) < 49.0f;
        })) ||
        !WriteFile(out / "Textures/tvIcon.pvr", MaskTexture(32, 32, [](int x, int y) {
            // An outline 3 pixels thick; the inside, columns 6 to 25 and rows 9 to 19, stays
            // clear.
            const bool frame = x >= 3 && x <= 28 && y >= 6 && y <= 22 && (x <= 5 || x >= 26 || y <= 8 || y >= 20);
            return frame || NearSegment(x, y, 16, 22, 16, 26, 1.5f) || NearSegment(x, y, 10, 27, 22, 27, 1.5f);
        })))
        return 1;
    // The virtual display's handle and, drawn added over it, its "glow" a little larger.
    if (!WriteFile(out / "models/VirtualDisplayHandle/handle.bdae",
                   Model({{"handle", box(0.02f, 0.1f, 0.02f), 0.4f, 0.4f, 0.4f},
                          {"glow", box(0.025f, 0.105f, 0.025f), 0.15f, 0.3f, 0.4f}})))
        return 1;
    if (!WriteFile(out / "models/room/room_0_windows.bdae", RoomAssets::RoomModelFile()) ||
        !WriteFile(out / "models/OfficeChair/OfficeChair.bdae", RoomAssets::ChairModelFile()) ||
        !WriteFile(out / "Textures/RoomScreen.pvr", RoomAssets::ScreenTextureFile()) ||
        !WriteFile(out / "models/Podium/Button.bdae", RoomAssets::PodiumButtonModelFile()) ||
        !WriteFile(out / "Textures/previous_icon.pvr", RoomAssets::ArrowIconFile(false)) ||
        !WriteFile(out / "Textures/next_icon.pvr", RoomAssets::ArrowIconFile(true)))
        return 1;
    // Each sky lists its horizon colour first and its zenith second, the order in which they are
    // passed to SkyCubeMap.
    const float day[2][3] = {{0.75f, 0.85f, 0.95f}, {0.25f, 0.45f, 0.8f}};
    const float dusk[2][3] = {{0.95f, 0.6f, 0.35f}, {0.15f, 0.15f, 0.35f}};
    const float night[2][3] = {{0.1f, 0.1f, 0.15f}, {0.0f, 0.0f, 0.03f}};
    // The position here becomes the number in the file name: skybox_0 is day, skybox_1 dusk and
    // skybox_2 night.
    const float(*skies[])[3] = {day, dusk, night};
    for (int i = 0; i < 3; ++i)
        if (!WriteFile(out / ("Textures/skybox_" + std::to_string(i) + ".pvr"), SkyCubeMap(16, skies[i][0], skies[i][1])))
            return 1;
    if (!TutorialAssets::WriteTutorials(out)) {
        std::fprintf(stderr, "cannot write the tutorials below %s\n", out.string().c_str());
        return 1;
    }
    return 0;
}

// Later folders add to earlier ones; a name present twice keeps the first.
int Pack(const fs::path& archive, const std::vector<fs::path>& folders) {
    // Kept in a local declared before the writer, so the pointer handed over stays valid for the
    // writer's whole life.
    const std::string key = KZ::Keys::Get(KZ::Keys::Id::Archive);
    KZ::ZipWriter writer(archive, key.c_str());
    // Holds file names and, with a trailing slash, folder names. It lives across all input
    // folders, which is how the first file of a name wins and each parent is added once.
    std::vector<std::string> added;
    for (const fs::path& folder : folders) {
        std::vector<fs::path> files;
        std::error_code error;
        // The error code forms report a failed open or step through `error` and end the loop. An
        // empty folder is no error and simply adds nothing.
        for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
             it.increment(error))
            if (it->is_regular_file())
                files.push_back(it->path());
        // Checked before anything from this folder is packed, so a listing cut short is not taken
        // for a complete one.
        if (error) {
            std::fprintf(stderr, "cannot list %s: %s\n", folder.string().c_str(), error.message().c_str());
            return 1;
        }
        // Directory iteration has no fixed order; sorting makes the order of entries repeatable.
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            // Names are relative to the given folder and use forward slashes: folder "data" with
            // "data/Textures/x.pvr" gives "Textures/x.pvr". The folder's own name is left out.
            const std::string name = fs::relative(file, folder).generic_string();
            if (std::find(added.begin(), added.end(), name) != added.end())
                continue;
            // Parent folders go in first, as the archive layout wants.
            std::string parent;
            // Walks the slashes from left to right, so outer folders precede inner ones:
            // "models/room/a.bdae" yields "models/" and then "models/room/".
            for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
                parent = name.substr(0, slash + 1);
                if (std::find(added.begin(), added.end(), parent) == added.end()) {
                    writer.AddDirectory(parent.c_str(), true);
                    added.push_back(parent);
                }
            }
            KZ::FileHandle handle = KZ::OpenDiskFile(file, KZ::IFile::FILE_READ);
            // The handle is tested first, so a file that failed to open is not passed to the
            // writer.
            if (!handle.Valid() || !writer.AddFile(name, handle, 8, true)) {
                std::fprintf(stderr, "cannot pack %s\n", file.string().c_str());
                return 1;
            }
            added.push_back(name);
        }
    }
    // The returns above skip this call, so the archive counts as complete only when Pack returns
    // 0.
    if (!writer.Finish()) {
        std::fprintf(stderr, "cannot finish %s\n", archive.string().c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Without arguments the command is empty, matches neither branch and falls through to the
    // usage text.
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "generate" && argc == 3)
        return Generate(argv[2]);
    // At least one folder is required, and all arguments from the fourth on are folders in order
    // of precedence.
    if (command == "pack" && argc >= 4)
        return Pack(argv[2], std::vector<fs::path>(argv + 3, argv + argc));
    std::fprintf(stderr, "usage: qvistor-assets generate OUTDIR | pack OUT.kz FOLDER...\n");
    // Exit code 2 marks a wrong command line, apart from 1 for work that failed.
    return 2;
}
