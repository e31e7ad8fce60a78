/*
 * Stores settings in one map per type, keyed by a hash of the name, and converts them to and from
 * XML. A load parses the entire document first, then hands its nodes to ReadElement, which picks
 * the type by the element's word and stores the value through Set. Saving walks the maps and needs
 * m_names, because a hash cannot be turned back into a name. One mutex guards maps and names; it
 * is taken for each element stored, not across a whole load.
 */
#include "configsettings/variableconfigurations.h"

#include <pugixml.hpp>
#include <xxhash.h>

#include <cstring>
#include <sstream>

#include "kzframework/kzassert.h"
#include "kzframework/kzparameterreader.h"

namespace {

constexpr uint32_t k_nameSeed = 0x01234567;

// The word is the XML element name for both loading and saving, so changing one makes elements in
// existing files unknown, and they are skipped without a log line. A type without a word fails to
// compile, as the primary template has no body.
template <typename T>
struct TypeWord;
template <> struct TypeWord<bool> { static constexpr const char* k_word = "bool"; };
template <> struct TypeWord<int32_t> { static constexpr const char* k_word = "int"; };
template <> struct TypeWord<float> { static constexpr const char* k_word = "float"; };
template <> struct TypeWord<glm::vec2> { static constexpr const char* k_word = "vec2"; };
template <> struct TypeWord<glm::vec3> { static constexpr const char* k_word = "vec3"; };
template <> struct TypeWord<glm::vec4> { static constexpr const char* k_word = "vec4"; };
template <> struct TypeWord<glm::quat> { static constexpr const char* k_word = "quat"; };
template <> struct TypeWord<glm::mat3> { static constexpr const char* k_word = "mat3"; };
template <> struct TypeWord<glm::mat4> { static constexpr const char* k_word = "mat4"; };
template <> struct TypeWord<std::string> { static constexpr const char* k_word = "string"; };

bool Convert(const KZ::ParameterReader& reader, bool& value) { return reader.ToBool(value); }
bool Convert(const KZ::ParameterReader& reader, int32_t& value) { return reader.ToInt(value); }
bool Convert(const KZ::ParameterReader& reader, float& value) { return reader.ToFloat(value); }
bool Convert(const KZ::ParameterReader& reader, glm::vec2& value) { return reader.ToVec2(value); }
bool Convert(const KZ::ParameterReader& reader, glm::vec3& value) { return reader.ToVec3(value); }
bool Convert(const KZ::ParameterReader& reader, glm::vec4& value) { return reader.ToVec4(value); }
bool Convert(const KZ::ParameterReader& reader, glm::quat& value) { return reader.ToQuat(value); }
bool Convert(const KZ::ParameterReader& reader, glm::mat3& value) { return reader.ToMat3(value); }
bool Convert(const KZ::ParameterReader& reader, glm::mat4& value) { return reader.ToMat4(value); }
bool Convert(const KZ::ParameterReader& reader, std::string& value) { return reader.ToString(value); }

// Overload resolution prefers this plain function to the template below, so strings are written
// unchanged.
std::string Text(const std::string& value) { return value; }
template <typename T>
std::string Text(const T& value) {
    return KZ::ParameterReader::FromValue(value);
}

// Writes pugixml's output straight to a file handle and remembers a failed write.
class HandleWriter : public pugi::xml_writer {
public:
    explicit HandleWriter(const KZ::FileHandle& file) : m_file(file) {}
    void write(const void* data, size_t size) override {
        if (!m_file.Write(data, size)) m_failed = true;
    }
    bool Failed() const { return m_failed; }

private:
    const KZ::FileHandle& m_file;
    bool m_failed = false;
};

}  // namespace

// A class of its own can be declared in the header without including pugixml there.
class XmlDocument : public pugi::xml_document {};

// Null and the empty string give the same key. Bytes are hashed as they are, so "MSAA" and "msaa"
// are two settings.
uint32_t VariableConfigurations::Key(const char* name) {
    const char* text = name ? name : "";
    return XXH32(text, strlen(text), k_nameSeed);
}

template <typename T>
bool VariableConfigurations::Get(const char* name, T& value) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto& map = std::get<Map<T>>(m_maps);
    auto it = map.find(Key(name));
    if (it == map.end()) return false;
    value = it->second;
    return true;
}

template <typename T>
void VariableConfigurations::Set(const char* name, const T& value) {
    const uint32_t key = Key(name);
    std::lock_guard<std::mutex> lock(m_mutex);
    Map<T>& map = std::get<Map<T>>(m_maps);
    // try_emplace leaves an existing value in place for the comparison. Setting a new name to 1,
    // then 1, then 2 raises the count by 1, 0 and 1; a float NaN never equals itself and counts
    // every time.
    const auto [at, added] = map.try_emplace(key, value);
    if (added || !(at->second == value)) {
        at->second = value;
        m_changes.fetch_add(1, std::memory_order_relaxed);
    }
    // A value only a setter created would otherwise be saved without its name.
    m_names.emplace(key, name ? name : "");
}

