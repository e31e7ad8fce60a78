/*
 * Turns the parameter children of an XML element into typed values that are looked up by name.
 * ReadComponentParameters walks the children, and ParseComponentParameter picks a reader from a
 * table by the type attribute and lets it convert the value text. Lookups that find nothing share
 * one empty parameter.
 */
#include "toolchain/componentparameter.h"

#include <algorithm>
#include <array>
#include <string_view>

#include <pugixml.hpp>

#include "kzframework/kzparameterreader.h"

namespace {

using Reader = KZ::ParameterReader;
using Value = ComponentParameter::Value;

// The method's bool result is not checked, so an int whose text holds no number reads as 0.
template <class T>
Value Read(const std::string& text, T initial, bool (Reader::*read)(T&) const) {
    // The reader leaves the value as it was when the text has too few numbers.
    (Reader(text).*read)(initial);
    return initial;
}

// Each type a parameter may name, with how its value text reads.
struct TypeReader {
    std::string_view type;
    Value (*read)(const std::string& text);
};

// The quaternion's constructor takes w first, so its default is the identity, as for the matrices.
// A tenth type needs the array size raised too.
const std::array<TypeReader, 9> k_typeReaders = {{
    {"int", [](const std::string& t) { return Read<int32_t>(t, 0, &Reader::ToInt); }},
    {"float", [](const std::string& t) { return Read<float>(t, 0.0f, &Reader::ToFloat); }},
    {"string", [](const std::string& t) { return Value(t); }},
    {"vec2", [](const std::string& t) { return Read<glm::vec2>(t, glm::vec2(0.0f), &Reader::ToVec2); }},
    {"vec3", [](const std::string& t) { return Read<glm::vec3>(t, glm::vec3(0.0f), &Reader::ToVec3); }},
    {"vec4", [](const std::string& t) { return Read<glm::vec4>(t, glm::vec4(0.0f), &Reader::ToVec4); }},
    {"quat", [](const std::string& t) { return Read<glm::quat>(t, glm::quat(1.0f, 0.0f, 0.0f, 0.0f), &Reader::ToQuat); }},
    {"mat3", [](const std::string& t) { return Read<glm::mat3>(t, glm::mat3(1.0f), &Reader::ToMat3); }},
    {"mat4", [](const std::string& t) { return Read<glm::mat4>(t, glm::mat4(1.0f), &Reader::ToMat4); }},
}};

}  // namespace

const ComponentParameter& ComponentParameterMap::Empty() {
    // Static, so the reference handed out for a missing name stays valid after the call.
    static const ComponentParameter s_empty;
    return s_empty;
}

const ComponentParameter& ComponentParameterMap::Get(const std::string& name) const {
    const auto found = m_parameters.find(name);
    // A null entry reads the same as a missing name, which spares callers a null check.
    return found == m_parameters.end() || !found->second ? Empty() : *found->second;
}

ComponentParameterPtr ParseComponentParameter(const pugi::xml_node& element) {
    const std::string type = element.attribute("type").value();
    const auto reader = std::find_if(k_typeReaders.begin(), k_typeReaders.end(),
                                     [&type](const TypeReader& r) { return r.type == type; });
    // A missing type attribute reads as empty text, matches no entry and ends here as well.
    if (reader == k_typeReaders.end()) return nullptr;
    auto parameter = std::make_shared<ComponentParameter>();
    parameter->name = element.attribute("name").value();
    parameter->type = type;
    parameter->value = reader->read(element.attribute("value").value());
    return parameter;
}

ComponentParameterMap ReadComponentParameters(const pugi::xml_node& element) {
    ComponentParameterMap map;
    // Visits direct children only, in document order; parameters nested deeper are not read.
    for (pugi::xml_node child = element.child("parameter"); child; child = child.next_sibling("parameter"))
        map.Set(child.attribute("name").value(), ParseComponentParameter(child));
    return map;
}
