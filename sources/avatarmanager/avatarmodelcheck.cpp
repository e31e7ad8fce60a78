/*
 * Validates a loaded avatar model before it is drawn, then patches sparse accessor values into the
 * buffer bytes. CheckModel walks sparse accessors, the first primitive of each mesh, materials,
 * textures, images and finally the node trees, and stops at the first problem, leaving its reason
 * in err. The helpers return false through Fail, so a failure travels straight up the call chain.
 * ApplySparseValues does no testing of its own, so it may run only on a model that CheckModel has
 * passed.
 */
#include "avatarmanager/avatarmodelcheck.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace Avatar {

namespace {

// Returns false so that a check can set its reason and leave in one statement. Callers may build
// the new text from the old err, because the argument is complete before err is overwritten:
// "accessor 7 does not exist" can become "... attribute POSITION: accessor 7 does not exist".
bool Fail(std::string& err, const std::string& what) {
    err = what;
    return false;
}

std::string N(size_t i) { return std::to_string(i); }

// The sign is tested before the cast, since a negative int would turn into a huge size_t. The
// "none" value -1 is out of range here, so callers with an optional index must let -1 through
// themselves.
bool InRange(int index, size_t size) { return index >= 0 && size_t(index) < size; }

// A byte range [offset, offset + length) inside `size` bytes, without overflow.
bool Inside(size_t offset, size_t length, size_t size) { return offset <= size && length <= size - offset; }

// One unsigned index of 1, 2 or 4 bytes.
uint32_t ReadIndex(const uint8_t* at, size_t size) {
    // The size must be 1, 2 or 4; anything else would be read as 4 bytes. Callers make sure of it
    // by accepting only the component types 5121, 5123 and 5125.
    if (size == 1) return *at;
    if (size == 2) {
        uint16_t v;
        // Copied rather than read through a cast pointer, because an offset from the file need not
        // be aligned for the type.
        std::memcpy(&v, at, 2);
        return v;
    }
    uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
}

// Size without any stride: three components of 4 bytes give 12. It is 0 for an unknown component
// type, which callers rule out before they rely on it.
size_t ElementSize(const Accessor& a) { return size_t(a.components) * size_t(ComponentSize(a.componentType)); }

// The accessor's elements all lie inside its buffer view (the stride as the draw uses it).
bool CheckAccessorRange(const Model& model, int index, std::string& err) {
    if (!InRange(index, model.accessors.size())) return Fail(err, "accessor " + std::to_string(index) + " does not exist");
    const Accessor& a = model.accessors[size_t(index)];
    const std::string name = "accessor " + std::to_string(index);
    if (ComponentSize(a.componentType) == 0) return Fail(err, name + " has an unknown component type");
    if (a.components < 1 || a.components > 16) return Fail(err, name + " has an unknown type");
    if (!InRange(a.bufferView, model.bufferViews.size())) return Fail(err, name + " has no buffer view");
    const BufferView& view = model.bufferViews[size_t(a.bufferView)];
    // The glTF reader stores -1 for a stride too large to keep, and such a view is refused here
    // once a checked accessor uses it.
    if (view.byteStride < 0) return Fail(err, name + " has a stride that cannot be used");
    const size_t element = ElementSize(a);
    const size_t stride = view.byteStride > 0 ? size_t(view.byteStride) : element;
    // An empty accessor is settled here because count - 1 below would wrap around. Its offset may
    // equal the view's size, but not exceed it.
    if (a.count == 0) return Inside(a.byteOffset, 0, view.bytes.size()) || Fail(err, name + " starts outside its view");
    // Divides instead of multiplying, so that a huge count from the file cannot wrap the byte
    // length computed below into a small one that would pass.
    if (a.count - 1 > (std::numeric_limits<size_t>::max() - element) / (stride ? stride : 1))
        return Fail(err, name + " is larger than any buffer");
    // The last element needs only its own bytes, not a full stride. Three elements of 12 bytes
    // with a stride of 32 take 2 * 32 + 12 = 76 bytes, not 96.
    if (!Inside(a.byteOffset, (a.count - 1) * stride + element, view.bytes.size()))
        return Fail(err, name + " reaches past the end of buffer view " + std::to_string(a.bufferView));
    return true;
}

// Checks what ApplySparseValues will read and write for this accessor: the index list, the value
// list, and each element position that the indices name in the target view.
bool CheckSparse(const Model& model, size_t index, std::string& err) {
    const Accessor& a = model.accessors[index];
    const SparseValues& s = a.sparseValues;
    const std::string name = "sparse accessor " + N(index);
    if (!InRange(a.bufferView, model.bufferViews.size())) return Fail(err, name + " has no buffer view");
    // ApplySparseValues writes element i at i * element from the start of the view and ignores
    // byteOffset, so only an offset of 0 would land in the right place.
    if (a.byteOffset != 0) return Fail(err, name + " starts inside its buffer view");
    if (s.count < 0) return Fail(err, name + " has a negative count");
    const size_t count = size_t(s.count);
    const size_t indexSize = size_t(ComponentSize(s.indicesComponentType));
    if (s.indicesComponentType != 5121 && s.indicesComponentType != 5123 && s.indicesComponentType != 5125)
        return Fail(err, name + " has indices of an unknown type");
    if (!InRange(s.indicesView, model.bufferViews.size()) || !InRange(s.valuesView, model.bufferViews.size()))
        return Fail(err, name + " names a buffer view that does not exist");
    const size_t element = ElementSize(a);
    if (element == 0) return Fail(err, name + " has an unknown element type");
    // Each index takes at least one byte, so a count above the view's size cannot fit; testing
    // that first keeps the product bounded.
    if (count > model.bufferViews[size_t(s.indicesView)].bytes.size() ||
        !Inside(s.indicesOffset, count * indexSize, model.bufferViews[size_t(s.indicesView)].bytes.size()))
        return Fail(err, name + " has indices past the end of their buffer view");
    if (count > model.bufferViews[size_t(s.valuesView)].bytes.size() ||
        !Inside(s.valuesOffset, count * element, model.bufferViews[size_t(s.valuesView)].bytes.size()))
        return Fail(err, name + " has values past the end of their buffer view");
    const std::vector<uint8_t>& indices = model.bufferViews[size_t(s.indicesView)].bytes;
    const size_t target = model.bufferViews[size_t(a.bufferView)].bytes.size();
    for (size_t k = 0; k < count; ++k) {
        const uint32_t i = ReadIndex(indices.data() + s.indicesOffset + k * indexSize, indexSize);
        // The index must be below the accessor's count and its bytes must also exist in the view.
        // With 12-byte elements, index 5 needs bytes 60 to 71, so the view must hold at least 72.
        if (i >= a.count || !Inside(size_t(i) * element, element, target))
            return Fail(err, name + " has index " + std::to_string(i) + " outside its elements");
    }
    return true;
}

// Largest element index of an index accessor whose range was checked.
uint32_t MaxIndex(const Model& model, const Accessor& a) {
    const std::vector<uint8_t>& bytes = model.bufferViews[size_t(a.bufferView)].bytes;
    const size_t size = size_t(ComponentSize(a.componentType));
    const size_t stride = model.bufferViews[size_t(a.bufferView)].byteStride > 0
                              ? size_t(model.bufferViews[size_t(a.bufferView)].byteStride)
                              : size;
    uint32_t most = 0;
    for (size_t k = 0; k < a.count; ++k) {
        const uint32_t i = ReadIndex(bytes.data() + a.byteOffset + k * stride, size);
        if (i > most) most = i;
    }
    return most;
}

// Adds the caller's wording in front of the reason from CheckAccessorRange. The lookup after it is
// valid only because that call has already shown the index to exist.
bool CheckVertexAccessor(const Model& model, int index, const std::string& what, std::string& err) {
    if (!CheckAccessorRange(model, index, err)) return Fail(err, what + ": " + err);
    if (model.accessors[size_t(index)].isMatrix || model.accessors[size_t(index)].components > 4)
        return Fail(err, what + " is not a scalar or vector");
    return true;
}

// Finds the smallest number of vertices that the drawn streams have in common and requires the
// largest index to stay below it. A primitive without indices passes at once, with its other
// members unchecked.
bool CheckPrimitive(const Model& model, size_t meshIndex, const Primitive& p, std::string& err) {
    const std::string name = "the first primitive of mesh " + N(meshIndex);
    if (p.indices < 0) return true;  // not drawn
    if (!CheckAccessorRange(model, p.indices, err)) return Fail(err, name + ": " + err);
    const Accessor& indices = model.accessors[size_t(p.indices)];
    if (indices.components != 1 ||
        (indices.componentType != 5121 && indices.componentType != 5123 && indices.componentType != 5125))
        return Fail(err, name + " has indices that are not unsigned integers");
    // glDrawElements takes no stride, so indices have to be tightly packed.
    if (model.bufferViews[size_t(indices.bufferView)].byteStride != 0)
        return Fail(err, name + " has interleaved indices");
    if (p.mode != 0 && p.mode != 1 && p.mode != 2 && p.mode != 4 && p.mode != 5 && p.mode != 6)
        return Fail(err, name + " has the primitive mode " + std::to_string(p.mode));
    if (p.material != -1 && !InRange(p.material, model.materials.size()))
        return Fail(err, name + " names a material that does not exist");
    // Starts at the maximum so that each stream can only lower it. With 500 positions, 480 normals
    // and a morph target of 500, it ends at 480 and index 480 is refused.
    size_t vertices = std::numeric_limits<size_t>::max();
    for (const auto& [key, accessor] : p.attributes) {
        // Every attribute must be a readable scalar or vector, but only the three named below
        // limit the vertex count. Drawing from another attribute would require adding it to that
        // condition.
        if (!CheckVertexAccessor(model, accessor, name + " attribute " + key, err)) return false;
        if (key == "POSITION" || key == "NORMAL" || key == "TEXCOORD_0")
            vertices = std::min(vertices, model.accessors[size_t(accessor)].count);
    }
    if (p.attributes.find("POSITION") == p.attributes.end()) return Fail(err, name + " has no positions");
    for (size_t t = 0; t < p.targets.size(); ++t) {
        const auto position = p.targets[t].find("POSITION");
        if (position == p.targets[t].end()) continue;  // drawn without displacement
        if (!CheckVertexAccessor(model, position->second, name + " morph target " + N(t), err)) return false;
        vertices = std::min(vertices, model.accessors[size_t(position->second)].count);
    }
    // An empty index list is accepted without calling MaxIndex, whose result of 0 would otherwise
    // count as a real index and fail against zero vertices.
    if (indices.count > 0 && MaxIndex(model, indices) >= vertices)
        return Fail(err, name + " has an index beyond its " + N(vertices) + " vertices");
    return true;
}

// Depth-first walk with one state per node: 0 not seen, 1 on the path being walked, 2 passed
// together with its children. The range test has to come first, since state is read with the same
// index.
bool CheckNode(const Model& model, int index, int depth, std::vector<uint8_t>& state, std::string& err) {
    if (!InRange(index, model.nodes.size())) return Fail(err, "node " + std::to_string(index) + " does not exist");
    // A root has depth 0, so depth 64 still passes and 65 is refused. This also bounds the
    // recursion of the check itself.
    if (depth > k_maxNodeDepth) return Fail(err, "the node tree is deeper than " + std::to_string(k_maxNodeDepth));
    // Meeting a node that is still on the current path means a cycle, as when node 3 has child 5
    // and node 5 has child 3. A node reached from two different parents is no cycle and is
    // accepted.
    if (state[size_t(index)] == 1) return Fail(err, "node " + std::to_string(index) + " is its own ancestor");
    if (state[size_t(index)] == 2) return true;
    state[size_t(index)] = 1;
    const Node& node = model.nodes[size_t(index)];
    const std::string name = "node " + std::to_string(index);
    if (!node.matrix.empty() && node.matrix.size() != 16) return Fail(err, name + " has a matrix of another size");
    if (!node.translation.empty() && node.translation.size() != 3) return Fail(err, name + " has a bad translation");
    if (!node.rotation.empty() && node.rotation.size() != 4) return Fail(err, name + " has a bad rotation");
    if (!node.scale.empty() && node.scale.size() != 3) return Fail(err, name + " has a bad scale");
    if (node.mesh != -1 && !InRange(node.mesh, model.meshes.size())) return Fail(err, name + " names a mesh that does not exist");
    for (int child : node.children)
        if (!CheckNode(model, child, depth + 1, state, err)) return false;
    // Set only after the children have passed; setting it earlier would make a cycle look like a
    // node already finished.
    state[size_t(index)] = 2;
    return true;
}

}  // namespace

