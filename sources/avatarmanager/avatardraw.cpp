// The avatar manager's GL side: the program, uploads of buffer views and textures, and the
// draw of a model's node tree with four morph targets at a time.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <epoxy/gl.h>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "avatarmanager/avatarmanager.h"
#include "avatarmanager/avatarmodel.h"
#include "kzframework/kzcamera.h"
#include "rendering/kzshader/kzshader.h"
#include "rendering/kzshader/kzshadermanager.h"
#include "kzframework/kzstatistics.h"
#include "taskmanager/taskmanager.h"
#include "avatarmanager/avatarkeys.h"

namespace {

using namespace AvatarKeys;

// Glyph-free lookup keys for m_attributeLocations, one per shader morph slot. The number is the
// slot in the shader, not the target's index in the mesh; DrawMesh maps one to the other through
// m_morphTargetIndices.
const char* const k_targetKeys[4] = {"TARGET_0", "TARGET_1", "TARGET_2", "TARGET_3"};

// Writes to whichever program is current, so the shader must be in use before the call. A name the
// program doesn't have gives a negative location and is skipped.
void SetMat4(const KZ::Shader& shader, const char* name, const glm::mat4& value) {
    const KZ::Shader::Uniform u = shader.GetUniform(name);
    if (u.location >= 0) glUniformMatrix4fv(u.location, 1, GL_FALSE, glm::value_ptr(value));
}

void SetInt(const KZ::Shader& shader, const char* name, int value) {
    const KZ::Shader::Uniform u = shader.GetUniform(name);
    if (u.location >= 0) glUniform1i(u.location, value);
}

}  // namespace

// Needs a current GL context, since it creates the vertex array and asks the program for its
// attribute locations. Only the local avatar, slot -1, gets its blink timer here; the other slots
// get theirs the first time Draw shows them with a blinking expression.
AvatarManager::AvatarManager(Services services)
    : m_services(std::move(services)), m_taskManager(std::make_unique<TaskManager>("Avatar Manager")) {
    m_shader = KZ::ShaderManager::GetInstance().GetShader("Avatar.fs", "Avatar.vs", "");
    m_avatarNames.assign(k_slotCount, std::string());
    m_blinkTimers[-1] = FreshBlinkInterval();
    static const std::pair<const char*, const char*> k_attributes[] = {
        {"POSITION", "a_pos"},        {"NORMAL", "a_normal"},       {"TEXCOORD_0", "a_uv"},
        {"TARGET_0", "a_target0"},    {"TARGET_1", "a_target1"},    {"TARGET_2", "a_target2"},
        {"TARGET_3", "a_target3"}};
    glGenVertexArrays(1, &m_vertexArray);
    const bool linked = m_shader && m_shader->GetProgramID() != KZ::Shader::k_noProgram;
    if (linked) m_shader->Use();
    // Without a linked program each location is stored as -1, which DrawMesh takes as "leave this
    // attribute out", so the map has the same keys either way.
    for (const auto& [key, attribute] : k_attributes)
        m_attributeLocations[key] = linked ? glGetAttribLocation(m_shader->GetProgramID(), attribute) : -1;
}

// The stop flag goes up first because a worker may be inside DownloadAvatar's wait loop, which
// leaves early only when it sees the flag. Workers end before any GL object or map they could
// still refer to is torn down. The GL context must still be current here.
AvatarManager::~AvatarManager() {
    m_stopping.store(true);
    m_taskManager->StopWorkers();
    m_taskManager.reset();
    // The keys are copied out first because ReleaseGpu erases from both maps, which would
    // invalidate an iterator walking them. A key held by both maps is listed twice; its second
    // release finds nothing and does nothing.
    std::vector<std::string> keys;
    for (const auto& [key, buffers] : m_bufferObjects) keys.push_back(key);
    for (const auto& [key, textures] : m_textures) keys.push_back(key);
    for (const std::string& key : keys) ReleaseGpu(key);
    if (m_vertexArray) glDeleteVertexArrays(1, &m_vertexArray);
}

