/*
 * Turns stage texts into a GL program, then copies what the linked program reports into lookup
 * tables. A load parses the defines, compiles the stages, attaches them, links, and only then asks
 * for locations; each step needs the state left by the one before. Compile and link failures do
 * not stop this sequence but leave m_linked false, which keeps the uniform list empty. All shaders
 * share s_currentProgram, which lets Use skip a redundant glUseProgram and has to be forgotten
 * when its program goes away.
 */
#include "rendering/kzshader/kzshader.h"

#include <epoxy/gl.h>

#include <iterator>
#include <utility>

#include "kzframework/kzassert.h"
#include "rendering/kztexture/kzglhandle.h"

namespace KZ {

// -1 means the current program is unknown, so the next Use calls GL; 0 means it is known that no
// program is current.
int32_t Shader::s_currentProgram = -1;

struct Shader::Objects {
    GLProgram program;
    std::vector<GLShader> stages;
};

namespace {

// Indexed by Shader::Slot, so both lists must keep the same order: U_P is 11 and so is "u_P". The
// first k_attributeSlotCount names are looked up as attributes, the rest as uniforms. A slot added
// to the enum without a name here still compiles but leaves a null pointer at the end.
constexpr const char* k_slotNames[Shader::k_slotCount] = {
    "a_pos", "a_normal", "a_color", "a_tangent", "a_binormal", "a_alpha", "a_uv", "a_uv2", "a_weight",
    "u_W", "u_WV", "u_P", "u_WVP", "u_VP", "u_IWVP", "u_eyePosition", "u_time", "u_color", "u_rimlight",
    "u_local2dTransform", "u_textureTransform", "u_texture", "u_texture2", "u_lightmap", "u_cubemap",
    "u_focus", "u_uv0", "u_uvt", "u_rand",
};

// The whole text of a stage file, or false when the handle holds no readable file.
bool ReadStageFile(const FileHandle& file, const char* stage, const char* name, std::string& text) {
    if (!file.Valid()) {
        Print(LogError, "Shader '%s': %s stage file '%s' can not be opened", name, stage,
              file.GetPath().string().c_str());
        return false;
    }
    const uint64_t size = file.GetSize();
    // The limit is 64 MiB (67108864 bytes), that size itself included. It is tested before the
    // buffer is allocated.
    if (size > (64u << 20)) {
        Print(LogError, "Shader '%s': %s stage file '%s' is too large (%llu bytes)", name, stage,
              file.GetPath().string().c_str(), static_cast<unsigned long long>(size));
        return false;
    }
    text.assign(static_cast<size_t>(size), '\0');
    // The handle may have been read before, so the position is set back to the start.
    file.Seek(0);
    if (!file.Read(text.data(), size)) {
        Print(LogError, "Shader '%s': %s stage file '%s' can not be read", name, stage,
              file.GetPath().string().c_str());
        return false;
    }
    return true;
}

}  // namespace

const char* Shader::GetSlotName(int slot) {
    return slot >= 0 && slot < k_slotCount ? k_slotNames[slot] : "";
}

Shader::Shader() = default;

Shader::~Shader() { Reset(); }

// m_defines is replaced even on failure, when it ends up empty. A null list counts as an empty
// one, which cannot be refused, so the log line below does not print a null pointer.
bool Shader::ParseDefines(const char* defines) {
    std::string error;
    if (!ParseDefineList(defines ? defines : "", m_defines, &error)) {
        Print(LogError, "Shader '%s': define list \"%s\" refused: %s", m_name.c_str(), defines, error.c_str());
        return false;
    }
    return true;
}

int Shader::Load(const char* defines, const char* name, FileHandle vertexFile, FileHandle fragmentFile,
                 FileHandle geometryFile) {
    m_name = name ? name : "";
    std::string vertexText, fragmentText, geometryText;
    // Stops at the first stage that fails, so only that one is logged. Nothing has been created in
    // GL yet.
    if (!ReadStageFile(vertexFile, "vertex", m_name.c_str(), vertexText) ||
        !ReadStageFile(fragmentFile, "fragment", m_name.c_str(), fragmentText))
        return -1;
    // A geometry handle without a valid file means that there is no geometry stage.
    if (geometryFile.Valid() && !ReadStageFile(geometryFile, "geometry", m_name.c_str(), geometryText)) return -1;
    return LoadSources(defines, name, vertexText, fragmentText, geometryText);
}

int Shader::LoadCompute(const char* defines, const char* name, FileHandle computeFile) {
    m_name = name ? name : "";
    std::string computeText;
    if (!ReadStageFile(computeFile, "compute", m_name.c_str(), computeText)) return -1;
    return LoadComputeSource(defines, name, computeText);
}

int Shader::LoadSources(const char* defines, const char* name, const std::string& vertexText,
                        const std::string& fragmentText, const std::string& geometryText) {
    m_name = name ? name : "";
    if (!ParseDefines(defines)) return -1;
    Build(vertexText, fragmentText, geometryText);
    return 0;
}

void Shader::Build(const std::string& vertexText, const std::string& fragmentText, const std::string& geometryText) {
    m_uniforms.reserve(20);
    // CompileStage only ever lowers this flag, so it has to be raised before the first stage.
    m_stagesCompiled = true;
    auto objects = std::make_unique<Objects>();
    // A stage that failed is left out (attaching 0 is a GL error); Link marks the program unusable.
    CompileStage(*objects, GL_VERTEX_SHADER, vertexText);
    if (!geometryText.empty()) CompileStage(*objects, GL_GEOMETRY_SHADER, geometryText);
    CompileStage(*objects, GL_FRAGMENT_SHADER, fragmentText);
    MakeProgram(std::move(objects));
    Link();
    ReadAttributeLocations();
    ReadUniforms();
}

// Same order as Build, but without the attribute step, since a compute program has no vertex
// inputs.
int Shader::LoadComputeSource(const char* defines, const char* name, const std::string& computeText) {
    m_name = name ? name : "";
    if (!ParseDefines(defines)) return -1;
    m_uniforms.reserve(20);
    m_stagesCompiled = true;
    auto objects = std::make_unique<Objects>();
    CompileStage(*objects, GL_COMPUTE_SHADER, computeText);
    MakeProgram(std::move(objects));
    Link();
    ReadUniforms();
    return 0;
}

void Shader::MakeProgram(std::unique_ptr<Objects> objects) {
    objects->program = CreateGLProgram();
    // A plain copy of the name for GL calls; ownership stays with the handle in m_objects.
    m_program = objects->program.Get();
    for (const GLShader& stage : objects->stages) glAttachShader(m_program, stage.Get());
    m_objects = std::move(objects);
}

// The handle is local until the last step, so a stage that fails is never added to `objects` and
// is not attached later.
bool Shader::CompileStage(Objects& objects, unsigned stageType, const std::string& text) {
    GLShader handle = CreateGLShader(stageType);
    const GLuint stage = handle.Get();
    if (stage == 0) {
        m_stagesCompiled = false;
        return false;
    }
    const std::string source = AssembleStageSource(text, m_defines);
    const char* sources[] = {source.c_str()};
    // With null lengths GL reads up to the terminating zero. It copies the text, so `source` need
    // not outlive this call.
    glShaderSource(stage, 1, sources, nullptr);
    glCompileShader(stage);
    GLint status = GL_FALSE, logLength = 0;
    glGetShaderiv(stage, GL_COMPILE_STATUS, &status);
    glGetShaderiv(stage, GL_INFO_LOG_LENGTH, &logLength);
    // Compile output goes to the log, where the link errors go too.
    if (status != GL_TRUE) PrintFunc("\n  <----------------- ERROR ! ----------------->\n");
    // The reported length counts the terminating zero, so 1 also means an empty log. Drivers may
    // fill the log on success too; it is then printed as a warning.
    if (logLength > 1) {
        if (status == GL_TRUE) PrintFunc("\n  <--- Warning ! --->\n");
        PrintFunc("Shader '%s':\n", m_name.c_str());
        // Line by line: a sink may bound the length of one call.
        const std::string listing = MakeListing(source, static_cast<int>(m_defines.size()));
        // MakeListing ends every line with a line break, so find always succeeds here and the loop
        // needs no case for an unfinished last line.
        for (size_t start = 0; start < listing.size();) {
            const size_t end = listing.find('\n', start);
            PrintFunc("%.*s\n", static_cast<int>(end - start), listing.c_str() + start);
            start = end + 1;
        }
        std::string log(static_cast<size_t>(logLength), '\0');
        GLsizei written = 0;
        glGetShaderInfoLog(stage, logLength, &written, log.data());
        // `written` leaves out the terminating zero, so this cuts the string to the real text.
        log.resize(static_cast<size_t>(written));
        PrintFunc("Compilation log:\n%s\n", log.c_str());
    }
    if (status != GL_TRUE) {
        PrintFunc("\n  <------------------------------------------->\n");
        m_stagesCompiled = false;
        return false;
    }
    objects.stages.push_back(std::move(handle));
    return true;
}

void Shader::Link() {
    const GLuint program = m_program;
    glLinkProgram(program);
    GLint status = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    // GL can link the remaining stages although one failed to compile, so its own status is not
    // enough.
    m_linked = status == GL_TRUE && m_stagesCompiled;
    if (status == GL_TRUE && !m_stagesCompiled) {
        // The stages that did compile may link on their own; the program is still not the one asked for.
        QVWARN("Program '%s' is not usable: a stage did not compile", m_name.c_str());
    }
    if (status != GL_TRUE) {
        GLint logLength = 0;
        glGetProgramiv(program, GL_INFO_LOG_LENGTH, &logLength);
        if (logLength > 1) {
            std::string log(static_cast<size_t>(logLength), '\0');
            GLsizei written = 0;
            glGetProgramInfoLog(program, logLength, &written, log.data());
            log.resize(static_cast<size_t>(written));
            QVWARN("Error linking program:\n%s", log.c_str());
        } else {
            QVWARN("Error linking program '%s'", m_name.c_str());
        }
    }
}

void Shader::ReadAttributeLocations() {
    if (!m_linked) return;  // a program that did not link has no attributes to ask for
    // A name the program lacks gives -1, the same value as an unset slot.
    for (int slot = 0; slot < k_attributeSlotCount; ++slot)
        m_slots[static_cast<size_t>(slot)].location = glGetAttribLocation(m_program, k_slotNames[slot]);
}

void Shader::ReadUniforms() {
    GLint count = 0;
    // Without a usable program the count stays 0, so the list ends up empty and the uniform slots
    // below are set to absent.
    if (m_linked) glGetProgramiv(m_program, GL_ACTIVE_UNIFORMS, &count);
    m_uniforms.clear();
    char buffer[100];
    for (GLint i = 0; i < count; ++i) {
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(m_program, static_cast<GLuint>(i), 99, &length, &size, &type, buffer);
        // GL was told 99 bytes, so at most 98 characters and a zero arrive; the clamp keeps the
        // index inside the buffer whatever length comes back.
        buffer[length < 0 ? 0 : (length > 99 ? 99 : length)] = '\0';
        Uniform record;
        // Members of a uniform block are active too but have no location, so their records carry
        // -1.
        record.location = glGetUniformLocation(m_program, buffer);
        record.type = type;
        record.size = size;
        m_uniforms.push_back(record);
        // The map stores an index and not a pointer, so it stays right when the vector grows or
        // the Shader is copied.
        m_uniformMap[buffer] = m_uniforms.size() - 1;
    }
    for (int slot = k_attributeSlotCount; slot < k_slotCount; ++slot) {
        Uniform& record = m_slots[static_cast<size_t>(slot)];
        record = GetUniform(k_slotNames[slot]);
        // A slot declared as an array (u_color[1] of the lit materials) is listed as "name[0]".
        if (record.location == -1) record = GetUniform(std::string(k_slotNames[slot]) + "[0]");
    }
}

// Absent names give a default record with location -1. The range test covers a map entry that has
// outlived the list it points into.
Shader::Uniform Shader::GetUniform(const std::string& name) const {
    const auto found = m_uniformMap.find(name);
    if (found == m_uniformMap.end() || found->second >= m_uniforms.size()) return Uniform{};
    return m_uniforms[found->second];
}

void Shader::FirstUniform() { m_cursor = 0; }

// Walks from the start of the map to the cursor on each call, so a full pass takes quadratic time.
// The returned pointer refers to m_uniforms and holds only until the next build or Reset. At the
// end `name` is left unchanged.
const Shader::Uniform* Shader::NextUniform(std::string& name) {
    if (m_cursor >= m_uniformMap.size()) return nullptr;
    const auto entry = std::next(m_uniformMap.begin(), static_cast<std::ptrdiff_t>(m_cursor++));
    name = entry->first;
    return entry->second < m_uniforms.size() ? &m_uniforms[entry->second] : nullptr;
}

void Shader::Use() {
    // Handled first because k_noProgram cast to int32_t is -1, the "unknown" value; the comparison
    // further down could then take it for the current program and skip the GL call.
    if (m_program == k_noProgram) {
        if (s_currentProgram != 0) {
            glUseProgram(0);
            s_currentProgram = 0;
        }
        return;
    }
    if (static_cast<int32_t>(m_program) != s_currentProgram) {
        glUseProgram(m_program);
        s_currentProgram = static_cast<int32_t>(m_program);
    }
}

// The current-program test must come first, as it needs m_program before that is cleared. With
// copies the program may live on, and the cost is then one extra glUseProgram. m_name is kept.
void Shader::Reset() {
    // A later program may get the same name: it must not pass for the current one.
    if (m_program != k_noProgram && s_currentProgram == static_cast<int32_t>(m_program)) s_currentProgram = -1;
    m_slots = {};
    m_program = k_noProgram;
    m_objects.reset();
    m_uniforms.clear();
    m_uniformMap.clear();
    m_cursor = 0;
    m_defines.clear();
    m_linked = false;
    m_stagesCompiled = true;
}

}  // namespace KZ
