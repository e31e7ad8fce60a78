// The glTF module: tinygltf parses a binary avatar file and the result is copied into the
// engine's plain model. The file must be self-contained: references to other files are
// refused rather than read from wherever a crafted name points, and images are measured
// before they are decoded.
#include <cstring>
#include <string>

#include <stb/stb_image.h>
#include <tiny_gltf.h>

#include "avatarmanager/avatarglbreader.h"

namespace {

// Together with the next three functions this replaces tinygltf's file access, so that a name
// inside the avatar cannot lead to the disk. Reporting each file as absent is the first barrier,
// RefuseRead the second.
bool NoFile(const std::string&, void*) { return false; }
// Hands the path back unchanged, without expanding home directories or environment variables.
std::string SameName(const std::string& path, void*) { return path; }
bool RefuseRead(std::vector<unsigned char>*, std::string* err, const std::string& path, void*) {
    // Appends instead of assigning, to keep messages that tinygltf has already collected in the
    // same string.
    if (err) *err += "the avatar refers to the outside file \"" + path + "\"\n";
    return false;
}
bool RefuseWrite(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
    if (err) *err += "writing is not allowed\n";
    return false;
}

// Called by tinygltf for each embedded image in place of its own loader. The measured size goes
// into w and h; width and height are tinygltf's own arguments and are passed on untouched.
bool MeasuredImage(tinygltf::Image* image, const int index, std::string* err, std::string* warn, int width, int height,
                   const unsigned char* bytes, int size, void* user) {
    int w = 0, h = 0, channels = 0;
    // stbi_info_from_memory reads only the image's header, so a small file that declares enormous
    // dimensions is turned away before memory for its pixels is allocated.
    if (!bytes || size <= 0 || !stbi_info_from_memory(bytes, size, &w, &h, &channels)) {
        if (err) *err += "image " + std::to_string(index) + " is not an image that can be read\n";
        return false;
    }
    if (w <= 0 || h <= 0 || w > k_maxAvatarImageSide || h > k_maxAvatarImageSide) {
        if (err)
            *err += "image " + std::to_string(index) + " is " + std::to_string(w) + " x " + std::to_string(h) +
                    " pixels, more than " + std::to_string(k_maxAvatarImageSide) + " on a side\n";
        return false;
    }
    return tinygltf::LoadImageData(image, index, err, warn, width, height, bytes, size, user);
}

// Assembles the value byte by byte, which works at any alignment and byte order of the host: the
// bytes 44, 1, 0, 0 give 300. The casts come before the shifts so that the top byte does not
// overflow a signed int.
uint32_t Le32(const uint8_t* at) { return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24; }

// tinygltf lets the binary chunk end up to 8 bytes past the length the header states (it
// leaves the chunk's own header out of its sum): the chunk lengths are checked here first.
bool CheckContainer(const uint8_t* bytes, size_t size, std::string& err) {
    // 20 bytes are the 12-byte file header plus the 8-byte header of the JSON chunk. With that
    // size assured, the reads at offsets 8 and 12 stay inside the file.
    if (size < 20 || std::memcmp(bytes, "glTF", 4) != 0) {
        err = "the file is not a binary glTF file";
        return false;
    }
    const uint64_t length = Le32(bytes + 8);
    // Offset of the end of the JSON chunk. The sum is made in 64 bits, since 20 plus a length near
    // the 32-bit limit would wrap and pass the test below.
    const uint64_t json = 20ull + Le32(bytes + 12);
    if (length > size || json > length) {
        err = "the file's chunks reach past its end";
        return false;
    }
    // When the JSON chunk ends exactly at the stated length there is no binary chunk. Otherwise
    // its 8-byte header must fit before its length is read: with length 120 and json 60, a binary
    // chunk may hold up to 52 bytes.
    if (json < length) {
        if (json + 8 > length || json + 8 + Le32(bytes + json) > length) {
            err = "the file's binary chunk reaches past its end";
            return false;
        }
    }
    return true;
}

// The matrix flag tells a 2 x 2 matrix from a four-component vector, as both return 4. Unknown
// types return 0, which CheckAccessorRange refuses.
int Components(int type, bool& matrix) {
    matrix = false;
    switch (type) {
        case TINYGLTF_TYPE_SCALAR:
            return 1;
        case TINYGLTF_TYPE_VEC2:
        case TINYGLTF_TYPE_VEC3:
        case TINYGLTF_TYPE_VEC4:
            // tinygltf's constants for these vector types equal their component counts, which is
            // not so for the matrix types.
            return type;
        case TINYGLTF_TYPE_MAT2:
            matrix = true;
            return 4;
        case TINYGLTF_TYPE_MAT3:
            matrix = true;
            return 9;
        case TINYGLTF_TYPE_MAT4:
            matrix = true;
            return 16;
        default:
            return 0;
    }
}

// Tests only what it needs to cut the buffer views out of their buffers; the other indices are
// copied as they are and left to CheckModel. After a failure, out may be partly filled.
bool Convert(const tinygltf::Model& in, Avatar::Model& out, std::string& err) {
    out = Avatar::Model();
    out.bufferViews.reserve(in.bufferViews.size());
    for (size_t v = 0; v < in.bufferViews.size(); ++v) {
        const tinygltf::BufferView& view = in.bufferViews[v];
        if (view.buffer < 0 || size_t(view.buffer) >= in.buffers.size()) {
            err = "buffer view " + std::to_string(v) + " names no buffer";
            return false;
        }
        const std::vector<unsigned char>& data = in.buffers[size_t(view.buffer)].data;
        // Subtracting after the first comparison avoids the overflow that adding offset and length
        // could cause, and makes the sum used for the copy valid.
        if (view.byteOffset > data.size() || view.byteLength > data.size() - view.byteOffset) {
            err = "buffer view " + std::to_string(v) + " lies outside its buffer";
            return false;
        }
        Avatar::BufferView copy;
        copy.bytes.assign(data.begin() + std::ptrdiff_t(view.byteOffset),
                          data.begin() + std::ptrdiff_t(view.byteOffset + view.byteLength));
        copy.target = view.target;
        // A stride above 255 becomes -1, which CheckAccessorRange rejects; 0 still means tightly
        // packed.
        copy.byteStride = view.byteStride > 255 ? -1 : int(view.byteStride);
        out.bufferViews.push_back(std::move(copy));
    }
    for (const tinygltf::Accessor& a : in.accessors) {
        Avatar::Accessor c;
        c.bufferView = a.bufferView;
        c.byteOffset = a.byteOffset;
        c.componentType = a.componentType;
        c.components = Components(a.type, c.isMatrix);
        c.count = a.count;
        c.normalized = a.normalized;
        c.sparse = a.sparse.isSparse;
        if (c.sparse) {
            c.sparseValues.count = a.sparse.count;
            c.sparseValues.indicesView = a.sparse.indices.bufferView;
            // A negative offset becomes the largest size_t, which lies past the end of any view,
            // so CheckSparse refuses it even when the count is 0.
            c.sparseValues.indicesOffset = a.sparse.indices.byteOffset < 0 ? size_t(-1) : size_t(a.sparse.indices.byteOffset);
            c.sparseValues.indicesComponentType = a.sparse.indices.componentType;
            c.sparseValues.valuesView = a.sparse.values.bufferView;
            c.sparseValues.valuesOffset = a.sparse.values.byteOffset < 0 ? size_t(-1) : size_t(a.sparse.values.byteOffset);
        }
        out.accessors.push_back(c);
    }
    for (const tinygltf::Mesh& m : in.meshes) {
        Avatar::Mesh mesh;
        mesh.name = m.name;
        for (const tinygltf::Primitive& p : m.primitives) {
            Avatar::Primitive prim;
            prim.attributes.insert(p.attributes.begin(), p.attributes.end());
            prim.indices = p.indices;
            prim.mode = p.mode < 0 ? TINYGLTF_MODE_TRIANGLES : p.mode;
            prim.material = p.material;
            for (const auto& target : p.targets) prim.targets.emplace_back(target.begin(), target.end());
            mesh.primitives.push_back(std::move(prim));
        }
        out.meshes.push_back(std::move(mesh));
    }
    for (const tinygltf::Material& m : in.materials) {
        Avatar::Material material;
        material.blend = m.alphaMode == "BLEND";
        // tinygltf leaves the index at -1 when the material names no texture, which is also this
        // model's value for none.
        material.baseColorTexture = m.pbrMetallicRoughness.baseColorTexture.index;
        material.normalTexture = m.normalTexture.index;
        out.materials.push_back(material);
    }
    for (const tinygltf::Texture& t : in.textures) out.textureSources.push_back(t.source);
    for (const tinygltf::Image& i : in.images) {
        Avatar::Image image;
        image.width = i.width;
        image.height = i.height;
        image.component = i.component;
        image.bits = i.bits;
        // The source is const, so the pixels are copied, and both models hold them until the
        // parsed one is destroyed.
        image.pixels = i.image;
        out.images.push_back(std::move(image));
    }
    for (const tinygltf::Node& n : in.nodes) {
        Avatar::Node node;
        node.matrix = n.matrix;
        node.translation = n.translation;
        node.rotation = n.rotation;
        node.scale = n.scale;
        node.mesh = n.mesh;
        node.children = n.children;
        out.nodes.push_back(std::move(node));
    }
    for (const tinygltf::Scene& s : in.scenes) out.scenes.push_back(s.nodes);
    out.defaultScene = in.defaultScene;
    return true;
}

}  // namespace

