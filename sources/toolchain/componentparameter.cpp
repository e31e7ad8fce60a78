#include "toolchain/componentparameter.h"

#include <pugixml.hpp>

#include "kzframework/kzparameterreader.h"

namespace {

template <class T, class Read>
ComponentParameter::Value Convert(const std::string& text, T initial, Read read) {
    // The reader leaves the value as it was when the text has too few numbers.
    (KZ::ParameterReader(text).*read)(initial);
    return initial;
}

}  // namespace

const ComponentParameter& ComponentParameterMap::Empty() {
    static const ComponentParameter s_empty;
    return s_empty;
}

const ComponentParameter& ComponentParameterMap::Get(const std::string& name) const {
    const auto found = m_parameters.find(name);
    return found == m_parameters.end() || !found->second ? Empty() : *found->second;
}

ComponentParameterPtr ParseComponentParameter(const pugi::xml_node& element) {
    const std::string name = element.attribute("name").value();
    const std::string text = element.attribute("value").value();
    const std::string type = element.attribute("type").value();
    using R = KZ::ParameterReader;
    ComponentParameter::Value value;
    if (type == "int") {
        int32_t v = 0;
        R(text).ToInt(v);
        value = v;
    } else if (type == "float") {
        float v = 0.0f;
        R(text).ToFloat(v);
        value = v;
    } else if (type == "string") {
        value = text;
    } else if (type == "vec2") {
        value = Convert<glm::vec2>(text, glm::vec2(0.0f), static_cast<bool (R::*)(glm::vec2&) const>(&R::ToVec2));
    } else if (type == "vec3") {
        value = Convert<glm::vec3>(text, glm::vec3(0.0f), static_cast<bool (R::*)(glm::vec3&) const>(&R::ToVec3));
    } else if (type == "vec4") {
        value = Convert<glm::vec4>(text, glm::vec4(0.0f), static_cast<bool (R::*)(glm::vec4&) const>(&R::ToVec4));
    } else if (type == "quat") {
        value = Convert<glm::quat>(text, glm::quat(1.0f, 0.0f, 0.0f, 0.0f),
                                   static_cast<bool (R::*)(glm::quat&) const>(&R::ToQuat));
    } else if (type == "mat3") {
        value = Convert<glm::mat3>(text, glm::mat3(1.0f), static_cast<bool (R::*)(glm::mat3&) const>(&R::ToMat3));
    } else if (type == "mat4") {
        value = Convert<glm::mat4>(text, glm::mat4(1.0f), static_cast<bool (R::*)(glm::mat4&) const>(&R::ToMat4));
    } else {
        return nullptr;
    }
    auto parameter = std::make_shared<ComponentParameter>();
    parameter->name = name;
    parameter->type = type;
    parameter->value = std::move(value);
    return parameter;
}

ComponentParameterMap ReadComponentParameters(const pugi::xml_node& element) {
    ComponentParameterMap map;
    for (pugi::xml_node child = element.child("parameter"); child; child = child.next_sibling("parameter"))
        map.Set(child.attribute("name").value(), ParseComponentParameter(child));
    return map;
}
