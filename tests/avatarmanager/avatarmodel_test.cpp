// Reading avatar files through the glTF module and checking what the draw relies on: the
// written head passes; crafted files are refused with a reason, never read past a buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "avatarfixture.h"
#include "avatarmanager/avatarglbreader.h"
#include "avatarmanager/avatarmodelcheck.h"

namespace {

// The model check runs only on a file the reader accepted, and err carries the reason from
// whichever step refused. Warnings are dropped.
bool Load(const std::string& glb, Avatar::Model& model, std::string& err) {
    std::string warn;
    return Avatar::ReadGlb(reinterpret_cast<const uint8_t*>(glb.data()), glb.size(), model, warn, err) &&
           Avatar::CheckModel(model, err);
}

// Packs three bytes into 24 bits and writes them as four 6-bit symbols, with = for missing bytes.
// The single byte 'a' (0x61) gives the values 24 and 16, so YQ==.
std::string Base64(const std::string& bytes) {
    static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // The cast to uint8_t comes first because a char such as 0x89 may be negative and would
        // spread its sign over the upper bits.
        uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size()) v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size()) v |= uint8_t(bytes[i + 2]);
        out += k[(v >> 18) & 63];
        out += k[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? k[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? k[v & 63] : '=';
    }
    return out;
}

// A PNG signature and header that claim a picture of width x height (nothing follows).
std::string PngHeader(uint32_t width, uint32_t height) {
    std::string png("\x89PNG\r\n\x1a\n", 8);
    auto be = [&png](uint32_t v) {
        // PNG stores numbers with the high byte first: 20000 is 0x4E20 and is written as 00 00 4E
        // 20.
        for (int s = 24; s >= 0; s -= 8) png.push_back(char((v >> s) & 0xFF));
    };
    // The header chunk holds 13 bytes: two 4-byte sizes and the five bytes that follow them.
    be(13);
    png += "IHDR";
    be(width);
    be(height);
    png += std::string("\x08\x06\x00\x00\x00", 5);
    be(0);
    return png;
}

TEST(AvatarModel, TheWrittenHeadIsReadWithItsSparseMouthTarget) {
    const AvatarFixture::Head head = AvatarFixture::MakeHead();
    Avatar::Model model;
    std::string err;
    ASSERT_TRUE(Load(head.glb, model, err)) << err;
    ASSERT_EQ(model.meshes.size(), 1u);
    const Avatar::Primitive& p = model.meshes[0].primitives[0];
    ASSERT_EQ(p.targets.size(), size_t(AvatarFixture::k_targetCount));
    ASSERT_EQ(model.images.size(), 1u);
    EXPECT_EQ(model.images[0].pixels.size(), 16u);
    const Avatar::Accessor& mouth = model.accessors[size_t(p.targets[0].at("POSITION"))];
    ASSERT_TRUE(mouth.sparse);
    // Until this call the view holds only zeros, so the bottom row would fail the comparison if
    // the sparse values were not written into it.
    Avatar::ApplySparseValues(model);
    const std::vector<uint8_t>& bytes = model.bufferViews[size_t(mouth.bufferView)].bytes;
    for (size_t v = 0; v < head.positions.size(); ++v) {
        float y;
        // Positions are three packed floats, so y lies 4 bytes into each 12-byte vertex; vertex 3
        // is read at byte 40. The expected y is -0.12 for vertices 0 to 6 and 0 for the others.
        std::memcpy(&y, bytes.data() + v * 12 + 4, 4);
        EXPECT_FLOAT_EQ(y, head.targets[0][v].y) << v;
    }
}