// Deletes the GL objects of one model and forgets their names; an unknown key is no error. The
// entry in m_models is left alone, so a caller that keeps the model has to upload again before it
// can be drawn.
void AvatarManager::ReleaseGpu(const std::string& key) {
    if (auto b = m_bufferObjects.find(key); b != m_bufferObjects.end()) {
        for (const auto& [view, buffer] : b->second) glDeleteBuffers(1, &buffer);
        m_bufferObjects.erase(b);
    }
    if (auto t = m_textures.find(key); t != m_textures.end()) {
        if (!t->second.empty()) glDeleteTextures(GLsizei(t->second.size()), t->second.data());
        m_textures.erase(t);
    }
}

// Makes one GL buffer per buffer view, keyed by the view's index so that an accessor's bufferView
// finds it directly. The map entry for the key is replaced without deleting older buffers, so
// ReleaseGpu has to run first, as FinishLoad does.
void AvatarManager::UploadBufferViews(const std::string& key, const Avatar::Model& model) {
    std::map<int32_t, uint32_t> buffers;
    for (size_t v = 0; v < model.bufferViews.size(); ++v) {
        const Avatar::BufferView& view = model.bufferViews[v];
        // Views without a target are bound as the draw uses them; uploading them as vertex
        // data is harmless for index data too.
        const GLenum target = view.target == GL_ELEMENT_ARRAY_BUFFER ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
        GLuint buffer = 0;
        glGenBuffers(1, &buffer);
        glBindBuffer(target, buffer);
        // Sparse values were written into the view's bytes on the loading worker.
        glBufferData(target, GLsizeiptr(view.bytes.size()), view.bytes.empty() ? nullptr : view.bytes.data(),
                     GL_STATIC_DRAW);
        glBindBuffer(target, 0);
        buffers[int32_t(v)] = buffer;
    }
    m_bufferObjects[key] = std::move(buffers);
}

// Makes one GL texture per entry of textureSources, in the same order, so a material's texture
// index is also the index into the stored vector. Several textures may name the same image, which
// is then uploaded once for each. As with the buffers, older names under the key must be released
// beforehand.
void AvatarManager::UploadTextures(const std::string& key, const Avatar::Model& model) {
    glActiveTexture(GL_TEXTURE10);
    std::vector<uint32_t> names(model.textureSources.size(), 0);
    if (!names.empty()) glGenTextures(GLsizei(names.size()), names.data());
    // Rows are passed without padding. An RGB image 3 pixels wide has 9 bytes a row; with GL's
    // default alignment of 4 it would be read as 12 and the picture would shear. The default is
    // put back after the loop.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (size_t i = 0; i < names.size(); ++i) {
        const Avatar::Image& image = model.images[size_t(model.textureSources[i])];
        glBindTexture(GL_TEXTURE_2D, names[i]);
        // No mipmaps are uploaded, and GL's default minifying filter needs them: without this line
        // the texture would be incomplete and could not be sampled properly.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        const GLenum format = image.component == 1   ? GL_RED
                              : image.component == 2 ? GL_RG
                              : image.component == 3 ? GL_RGB
                                                     : GL_RGBA;
        // 16-bit images are handed over as they are; GL reduces them to the 8 bits per channel of
        // the internal format.
        const GLenum type = image.bits == 16 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_BYTE;
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, format, type, image.pixels.data());
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    m_textures[key] = std::move(names);
}

void AvatarManager::Draw(const KZ::Camera* camera, int slot, const glm::mat4& transform, float mouthOpen,
                         int emotion) {
    if (!camera) return;
    Draw(camera->GetProjectionMatrix() * camera->GetViewMatrix(), camera->GetPosition(), slot, transform, mouthOpen,
         emotion);
}