// Exported under a plain C name but taking C++ types, so caller and module must agree on the
// layout of Avatar::Model and std::string. Use the model only after a result of true.
extern "C" __attribute__((visibility("default"))) bool QvReadAvatarGlb(const uint8_t* bytes, size_t size,
                                                                       Avatar::Model* model, std::string* warn,
                                                                       std::string* err) {
    // Tested before the try block because the handlers below write to err themselves.
    if (!model || !warn || !err) return false;
    try {
        if (!bytes || size == 0 || size > k_maxAvatarFileBytes) {
            *err = "the avatar file is empty or too large";
            return false;
        }
        // Has to run before the parser, which would otherwise work from chunk lengths that nobody
        // has compared with the real size.
        if (!CheckContainer(bytes, size, *err)) return false;
        tinygltf::TinyGLTF loader;
        // The callbacks are matched by position, so their order must follow tinygltf's struct.
        // They and the image loader have to be set before the load starts.
        tinygltf::FsCallbacks fs{&NoFile, &SameName, &RefuseRead, &RefuseWrite, nullptr};
        loader.SetFsCallbacks(fs);
        loader.SetImageLoader(&MeasuredImage, nullptr);
        tinygltf::Model parsed;
        // The base directory is empty since no outside file may be resolved. REQUIRE_VERSION makes
        // only the asset version mandatory, so a file without scenes can get through here and is
        // refused by CheckModel.
        if (!loader.LoadBinaryFromMemory(&parsed, err, warn, bytes, static_cast<unsigned int>(size), "",
                                         tinygltf::REQUIRE_VERSION))
            return false;
        return Convert(parsed, *model, *err);
    } catch (const std::exception& e) {
        *err = std::string("the avatar file cannot be read: ") + e.what();
    } catch (...) {
        *err = "the avatar file cannot be read";
    }
    // Reached only after an exception was caught, which keeps exceptions from leaving the module.
    return false;
}
