/*
 * Each setter turns a name into a location through Shader::GetUniform and passes the value to the
 * matching glUniform call. Those calls write to whatever program GL has current, while the
 * location comes from the wrapped shader, so that shader's Use must run first. Locations are
 * looked up on every call and not cached, so a rebuilt shader gives its new ones.
 */
#pragma once
// Uniform setters for the current program that skip the names it lacks: a variant that
// compiled a uniform away is not an error.
#include <epoxy/gl.h>

#include <glm/gtc/type_ptr.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "rendering/kzshader/kzshader.h"

namespace KZ {

class ProgramUniforms {
public:
    explicit ProgramUniforms(const Shader& shader) : m_shader(shader) {}
    // -1 when the program has no such uniform.
    GLint At(const char* name) const { return m_shader.GetUniform(name).location; }
    void Int(const char* name, int v) const {
        if (const GLint at = At(name); at != -1) glUniform1i(at, v);
    }
    void UInt(const char* name, uint32_t v) const {
        if (const GLint at = At(name); at != -1) glUniform1ui(at, v);
    }
    void Float(const char* name, float v) const {
        if (const GLint at = At(name); at != -1) glUniform1f(at, v);
    }
    void Vec2(const char* name, const glm::vec2& v) const {
        if (const GLint at = At(name); at != -1) glUniform2fv(at, 1, glm::value_ptr(v));
    }
    void Vec3(const char* name, const glm::vec3& v) const {
        if (const GLint at = At(name); at != -1) glUniform3fv(at, 1, glm::value_ptr(v));
    }
    void Vec4(const char* name, const glm::vec4& v) const {
        if (const GLint at = At(name); at != -1) glUniform4fv(at, 1, glm::value_ptr(v));
    }
    // GL lists an array under its first element, so the name must be spelled like "lights[0]";
    // plain "lights" is not found and nothing is set. `values` must hold at least `count` vectors.
    void Vec4Array(const char* name, const glm::vec4* values, int count) const {
        if (const GLint at = At(name); at != -1) glUniform4fv(at, count, glm::value_ptr(values[0]));
    }
    void IVec3(const char* name, const glm::ivec3& v) const {
        if (const GLint at = At(name); at != -1) glUniform3iv(at, 1, glm::value_ptr(v));
    }
    void UVec3(const char* name, const glm::uvec3& v) const {
        if (const GLint at = At(name); at != -1) glUniform3uiv(at, 1, glm::value_ptr(v));
    }
    // glm stores matrices by column, as GL expects, hence no transpose.
    void Mat4(const char* name, const glm::mat4& v) const {
        if (const GLint at = At(name); at != -1) glUniformMatrix4fv(at, 1, GL_FALSE, glm::value_ptr(v));
    }

private:
    // Held by reference, so the shader must outlive this object.
    const Shader& m_shader;
};

}  // namespace KZ