// Leaves the pose, mouth and expression of this one avatar in members that DrawModel and DrawMesh
// read, so avatars are drawn one after another and never nested. Slot -1 is the local user's
// avatar; the other slots go through m_avatarNames to a model that several slots may share.
void AvatarManager::Draw(const glm::mat4& viewProjection, const glm::vec3& eyePosition, int slot,
                         const glm::mat4& transform, float mouthOpen, int emotion) {
    if (slot < -1 || slot >= k_slotCount || !m_shader) return;
    m_drawSlot = slot;
    m_avatarTransform = transform;
    // A level of 0.3 opens the mouth to 0.6, and 0.5 or more opens it fully. The finite test comes
    // first because clamp would let a NaN through to the shader.
    m_mouthOpen = std::isfinite(mouthOpen) ? std::clamp(2.0f * mouthOpen, 0.0f, 1.0f) : 0.0f;
    m_shader->Use();
    SetMat4(*m_shader, "u_VP", viewProjection);
    const KZ::Shader::Uniform eye = m_shader->GetUniform("u_eyePosition");
    if (eye.location >= 0) glUniform3fv(eye.location, 1, glm::value_ptr(eyePosition));
    const std::string key = slot == -1 ? std::string(k_localKey) : m_avatarNames[size_t(slot)];
    // A slot without a name, or whose model has not finished loading, draws nothing.
    const auto model = m_models.find(key);
    if (key.empty() || model == m_models.end() || !model->second) return;
    const Avatar::Expression expression = Avatar::ExpressionOf(emotion);
    for (int i = 0; i < 4; ++i) {
        m_morphTargetIndices[i] = expression.indices[i];
        m_morphWeights[i] = expression.weights[i];
    }
    // The blink weight replaces entry 1, so an expression that blinks must keep its eye target
    // there. A slot drawn for the first time only gets its timer now and keeps the expression's
    // own weight for this frame.
    if (expression.blinks) {
        const auto timer = m_blinkTimers.find(slot);
        if (timer == m_blinkTimers.end())
            m_blinkTimers[slot] = FreshBlinkInterval();
        else
            m_morphWeights[1] = Avatar::BlinkWeight(timer->second);
    }
    // The textures hold sRGB values already; the conversion is put back as it was.
    const GLboolean srgb = glIsEnabled(GL_FRAMEBUFFER_SRGB);
    glDisable(GL_FRAMEBUFFER_SRGB);
    DrawModel(key, *model->second);
    if (srgb) glEnable(GL_FRAMEBUFFER_SRGB);
}

// Walks the default scene, or scene 0 when the file names none, and draws opaque meshes on the
// way. A blended mesh met in the walk is only remembered and drawn afterwards, because blending
// mixes with the colours already in the frame buffer.
void AvatarManager::DrawModel(const std::string& key, const Avatar::Model& model) {
    m_blendMeshIndex = -1;
    const int scene = model.defaultScene >= 0 ? model.defaultScene : 0;
    if (scene >= int(model.scenes.size())) return;
    // Turned half a turn about the vertical axis and lowered to the head's height.
    const glm::mat4 correction(glm::vec4(-1, 0, 0, 0), glm::vec4(0, 1, 0, 0), glm::vec4(0, 0, -1, 0),
                               glm::vec4(0, -0.648f, 0, 1));
    // The correction stands on the right, so it acts on the model first and the avatar's placement
    // second: the model point (0, 0.648, 1) becomes (0, 0, -1) before m_avatarTransform moves it.
    const glm::mat4 root = m_avatarTransform * correction;
    for (int node : model.scenes[size_t(scene)]) DrawNode(key, model, node, root, 0);
    if (m_blendMeshIndex >= 0) {
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        DrawMesh(key, model, m_blendMeshIndex, m_blendMeshMatrix);
        glDisable(GL_BLEND);
    }
}