TEST(AvatarModel, CraftedFilesAreRefusedWithAReason) {
    const std::string glb = AvatarFixture::MakeHead().glb;
    using AvatarFixture::EditJson;
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Most cases change one thing in a good file, so the refusal can be traced to it. Indices
    // follow the order in which MakeHead adds its data: accessor 0 is the 49 positions. Cutting it
    // to 10 still fits its view, but the triangles reach vertex 48.
    const Case cases[] = {
        {"sparse count past its indices", EditJson(glb, [](Json::Value& j) {
             for (Json::Value& a : j["accessors"])
                 if (a.isMember("sparse")) a["sparse"]["count"] = 1000;
         })},
        {"sparse indices wider than their view", EditJson(glb, [](Json::Value& j) {
             // The view holds 7 one-byte indices; read at four bytes each, they would need 28.
             for (Json::Value& a : j["accessors"])
                 if (a.isMember("sparse")) a["sparse"]["indices"]["componentType"] = 5125;
         })},
        {"sparse indices beyond the elements", EditJson(glb, [](Json::Value& j) {
             // The indices read from the texture coordinates' float bytes.
             for (Json::Value& a : j["accessors"])
                 if (a.isMember("sparse")) a["sparse"]["indices"]["bufferView"] = 2;
         })},
        {"sparse values offset past their view", EditJson(glb, [](Json::Value& j) {
             // 1 << 30 still fits a signed int but lies far beyond the file, so the offset itself
             // has to be checked and not just the size.
             for (Json::Value& a : j["accessors"])
                 if (a.isMember("sparse")) a["sparse"]["values"]["byteOffset"] = 1 << 30;
         })},
        {"accessor past its view", EditJson(glb, [](Json::Value& j) { j["accessors"][0]["count"] = 1000; })},
        {"accessor offset past its view", EditJson(glb, [](Json::Value& j) { j["accessors"][1]["byteOffset"] = 1 << 30; })},
        {"view past its buffer", EditJson(glb, [](Json::Value& j) { j["bufferViews"][0]["byteLength"] = 1 << 24; })},
        {"view offset past its buffer", EditJson(glb, [](Json::Value& j) { j["bufferViews"][1]["byteOffset"] = 1 << 28; })},
        {"stride that overflows", EditJson(glb, [](Json::Value& j) { j["bufferViews"][0]["byteStride"] = 1 << 20; })},
        {"index beyond the vertices", EditJson(glb, [](Json::Value& j) { j["accessors"][0]["count"] = 10; })},
        {"node that is its own child", EditJson(glb, [](Json::Value& j) { j["nodes"][0]["children"][0] = 0; })},
        {"child that does not exist", EditJson(glb, [](Json::Value& j) { j["nodes"][0]["children"][0] = 9; })},
        {"mesh that does not exist", EditJson(glb, [](Json::Value& j) { j["nodes"][0]["mesh"] = 4; })},
        {"primitive mode 3", EditJson(glb, [](Json::Value& j) { j["meshes"][0]["primitives"][0]["mode"] = 3; })},
        {"material that does not exist", EditJson(glb, [](Json::Value& j) { j["meshes"][0]["primitives"][0]["material"] = 7; })},
        {"texture without image", EditJson(glb, [](Json::Value& j) { j["textures"][0]["source"] = 3; })},
        {"no scene", EditJson(glb, [](Json::Value& j) {
             // The default scene index goes as well, or it would point into a list that no longer
             // exists.
             j.removeMember("scenes");
             j.removeMember("scene");
         })},
        {"image of 20000 x 20000", EditJson(glb, [](Json::Value& j) {
             // The 33 header bytes claim 1.6 billion bytes of RGBA pixels, so the size has to be
             // judged before anything is allocated for it.
             j["images"][0]["uri"] = "data:image/png;base64," + Base64(PngHeader(20000, 20000));
         })},
        {"image that is no image", EditJson(glb, [](Json::Value& j) {
             // The Base64 text is valid, so the refusal has to come from the picture decoder.
             j["images"][0]["uri"] = "data:image/png;base64," + Base64("not a picture at all");
         })},
        {"buffer in an outside file", EditJson(glb, [](Json::Value& j) {
             j["buffers"][0]["uri"] = "../../../../etc/passwd";
         })},
        {"image in an outside file", EditJson(glb, [](Json::Value& j) { j["images"][0]["uri"] = "/etc/hostname"; })},
        {"no asset version", EditJson(glb, [](Json::Value& j) { j.removeMember("asset"); })},
        {"binary chunk past the end", [&glb] {
             // Its length counts 8 bytes more than the file holds, as does the buffer's.
             std::string bytes = EditJson(glb, [](Json::Value& j) {
                 // Raising both lengths keeps them in agreement, so only the comparison with the
                 // real end of the file can expose the chunk.
                 j["buffers"][0]["byteLength"] = j["buffers"][0]["byteLength"].asUInt() + 8;
             });
             uint32_t jsonLength, binLength;
             // The JSON length is at byte 12. The binary chunk header follows the JSON text at 20
             // + jsonLength and begins with its own length.
             std::memcpy(&jsonLength, bytes.data() + 12, 4);
             std::memcpy(&binLength, bytes.data() + 20 + jsonLength, 4);
             binLength += 8;
             std::memcpy(bytes.data() + 20 + jsonLength, &binLength, 4);
             return bytes;
         }()},
        {"cut short", glb.substr(0, glb.size() / 2)},
        {"header only", glb.substr(0, 12)},
        {"no glTF at all", std::string(4096, 'x')},
        {"empty", std::string()},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh model and message, so nothing left by an earlier file can satisfy
        // the checks.
        Avatar::Model model;
        std::string err;
        EXPECT_FALSE(Load(c.bytes, model, err)) << c.what;
        // A refusal without a message fails too, since the reason is what ends up in front of a
        // user or in a log.
        EXPECT_FALSE(err.empty()) << c.what;
    }
}

}  // namespace
