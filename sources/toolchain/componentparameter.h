#pragma once
// Typed values that tool components read from their element of the tool list:
// <parameter name="..." type="int|float|string|vec2|vec3|vec4|quat|mat3|mat4" value="..."/>.
// Numbers are split at white space; a vector, quaternion or matrix text with too few numbers
// keeps the kind's initial value (zero vectors, identity rotations and matrices).
#include <map>
#include <memory>
#include <string>
#include <variant>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace pugi {
class xml_node;
}

struct ComponentParameter {
    using Value = std::variant<std::monostate, int32_t, float, std::string, glm::vec2, glm::vec3, glm::vec4, glm::quat,
                               glm::mat3, glm::mat4>;
    std::string name;
    std::string type;
    Value value;

    // The value when it is of kind T, else `fallback`.
    template <class T>
    T As(const T& fallback = T()) const {
        const T* held = std::get_if<T>(&value);
        return held ? *held : fallback;
    }
    bool IsEmpty() const { return std::holds_alternative<std::monostate>(value); }
};

using ComponentParameterPtr = std::shared_ptr<const ComponentParameter>;

class ComponentParameterMap {
public:
    // The stored parameter; the shared empty one for a name that is absent or has none.
    const ComponentParameter& Get(const std::string& name) const;
    // True for every name that has an entry, also one of an unknown type.
    bool Has(const std::string& name) const { return m_parameters.count(name) != 0; }
    void Set(const std::string& name, ComponentParameterPtr parameter) { m_parameters[name] = std::move(parameter); }
    size_t Size() const { return m_parameters.size(); }

    static const ComponentParameter& Empty();

private:
    std::map<std::string, ComponentParameterPtr> m_parameters;
};

// Null for an unknown (or missing) type.
ComponentParameterPtr ParseComponentParameter(const pugi::xml_node& element);
// Every child "parameter" of `element`, in file order; a later one of a name replaces an earlier.
ComponentParameterMap ReadComponentParameters(const pugi::xml_node& element);