// Draws a node's mesh and then its children, handing down the accumulated world matrix. The
// scene's root nodes have depth 0.
void AvatarManager::DrawNode(const std::string& key, const Avatar::Model& model, int index, const glm::mat4& parent,
                             int depth) {
    // The loader refused trees with cycles, dangling indices or too many levels.
    if (index < 0 || size_t(index) >= model.nodes.size() || depth > 64) return;
    const Avatar::Node& node = model.nodes[size_t(index)];
    glm::mat4 local(1.0f);
    // A full matrix takes precedence over separate translation, rotation and scale. Its 16 values
    // run column by column, as glm stores them: value 12 goes to local[3][0], the x translation.
    if (node.matrix.size() == 16) {
        for (int i = 0; i < 16; ++i) local[i / 4][i % 4] = float(node.matrix[size_t(i)]);
    } else {
        // Multiplying in this order gives translation * rotation * scale, so a vertex is scaled
        // first and moved last. A part the file leaves out counts as identity. The quaternion is
        // stored x, y, z, w while glm's constructor wants w first, hence index 3 in front.
        if (node.translation.size() == 3)
            local[3] = glm::vec4(float(node.translation[0]), float(node.translation[1]), float(node.translation[2]), 1);
        if (node.rotation.size() == 4)
            local = local * glm::mat4_cast(glm::quat(float(node.rotation[3]), float(node.rotation[0]),
                                                     float(node.rotation[1]), float(node.rotation[2])));
        if (node.scale.size() == 3)
            local = local * glm::mat4(glm::vec4(float(node.scale[0]), 0, 0, 0), glm::vec4(0, float(node.scale[1]), 0, 0),
                                      glm::vec4(0, 0, float(node.scale[2]), 0), glm::vec4(0, 0, 0, 1));
    }
    const glm::mat4 world = parent * local;
    if (node.mesh >= 0 && size_t(node.mesh) < model.meshes.size()) {
        const Avatar::Mesh& mesh = model.meshes[size_t(node.mesh)];
        // The first primitive's material decides for the mesh, matching DrawMesh, which draws that
        // primitive.
        const int material = mesh.primitives.empty() ? -1 : mesh.primitives[0].material;
        if (material >= 0 && size_t(material) < model.materials.size() && model.materials[size_t(material)].blend) {
            m_blendMeshIndex = node.mesh;
            m_blendMeshMatrix = world;
        } else {
            DrawMesh(key, model, node.mesh, world);
        }
    }
    for (int child : node.children) DrawNode(key, model, child, world, depth + 1);
}

