/*
 * Moves uniform values between typed C++ or XML form, a block of 4-byte words, and OpenGL. The
 * setters and Load write at the parameter's slot in a block the caller passes in; Upload reads the
 * same words back and picks the GL call by type. Integers travel through the float block as raw
 * bits, so writer and reader must agree on the type.
 */
#include "rendering/kzmaterials/kzparameter.h"

#include <epoxy/gl.h>

#include <cstring>
#include <string>

#include <glm/gtc/type_ptr.hpp>
#include <pugixml.hpp>

#include "kzframework/kzassert.h"
#include "kzframework/kzparameterreader.h"
#include "rendering/kzshader/kzshader.h"

namespace KZ {

// Counts one element, tightly packed: a mat3 takes 9 words with no padding per column, which is
// the form glUniformMatrix3fv reads.
uint32_t Parameter::WordCount(uint32_t type) {
    switch (type) {
        case Shader::KZ_INT:
        case Shader::KZ_FLOAT:
        case Shader::KZ_SAMPLER_2D:
        case Shader::KZ_SAMPLER_3D:
            return 1;
        case Shader::KZ_FLOAT_VEC2:
        case GL_INT_VEC2:
            return 2;
        case Shader::KZ_FLOAT_VEC3:
        case GL_INT_VEC3:
            return 3;
        case Shader::KZ_FLOAT_VEC4:
        case GL_INT_VEC4:
            return 4;
        case Shader::KZ_FLOAT_MAT3:
            return 9;
        case Shader::KZ_FLOAT_MAT4:
            return 16;
        default:
            // A type not listed takes no room, so Upload skips it and Load refuses any value for
            // it.
            return 0;
    }
}

// A wrong-typed setter is a caller's mistake; it is reported and the block left alone,
// rather than taking the process down.
bool Parameter::Check(bool condition, const char* text) const {
    if (!condition)
        Print(LogError, "kzframework/kzmaterials/kzparameter: assertion failed: %s", text);
    return condition;
}

bool Parameter::SetInt(float* block, int32_t value) const {
    if (!Check(GetType() == Shader::KZ_INT || GetType() == Shader::KZ_SAMPLER_2D || GetType() == Shader::KZ_SAMPLER_3D,
               "GetType() == Shader::KZ_INT || GetType() == Shader::KZ_SAMPLER_2D || GetType() == Shader::KZ_SAMPLER_3D"))
        return false;
    // The bits are copied, not converted. Assigning 1 to the float word would store 1.0f, which
    // Upload would read back as the integer 1065353216.
    std::memcpy(block + GetSlot(), &value, sizeof(value));
    return true;
}

bool Parameter::SetFloat(float* block, float value) const {
    if (!Check(GetType() == Shader::KZ_FLOAT, "GetType() == Shader::KZ_FLOAT"))
        return false;
    block[GetSlot()] = value;
    return true;
}

bool Parameter::SetVec2(float* block, const glm::vec2& value) const {
    if (!Check(GetType() == Shader::KZ_FLOAT_VEC2, "GetType() == Shader::KZ_FLOAT_VEC2"))
        return false;
    // glm keeps vector components next to each other, so the value can be copied as a plain run of
    // floats.
    std::memcpy(block + GetSlot(), glm::value_ptr(value), sizeof(float) * 2);
    return true;
}

bool Parameter::SetVec3(float* block, const glm::vec3& value) const {
    if (!Check(GetType() == Shader::KZ_FLOAT_VEC3, "GetType() == Shader::KZ_FLOAT_VEC3"))
        return false;
    std::memcpy(block + GetSlot(), glm::value_ptr(value), sizeof(float) * 3);
    return true;
}

bool Parameter::SetVec4(float* block, const glm::vec4& value) const {
    if (!Check(GetType() == Shader::KZ_FLOAT_VEC4, "GetType() == Shader::KZ_FLOAT_VEC4"))
        return false;
    std::memcpy(block + GetSlot(), glm::value_ptr(value), sizeof(float) * 4);
    return true;
}

bool Parameter::SetMat3(float* block, const glm::mat3& value) const {
    if (!Check(GetType() == Shader::KZ_FLOAT_MAT3, "GetType() == Shader::KZ_FLOAT_MAT3"))
        return false;
    // glm stores matrices column by column, the order OpenGL expects, which is why Upload passes
    // GL_FALSE for transpose.
    std::memcpy(block + GetSlot(), glm::value_ptr(value), sizeof(float) * 9);
    return true;
}

bool Parameter::SetMat4(float* block, const glm::mat4& value) const {
    if (!Check(GetType() == Shader::KZ_FLOAT_MAT4, "GetType() == Shader::KZ_FLOAT_MAT4"))
        return false;
    std::memcpy(block + GetSlot(), glm::value_ptr(value), sizeof(float) * 16);
    return true;
}

void Parameter::Upload(const float* instanceBlock, const float* globalBlock) const {
    // A parameter without words shares its slot number with the next one, or points just past the
    // end of the block, so nothing may be read for it.
    if (GetWordCount() == 0)
        return;
    // The slot is an offset into whichever block the flag selects; the same number means different
    // words in the two blocks.
    const float* value = (IsGlobal() ? globalBlock : instanceBlock) + GetSlot();
    switch (m_type) {
        case Shader::KZ_INT:
        case Shader::KZ_SAMPLER_2D:
        case Shader::KZ_SAMPLER_3D: {
            // For a sampler this integer is the texture unit to read from, so it has to match the
            // texture's position in the instance's list.
            int32_t v = 0;
            std::memcpy(&v, value, sizeof(v));
            glUniform1iv(m_location, 1, &v);
            break;
        }
        case Shader::KZ_FLOAT: glUniform1fv(m_location, 1, value); break;
        case Shader::KZ_FLOAT_VEC2: glUniform2fv(m_location, 1, value); break;
        case Shader::KZ_FLOAT_VEC3: glUniform3fv(m_location, 1, value); break;
        case Shader::KZ_FLOAT_VEC4: glUniform4fv(m_location, 1, value); break;
        case Shader::KZ_FLOAT_MAT3: glUniformMatrix3fv(m_location, 1, GL_FALSE, value); break;
        case Shader::KZ_FLOAT_MAT4: glUniformMatrix4fv(m_location, 1, GL_FALSE, value); break;
        default: break;  // integer vectors are stored but not sent
    }
}

// The type text decides how the value is parsed, while the uniform's own type only limits how many
// words may be written. An unknown type text returns false and leaves the block alone.
bool Parameter::Load(const pugi::xml_node& element, float* block) const {
    const std::string type = element.attribute("type").value();
    const ParameterReader reader(element.attribute("value").value());
    uint32_t words = 0;
    if (type == "int" || type == "sampler2D" || type == "sampler3D" || type == "samplerCube" || type == "float")
        words = 1;
    else if (type == "vec2")
        words = 2;
    else if (type == "vec3")
        words = 3;
    else if (type == "vec4")
        words = 4;
    else if (type == "mat3")
        words = 9;
    else if (type == "mat4")
        words = 16;
    else
        return false;
    // A "vec4" text on a vec3 uniform needs 4 words where 3 exist and is refused. A "vec2" text on
    // a vec4 uniform passes and writes only the first two words.
    if (words > GetWordCount()) {
        Print(LogError, "Material parameter '%s' of type '%s' does not fit its uniform (%u words)",
              element.attribute("name").value(), type.c_str(), GetWordCount());
        return false;
    }
    float* out = block + GetSlot();
    if (type == "float") {
        float v = 0.0f;
        reader.ToFloat(v);
        out[0] = v;
        return true;
    }
    // Floats have already returned, so what is left with one word is an integer or a sampler unit,
    // stored as raw bits like in SetInt.
    if (words == 1) {
        int32_t v = 0;
        reader.ToInt(v);
        std::memcpy(out, &v, sizeof(v));
        return true;
    }
    // Matrices are parsed straight into the block, without the temporary used for vectors below.
    if (words == 9)
        return reader.ToMat3(out);
    if (words == 16)
        return reader.ToMat4(out);
    // Vectors of each size are widened to a vec4 so that one copy at the end serves all three;
    // only the first `words` components are taken from it.
    glm::vec4 v(0.0f);
    bool ok = false;
    if (words == 2) {
        glm::vec2 v2(0.0f);
        ok = reader.ToVec2(v2);
        v = glm::vec4(v2, 0.0f, 0.0f);
    } else if (words == 3) {
        glm::vec3 v3(0.0f);
        ok = reader.ToVec3(v3);
        v = glm::vec4(v3, 0.0f);
    } else {
        ok = reader.ToVec4(v);
    }
    // On a failed parse the block keeps its previous vector.
    if (ok)
        std::memcpy(out, glm::value_ptr(v), sizeof(float) * words);
    return ok;
}

}  // namespace KZ
