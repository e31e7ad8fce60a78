#pragma once
// One store of typed, named settings, keyed by the XXH32 hash of the name, with its XML
// file form (root "config", one element per variable named by its type word).
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "kzframework/kzfilesystem/kzfilehandle.h"

namespace pugi {
class xml_node;
}

class VariableConfigurations {
public:
    // Missing names leave `value` alone and return false.
    template <typename T>
    bool Get(const char* name, T& value) const;
    // Inserts or overwrites, and records the name so that a save writes it.
    template <typename T>
    void Set(const char* name, const T& value);

    // False, with a log line, when the file is missing, not well-formed XML or has no
    // "config" root; the store is then unchanged.
    bool LoadFromFile(const KZ::FileHandle& file);
    // Loads only the first element whose "name" is `name`; false when there is none.
    bool LoadOneFromFile(const KZ::FileHandle& file, const char* name);
    // Parses and stores one variable; false when the element is refused.
    bool ReadElement(const pugi::xml_node& element);
    // The whole store as a document (a snapshot taken under the store's lock).
    std::string SaveToString() const;
    bool SaveToFile(const KZ::FileHandle& file) const;

    static uint32_t Key(const char* name);
    // Grows with every stored value that differs from the one before (a set, a load): a
    // reader that saw the same count has seen every setting as it is.
    uint64_t GetChangeCount() const { return m_changes.load(std::memory_order_relaxed); }

private:
    template <typename T>
    using Map = std::map<uint32_t, T>;
    // In the order in which they are written to a file.
    using Maps = std::tuple<Map<bool>, Map<int32_t>, Map<float>, Map<glm::vec2>, Map<glm::vec3>, Map<glm::vec4>,
                            Map<glm::quat>, Map<glm::mat3>, Map<glm::mat4>, Map<std::string>>;

    bool ParseFile(const KZ::FileHandle& file, class XmlDocument& document) const;

    Maps m_maps;
    std::map<uint32_t, std::string> m_names;
    mutable std::mutex m_mutex;
    std::atomic<uint64_t> m_changes{0};
};
