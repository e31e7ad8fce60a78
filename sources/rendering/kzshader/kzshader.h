#pragma once
// One linked OpenGL program with its table of standard attribute and uniform slots and
// the list of its active uniforms. The header carries no GL types.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "rendering/kzshader/kzshadersource.h"

namespace KZ {

class Shader {
public:
    // Type codes as glGetActiveUniform reports them; other codes are kept unchanged.
    enum KZ_TYPE : uint32_t {
        KZ_INT = 5124,
        KZ_FLOAT = 5126,
        KZ_FLOAT_VEC2 = 35664,
        KZ_FLOAT_VEC3 = 35665,
        KZ_FLOAT_VEC4 = 35666,
        KZ_FLOAT_MAT3 = 35675,
        KZ_FLOAT_MAT4 = 35676,
        KZ_SAMPLER_2D = 35678,
        KZ_SAMPLER_3D = 35679,
    };

    struct Uniform {
        int32_t location = -1;  // -1: the program has no such variable; test it first
        uint32_t type = 0;
        int32_t size = 0;  // array length, 1 for a plain variable, 0 when absent
    };

    // The standard slots; the first nine are vertex attributes (only their location is read).
    enum Slot : int {
        A_POS, A_NORMAL, A_COLOR, A_TANGENT, A_BINORMAL, A_ALPHA, A_UV, A_UV2, A_WEIGHT,
        U_W, U_WV, U_P, U_WVP, U_VP, U_IWVP, U_EYE_POSITION, U_TIME, U_COLOR, U_RIMLIGHT,
        U_LOCAL_2D_TRANSFORM, U_TEXTURE_TRANSFORM, U_TEXTURE, U_TEXTURE2, U_LIGHTMAP, U_CUBEMAP,
        U_FOCUS, U_UV0, U_UVT, U_RAND,
        k_slotCount
    };
    static constexpr int k_attributeSlotCount = 9;
    static constexpr uint32_t k_noProgram = 0xFFFFFFFFu;

    // The program last made current through Use; the frame drawing resets it to -1.
    static int32_t s_currentProgram;

    static const char* GetSlotName(int slot);

    Shader();
    // A copy names the same program; the last of them deletes it.
    ~Shader();
    Shader(const Shader&) = default;
    Shader& operator=(const Shader&) = default;

    // Builds from stage files. A stage file that is missing or unreadable, or a malformed
    // define list, refuses the whole load with a log line: no program is made (-1 is
    // returned and GetProgramID stays k_noProgram). Otherwise returns 0; compile and link
    // failures leave a program without uniforms and are reported in the log.
    int Load(const char* defines, const char* name, FileHandle vertexFile, FileHandle fragmentFile,
             FileHandle geometryFile);
    int LoadCompute(const char* defines, const char* name, FileHandle computeFile);
    // The same from texts; an empty geometry text means no geometry stage.
    int LoadSources(const char* defines, const char* name, const std::string& vertexText,
                    const std::string& fragmentText, const std::string& geometryText);
    int LoadComputeSource(const char* defines, const char* name, const std::string& computeText);

    Uniform GetUniform(const std::string& name) const;
    int GetUniformCount() const { return static_cast<int>(m_uniformMap.size()); }
    // Byte-wise name order: FirstUniform, then NextUniform until it returns null.
    void FirstUniform();
    const Uniform* NextUniform(std::string& name);

    const Uniform& GetSlot(int slot) const { return m_slots[static_cast<size_t>(slot)]; }
    uint32_t GetProgramID() const { return m_program; }
    const std::string& GetName() const { return m_name; }
    // True when every stage compiled and the program linked.
    bool IsLinked() const { return m_linked; }

    // Makes the program current unless it already is. A shader without a program makes
    // no program current, so nothing draws with the previous one.
    void Use();

    // Deletes the program and forgets its uniforms; used before building the same object again.
    void Reset();

private:
    void Build(const std::string& vertexText, const std::string& fragmentText, const std::string& geometryText);
    struct Objects;
    // The new stage added to `objects`; false when it did not compile.
    bool CompileStage(Objects& objects, unsigned stageType, const std::string& text);
    // Attaches the compiled stages to a new program and takes ownership of them all.
    void MakeProgram(std::unique_ptr<Objects> objects);
    void Link();
    void ReadAttributeLocations();
    void ReadUniforms();
    bool ParseDefines(const char* defines);

    std::array<Uniform, k_slotCount> m_slots;
    uint32_t m_program = k_noProgram;
    // Owns m_program and its stages; shared by copies.
    std::shared_ptr<const Objects> m_objects;
    std::vector<Uniform> m_uniforms;
    std::map<std::string, size_t> m_uniformMap;
    // Names already handed out since FirstUniform; an index survives copying the map.
    size_t m_cursor = 0;
    // Build state, not part of the program's description.
    std::string m_name;
    std::vector<ShaderDefine> m_defines;
    bool m_linked = false;
    bool m_stagesCompiled = true;
};

}  // namespace KZ