#define QV_CONFIG_TYPES(X) \
    X(bool) X(int32_t) X(float) X(glm::vec2) X(glm::vec3) X(glm::vec4) X(glm::quat) X(glm::mat3) X(glm::mat4) X(std::string)
#define QV_INSTANTIATE(T)                                                     \
    template bool VariableConfigurations::Get<T>(const char*, T&) const;     \
    template void VariableConfigurations::Set<T>(const char*, const T&);
// The templates are defined in this file, so other files can link only against these ten types. A
// new type also needs a map in Maps, a TypeWord, a Convert overload and an attempt in ReadElement.
QV_CONFIG_TYPES(QV_INSTANTIATE)
#undef QV_INSTANTIATE

bool VariableConfigurations::ParseFile(const KZ::FileHandle& file, XmlDocument& document) const {
    const std::string path = file.GetPath().string();
    if (!file.Valid()) return false;
    file.Seek(0);
    const std::string content = file.ReadAll();
    // load_buffer copies the text, so the document stays valid after `content` is gone.
    const pugi::xml_parse_result result = document.load_buffer(content.data(), content.size());
    if (!result) {
        QVWARN("Configuration file %s is not well-formed XML (%s at offset %lld); not loaded.", path.c_str(),
               result.description(), static_cast<long long>(result.offset));
        return false;
    }
    if (!document.child("config")) {
        QVWARN("Configuration file %s has no \"config\" root element; not loaded.", path.c_str());
        return false;
    }
    return true;
}

// A refused element is skipped and the result is still true. Of two elements with the same name
// and type the last accepted one wins, and names absent from the file keep their values.
bool VariableConfigurations::LoadFromFile(const KZ::FileHandle& file) {
    XmlDocument document;
    if (!ParseFile(file, document)) return false;
    for (pugi::xml_node node : document.child("config").children()) ReadElement(node);
    return true;
}

bool VariableConfigurations::LoadOneFromFile(const KZ::FileHandle& file, const char* name) {
    XmlDocument document;
    if (!ParseFile(file, document)) return false;
    const char* wanted = name ? name : "";
    // The first match ends the search even if its value is refused; a later duplicate is not
    // tried.
    for (pugi::xml_node node : document.child("config").children())
        if (node.type() == pugi::node_element && strcmp(node.attribute("name").value(), wanted) == 0)
            return ReadElement(node);
    return false;
}

bool VariableConfigurations::ReadElement(const pugi::xml_node& element) {
    if (element.type() != pugi::node_element) return false;
    const char* type = element.name();
    const char* name = element.attribute("name").value();
    const KZ::ParameterReader reader(element.attribute("value").value());
    bool known = false;
    bool stored = false;
    // The tag only carries a type. An "int" element with value 7 fails the bool test, matches
    // int32_t, is converted and goes into the int map; `known` then stops the remaining attempts.
    auto attempt = [&](auto tag) {
        using T = decltype(tag);
        if (known || strcmp(type, TypeWord<T>::k_word) != 0) return;
        known = true;
        T value{};
        if (!Convert(reader, value)) return;
        // Set locks m_mutex itself and releases it on return; taking the lock before this call
        // would deadlock.
        Set(name, value);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_names[Key(name)] = name;
        stored = true;
    };
    attempt(bool{}), attempt(int32_t{}), attempt(float{}), attempt(glm::vec2{}), attempt(glm::vec3{}),
        attempt(glm::vec4{}), attempt(glm::quat{}), attempt(glm::mat3{}), attempt(glm::mat4{}), attempt(std::string{});
    if (known && !stored) QVWARN("Configuration variable \"%s\" (%s) not loaded.", name, type);
    return stored;
}

std::string VariableConfigurations::SaveToString() const {
    XmlDocument document;
    pugi::xml_node root = document.append_child("config");
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::apply(
            [&](const auto&... maps) {
                auto writeMap = [&](const auto& map) {
                    using T = typename std::decay_t<decltype(map)>::mapped_type;
                    // A map runs in ascending key order, so elements of one type follow their
                    // hashes, not their names, and an unchanged store gives the same order each
                    // time.
                    for (const auto& [key, value] : map) {
                        pugi::xml_node element = root.append_child(TypeWord<T>::k_word);
                        auto name = m_names.find(key);
                        element.append_attribute("name") = name == m_names.end() ? "" : name->second.c_str();
                        element.append_attribute("value") = Text(value).c_str();
                    }
                };
                (writeMap(maps), ...);
            },
            m_maps);
    }
    // The lock is already released here; only the finished tree is turned into text.
    std::ostringstream out;
    document.save(out, "\t", pugi::format_indent, pugi::encoding_auto);
    return out.str();
}

// Writes straight to the given handle, without the temporary file and rename that ConfigSettings
// uses.
bool VariableConfigurations::SaveToFile(const KZ::FileHandle& file) const {
    if (!file.Valid()) return false;
    const std::string text = SaveToString();
    HandleWriter writer(file);
    writer.write(text.data(), text.size());
    return !writer.Failed();
}
