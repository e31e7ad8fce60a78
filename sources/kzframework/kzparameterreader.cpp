/*
 * Converts the text held by a reader into numbers, vectors, matrices and booleans, and such values
 * back into text. Vectors, quaternions and matrices are read through ToFloats, which splits the
 * text at whitespace, checks the count and only then parses; ToInt and ToFloat parse straight from
 * the start of the text. Floating-point values are written through Fixed and Join. Both directions
 * have to keep the same component order, or a written value reads back rearranged.
 */
#include "kzframework/kzparameterreader.h"

#include <locale.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <locale>
#include <sstream>
#include <vector>

#include "kzframework/kzassert.h"

namespace KZ {
namespace {

// Number texts never depend on the process locale (a "," decimal would corrupt files).
locale_t CLocale() {
    // Made once, on first use, and kept for the life of the process, so the parsers can share it
    // without freeing it.
    static const locale_t s_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return s_locale;
}

double ParseDouble(const std::string& text) { return strtod_l(text.c_str(), nullptr, CLocale()); }

// Parses wide and then clamps, so "3000000000" gives 2147483647 instead of wrapping to a negative
// number.
int32_t ParseInt(const std::string& text) {
    const long long value = strtoll_l(text.c_str(), nullptr, 10, CLocale());
    return static_cast<int32_t>(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, value)));
}

std::vector<std::string> Tokens(const std::string& text) {
    std::istringstream stream(text);
    // A new stream takes the global C++ locale, which could classify whitespace differently.
    stream.imbue(std::locale::classic());
    std::vector<std::string> tokens;
    std::string token;
    while (stream >> token) tokens.push_back(token);
    return tokens;
}

// Six decimals without an exponent: 0.1f gives "0.100000", and 0.0000001f gives "0.000000". The
// largest float has 39 digits before the point, so the buffer has ample room.
std::string Fixed(float value) {
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), static_cast<double>(value),
                                      std::chars_format::fixed, 6);
    return std::string(buffer, result.ptr);
}

std::string Join(const float* values, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i) text += ' ';
        text += Fixed(values[i]);
    }
    return text;
}

}  // namespace

bool ParameterReader::ToInt(int32_t& value) const {
    value = ParseInt(m_string);
    return true;
}

bool ParameterReader::ToFloat(float& value) const {
    value = static_cast<float>(ParseDouble(m_string));
    return true;
}

// The count is checked before the first write, which is what lets callers leave their output
// untouched on failure. A token that isn't a number still counts and reads as 0: "1 x 3" gives 1,
// 0, 3.
bool ParameterReader::ToFloats(float* values, int count) const {
    const auto tokens = Tokens(m_string);
    if (static_cast<int>(tokens.size()) < count) {
        QVWARN("The value \"%s\" has %d numbers; %d are needed.", m_string.c_str(), static_cast<int>(tokens.size()),
               count);
        return false;
    }
    for (int i = 0; i < count; ++i) values[i] = static_cast<float>(ParseDouble(tokens[i]));
    return true;
}

bool ParameterReader::ToVec2(glm::vec2& value) const {
    float v[2];
    if (!ToFloats(v, 2)) return false;
    value = glm::vec2(v[0], v[1]);
    return true;
}

bool ParameterReader::ToVec3(glm::vec3& value) const {
    float v[3];
    if (!ToFloats(v, 3)) return false;
    value = glm::vec3(v[0], v[1], v[2]);
    return true;
}

bool ParameterReader::ToVec4(glm::vec4& value) const {
    float v[4];
    if (!ToFloats(v, 4)) return false;
    value = glm::vec4(v[0], v[1], v[2], v[3]);
    return true;
}

// The number of tokens picks the reader: "2 5" gives (2, 5, 0, 0) and returns 2, while five tokens
// match no case and leave all zeros.
int ParameterReader::ToComponents(glm::vec4& values) const {
    values = glm::vec4(0.0f);
    const int count = GetComponentCount();
    bool read = false;
    switch (count) {
        case 1: read = ToFloat(values.x); break;
        case 2: { glm::vec2 v; read = ToVec2(v); values = glm::vec4(v, 0.0f, 0.0f); break; }
        case 3: { glm::vec3 v; read = ToVec3(v); values = glm::vec4(v, 0.0f); break; }
        case 4: read = ToVec4(values); break;
        default: break;
    }
    return read ? count : 0;
}

bool ParameterReader::ToQuat(glm::quat& value) const {
    float v[4];
    if (!ToFloats(v, 4)) return false;
    value = glm::quat(v[0], v[1], v[2], v[3]);  // w, x, y, z
    return true;
}

bool ParameterReader::ToMat3(float* values) const { return ToFloats(values, 9); }

bool ParameterReader::ToMat3(glm::mat3& value) const {
    float v[9];
    if (!ToFloats(v, 9)) return false;
    // Column by column: the token at index 5 goes to column 1, row 2, as 1 * 3 + 2 = 5.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) value[c][r] = v[c * 3 + r];
    return true;
}

bool ParameterReader::ToMat4(float* values) const { return ToFloats(values, 16); }

bool ParameterReader::ToMat4(glm::mat4& value) const {
    float v[16];
    if (!ToFloats(v, 16)) return false;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) value[c][r] = v[c * 4 + r];
    return true;
}

// The whole text is compared, case included, so "true" or "True " is rejected.
bool ParameterReader::ToBool(bool& value) const {
    const bool accepted = m_string == "True" || m_string == "False" || m_string == "0" || m_string == "1";
    QVASSERT(accepted, "Wrong string value for Bool variable. Got %s, expected \"True\" or \"False\"",
             m_string.c_str());
    value = m_string == "True" || m_string == "1";
    return accepted;
}

bool ParameterReader::ToString(std::string& value) const {
    value = m_string;
    return true;
}

int ParameterReader::GetComponentCount() const { return static_cast<int>(Tokens(m_string).size()); }

std::string ParameterReader::FromValue(int32_t value) { return std::to_string(value); }

std::string ParameterReader::FromValue(float value) { return Fixed(value); }

std::string ParameterReader::FromValue(const glm::vec2& value) { return Join(&value[0], 2); }

std::string ParameterReader::FromValue(const glm::vec3& value) { return Join(&value[0], 3); }

std::string ParameterReader::FromValue(const glm::vec4& value) { return Join(&value[0], 4); }

std::string ParameterReader::FromValue(const glm::quat& value) {
    // Picked by name because glm's default memory order starts with x, while ToQuat expects w
    // first.
    const float v[4] = {value.w, value.x, value.y, value.z};
    return Join(v, 4);
}

// The nine floats lie in memory column after column, the order ToMat3 reads.
std::string ParameterReader::FromValue(const glm::mat3& value) { return Join(&value[0][0], 9); }

std::string ParameterReader::FromValue(const glm::mat4& value) { return Join(&value[0][0], 16); }

std::string ParameterReader::FromValue(bool value) { return value ? "True" : "False"; }

}  // namespace KZ