bool CheckModel(const Model& model, std::string& err) {
    if (model.scenes.empty()) return Fail(err, "the model has no scene");
    if (model.defaultScene != -1 && !InRange(model.defaultScene, model.scenes.size()))
        return Fail(err, "the default scene does not exist");
    for (size_t i = 0; i < model.accessors.size(); ++i)
        if (model.accessors[i].sparse && !CheckSparse(model, i, err)) return false;
    // Only primitive 0 of each mesh is checked. Code that draws further primitives needs this
    // widened first.
    for (size_t m = 0; m < model.meshes.size(); ++m)
        if (!model.meshes[m].primitives.empty() && !CheckPrimitive(model, m, model.meshes[m].primitives[0], err))
            return false;
    for (size_t m = 0; m < model.materials.size(); ++m) {
        const Material& material = model.materials[m];
        if (material.baseColorTexture != -1 && !InRange(material.baseColorTexture, model.textureSources.size()))
            return Fail(err, "material " + N(m) + " names a base colour texture that does not exist");
        if (material.normalTexture != -1 && !InRange(material.normalTexture, model.textureSources.size()))
            return Fail(err, "material " + N(m) + " names a normal texture that does not exist");
    }
    for (size_t t = 0; t < model.textureSources.size(); ++t)
        if (!InRange(model.textureSources[t], model.images.size()))
            return Fail(err, "texture " + N(t) + " has no image");
    for (size_t i = 0; i < model.images.size(); ++i) {
        const Image& image = model.images[i];
        // Bounding the sides before the multiplication below keeps the product small: 8192 x 8192
        // with 4 channels of 16 bits is 536870912 bytes.
        if (image.width <= 0 || image.height <= 0 || image.width > 8192 || image.height > 8192)
            return Fail(err, "image " + N(i) + " has the size " + std::to_string(image.width) + " x " +
                                 std::to_string(image.height));
        if (image.component < 1 || image.component > 4 || (image.bits != 8 && image.bits != 16))
            return Fail(err, "image " + N(i) + " has a pixel format that cannot be uploaded");
        // Rows carry no padding, so 3 x 2 pixels with 3 channels of 8 bits must be exactly 18
        // bytes. The upload can then read the full image from the vector.
        const size_t expected =
            size_t(image.width) * size_t(image.height) * size_t(image.component) * size_t(image.bits / 8);
        if (image.pixels.size() != expected)
            return Fail(err, "image " + N(i) + " holds " + N(image.pixels.size()) + " bytes instead of " + N(expected));
    }
    // Shared by the scenes, so a node used in several of them is walked once. Nodes that no scene
    // reaches are not checked.
    std::vector<uint8_t> state(model.nodes.size(), 0);
    for (const std::vector<int>& scene : model.scenes)
        for (int root : scene)
            if (!CheckNode(model, root, 0, state, err)) return false;
    return true;
}

