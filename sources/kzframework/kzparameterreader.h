#pragma once
// The text form of parameter values (configuration, materials, tool lists, render
// schemes): whitespace-separated numbers, quaternions w first, matrices column by column,
// booleans "True" / "False". Numbers always use the "C" locale.
#include <cstdint>
#include <string>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace KZ {

class ParameterReader {
public:
    explicit ParameterReader(std::string text) : m_string(std::move(text)) {}

    // Like atoi / atof: the leading number, 0 when there is none.
    bool ToInt(int32_t& value) const;
    bool ToFloat(float& value) const;
    // Vectors, quaternions and matrices need at least their number of components; with
    // fewer they report, leave `value` unchanged and return false. Extra ones are ignored.
    bool ToVec2(glm::vec2& value) const;
    bool ToVec3(glm::vec3& value) const;
    bool ToVec4(glm::vec4& value) const;
    bool ToQuat(glm::quat& value) const;
    bool ToMat3(glm::mat3& value) const;
    bool ToMat3(float* values) const;  // nine floats
    bool ToMat4(glm::mat4& value) const;
    bool ToMat4(float* values) const;  // sixteen floats
    // "True" / "1" and "False" / "0"; any other text asserts, gives false and returns false.
    bool ToBool(bool& value) const;
    bool ToString(std::string& value) const;
    int GetComponentCount() const;
    // One to four numbers into `values`, the rest 0: how many were read; 0 when the text
    // holds none or more than four.
    int ToComponents(glm::vec4& values) const;

    static std::string FromValue(int32_t value);
    static std::string FromValue(float value);
    static std::string FromValue(const glm::vec2& value);
    static std::string FromValue(const glm::vec3& value);
    static std::string FromValue(const glm::vec4& value);
    static std::string FromValue(const glm::quat& value);
    static std::string FromValue(const glm::mat3& value);
    static std::string FromValue(const glm::mat4& value);
    static std::string FromValue(bool value);

private:
    bool ToFloats(float* values, int count) const;

    std::string m_string;
};

}  // namespace KZ