// Draws the first primitive of a mesh with its own vertex array, up to four morph targets and its
// material's textures. Draw must have put the program in use. Accessor, material and texture
// indices are taken as valid here, which rests on FinishLoad storing only models that passed
// CheckModel.
void AvatarManager::DrawMesh(const std::string& key, const Avatar::Model& model, int meshIndex,
                             const glm::mat4& world) {
    const Avatar::Mesh& mesh = model.meshes[size_t(meshIndex)];
    if (mesh.name == "Wolf3D_Hands" || mesh.primitives.empty()) return;
    const Avatar::Primitive& primitive = mesh.primitives[0];
    if (primitive.indices < 0) return;
    const auto buffers = m_bufferObjects.find(key);
    if (buffers == m_bufferObjects.end()) return;
    // Attribute pointers and the index buffer binding are recorded in the bound vertex array.
    // Switching to the avatars' own one, and back at the end, keeps the caller's setup intact.
    GLint previousArray = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previousArray);
    glBindVertexArray(m_vertexArray);
    std::vector<GLuint> enabled;
    // Feeds one accessor to one shader attribute. The buffer must be bound before
    // glVertexAttribPointer, which records the current GL_ARRAY_BUFFER and takes the last argument
    // as an offset into it. Only the view's stride is needed, since its bytes were freed after the
    // upload.
    auto point = [&](int location, int accessorIndex) {
        const Avatar::Accessor& a = model.accessors[size_t(accessorIndex)];
        const auto buffer = buffers->second.find(a.bufferView);
        if (location < 0 || buffer == buffers->second.end()) return;
        glBindBuffer(GL_ARRAY_BUFFER, buffer->second);
        glVertexAttribPointer(GLuint(location), a.components, GLenum(a.componentType), a.normalized ? GL_TRUE : GL_FALSE,
                              model.bufferViews[size_t(a.bufferView)].byteStride,
                              reinterpret_cast<const void*>(a.byteOffset));
        glEnableVertexAttribArray(GLuint(location));
        enabled.push_back(GLuint(location));
    };
    for (const auto& [name, accessor] : primitive.attributes)
        if (name == "POSITION" || name == "NORMAL" || name == "TEXCOORD_0") point(m_attributeLocations[name], accessor);
    const bool morphs = !primitive.targets.empty();
    for (int i = 0; i < 4; ++i) {
        const int location = m_attributeLocations[k_targetKeys[i]];
        if (location < 0) continue;
        // A target the file lacks displaces nothing.
        glVertexAttrib4f(GLuint(location), 0.0f, 0.0f, 0.0f, 0.0f);
        // Slot i of the shader shows target m_morphTargetIndices[i] of this mesh. If the
        // expression asks for target 30 and the mesh has 2, the slot keeps the zero displacement
        // set above.
        if (!morphs || m_morphTargetIndices[i] < 0 || size_t(m_morphTargetIndices[i]) >= primitive.targets.size())
            continue;
        const auto& target = primitive.targets[size_t(m_morphTargetIndices[i])];
        if (const auto position = target.find("POSITION"); position != target.end()) point(location, position->second);
    }
    const Avatar::Accessor& indices = model.accessors[size_t(primitive.indices)];
    const auto indexBuffer = buffers->second.find(indices.bufferView);
    if (indexBuffer != buffers->second.end()) {
        // This binding belongs to the vertex array, so it has to come after m_vertexArray is
        // bound.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer->second);
        const Avatar::Material* material = primitive.material >= 0 ? &model.materials[size_t(primitive.material)] : nullptr;
        const std::vector<uint32_t>& textures = m_textures[key];
        SetMat4(*m_shader, "u_W", world);
        // The samplers get unit numbers, which must agree with the GL_TEXTURE10 and GL_TEXTURE11
        // selected below.
        SetInt(*m_shader, "u_texture", 10);
        SetInt(*m_shader, "u_normalTexture", 11);
        // The mouth opening scales only the first weight: 0.6 with a weight of 2 gives 1.2. The
        // rule is that of Avatar::ShaderWeights, with the clamping already done in Draw.
        const glm::vec4 weights = morphs ? glm::vec4(std::fabs(m_mouthOpen * m_morphWeights[0]), m_morphWeights[1],
                                                     m_morphWeights[2], m_morphWeights[3])
                                         : glm::vec4(0.0f);
        const KZ::Shader::Uniform t = m_shader->GetUniform("u_t");
        if (t.location >= 0) glUniform4fv(t.location, 1, glm::value_ptr(weights));
        const bool normalMap = material && material->normalTexture >= 0;
        SetInt(*m_shader, "u_useNormalTexture", normalMap ? 1 : 0);
        if (normalMap) {
            glActiveTexture(GL_TEXTURE11);
            glBindTexture(GL_TEXTURE_2D, textures[size_t(material->normalTexture)]);
        }
        glActiveTexture(GL_TEXTURE10);
        glBindTexture(GL_TEXTURE_2D,
                      material && material->baseColorTexture >= 0 ? textures[size_t(material->baseColorTexture)] : 0);
        glDrawElements(GLenum(primitive.mode), GLsizei(indices.count), GLenum(indices.componentType),
                       reinterpret_cast<const void*>(indices.byteOffset));
        glBindTexture(GL_TEXTURE_2D, 0);
        if (normalMap) {
            glActiveTexture(GL_TEXTURE11);
            glBindTexture(GL_TEXTURE_2D, 0);
            // Unit 10 is made active again so that the state left behind is the same with and
            // without a normal map.
            glActiveTexture(GL_TEXTURE10);
        }
        KZ::Statistics::GetInstance().AddDrawCall();
        KZ::Statistics::GetInstance().AddTriangles(int(indices.count / 3));
    }
    // The vertex array is shared by all meshes. An attribute left enabled would make the next mesh
    // read this one's buffer, and a missing morph target would no longer fall back to its constant
    // zero.
    for (GLuint location : enabled) glDisableVertexAttribArray(location);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(GLuint(previousArray));
}
