#pragma once
// One typed uniform of a material: where its value lives in a value block (a run of
// 4-byte words) and how it is sent to the program. The word counts below are the only
// place the layout is decided; construction, instances, globals and upload all use them.
#include <cstdint>

#include <glm/glm.hpp>

namespace pugi {
class xml_node;
}

namespace KZ {

class Parameter {
public:
    static constexpr uint32_t k_globalFlag = 0x80000000u;

    Parameter() = default;
    Parameter(int32_t location, uint32_t type, int32_t elementCount, uint32_t slot)
        : m_location(location), m_type(type), m_elementCount(elementCount), m_slot(slot & ~k_globalFlag) {}

    // Words a uniform of this GL type takes in a value block (0: not stored, not uploaded).
    static uint32_t WordCount(uint32_t type);

    uint32_t GetType() const { return m_type; }
    int32_t GetLocation() const { return m_location; }
    int32_t GetElementCount() const { return m_elementCount; }
    uint32_t GetSlot() const { return m_slot & ~k_globalFlag; }
    bool IsGlobal() const { return (m_slot & k_globalFlag) != 0; }
    void SetSlot(uint32_t slot, bool global) { m_slot = (slot & ~k_globalFlag) | (global ? k_globalFlag : 0u); }
    uint32_t GetWordCount() const { return WordCount(m_type); }

    // Typed setters write the value's words at `slot` of the block the caller chooses.
    // A call on a parameter of another type is reported and writes nothing.
    bool SetInt(float* block, int32_t value) const;
    bool SetFloat(float* block, float value) const;
    bool SetVec2(float* block, const glm::vec2& value) const;
    bool SetVec3(float* block, const glm::vec3& value) const;
    bool SetVec4(float* block, const glm::vec4& value) const;
    bool SetMat3(float* block, const glm::mat3& value) const;
    bool SetMat4(float* block, const glm::mat4& value) const;

    // Sends the value (global block when flagged, else the instance block) to the bound program.
    void Upload(const float* instanceBlock, const float* globalBlock) const;

    // Parses "value" by the text of "type" into the block at `slot`. A type text that needs
    // more words than this uniform holds is refused, so nothing lands past its words.
    bool Load(const pugi::xml_node& element, float* block) const;

private:
    bool Check(bool condition, const char* text) const;

    int32_t m_location = -1;
    uint32_t m_type = 0;
    int32_t m_elementCount = 0;
    uint32_t m_slot = 0;
};

}  // namespace KZ