void ApplySparseValues(Model& model) {
    std::vector<bool> patched(model.bufferViews.size(), false);
    for (const Accessor& a : model.accessors) {
        // The sparse flag must be tested first: a plain accessor may have bufferView -1, which
        // would index outside patched.
        if (!a.sparse || patched[size_t(a.bufferView)]) continue;
        patched[size_t(a.bufferView)] = true;
        const SparseValues& s = a.sparseValues;
        const size_t element = ElementSize(a);
        const size_t indexSize = size_t(ComponentSize(s.indicesComponentType));
        std::vector<uint8_t>& target = model.bufferViews[size_t(a.bufferView)].bytes;
        // Copies: the indices or values may lie in the view being patched.
        const std::vector<uint8_t> indices = model.bufferViews[size_t(s.indicesView)].bytes;
        const std::vector<uint8_t> values = model.bufferViews[size_t(s.valuesView)].bytes;
        for (size_t k = 0; k < size_t(s.count); ++k) {
            const uint32_t i = ReadIndex(indices.data() + s.indicesOffset + k * indexSize, indexSize);
            // Values are packed one after another in the list while their targets are scattered by
            // index. If an index occurs twice, the later value wins.
            std::memcpy(target.data() + size_t(i) * element, values.data() + s.valuesOffset + k * element, element);
        }
    }
}

}  // namespace Avatar
