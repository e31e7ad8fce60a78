// Skeletons and series that replace what the manager holds in memory without touching the
// records: MouseLight neuron files and per-vertex voltage series.
#include <json/value.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>
#include <system_error>

#include "configsettings/configmanager.h"
#include "skeletons/swcmanager/swcmanager.h"
#include "kzframework/jsontext.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "projectfileio/annotationfiles.h"

namespace {

// MouseLight positions are in the atlas frame; these bring them near the origin.
constexpr float k_mouseLightShift[3] = {5900.0f, 4000.0f, 6800.0f};
// A sample's radius comes from the list it stands in, not from the file, so all vertices of one
// list are equally thick.
constexpr double k_axonRadius = 10.0, k_dendriteRadius = 14.0, k_somaRadius = 22.0;

bool Refused(const std::string& path, const std::string& what) {
    Print(LogError, "%s: %s; the skeleton was not replaced.", path.c_str(), what.c_str());
    return false;
}

// A missing axis reads as null and fails the numeric test. On false the axes before the bad one
// have already been written, so the caller must drop `position`.
bool ReadPosition(const Json::Value& sample, glm::dvec3& position) {
    const char* names[3] = {"x", "y", "z"};
    for (int axis = 0; axis < 3; ++axis) {
        const Json::Value& value = sample[names[axis]];
        if (!value.isNumeric()) return false;
        // The subtraction is done in float and only its result is widened: an x of 6000 becomes
        // 100.0.
        position[axis] = static_cast<double>(value.asFloat() - k_mouseLightShift[axis]);
    }
    return true;
}

// A missing field is null and fails `isInt`, as does a value outside 32 bits. The result is
// widened to 64 bits so that offsets can be added to it.
bool ReadInt(const Json::Value& sample, const char* name, int64_t& value) {
    const Json::Value& field = sample[name];
    if (!field.isInt()) return false;
    value = field.asInt();
    return true;
}

// The samples of one "axon" or "dendrite" array; the ids follow `offset`.
bool ReadSamples(const Json::Value& samples, double radius, int64_t offset, int64_t& count, SWCP::Graph& graph,
                 std::string& fault) {
    if (!samples.isArray()) {
        fault = "a sample list is not an array";
        return false;
    }
    for (const Json::Value& sample : samples) {
        int64_t number = 0, type = 0, parent = 0;
        glm::dvec3 p;
        // The object test must come first, because looking up a name in a JSON value that is
        // neither an object nor null is an error in JsonCpp.
        if (!sample.isObject() || !ReadInt(sample, "sampleNumber", number) || !ReadInt(sample, "structureIdentifier", type) ||
            !ReadInt(sample, "parentNumber", parent) || !ReadPosition(sample, p)) {
            fault = "sample " + std::to_string(count) + " lacks a whole sampleNumber, structureIdentifier or parentNumber, "
                    "or a numeric x, y or z";
            return false;
        }
        const int64_t id = number + offset;
        // A parent of -1 marks a root, which gets no edge. The parent number is shifted by the
        // same offset as the sample's own, so a link stays within its list; whether that parent
        // exists is not checked here.
        if (parent != -1) graph.edges.emplace_back(parent + offset, id);
        graph.vertices.emplace_back(id, static_cast<int>(type), p.x, p.y, p.z, static_cast<float>(radius));
        ++count;
    }
    return true;
}

// The leading integer of a text, after white space, as std::stoi reads it.
bool LeadingInt32(const std::string& text, int32_t& value) {
    // `std::from_chars` skips neither white space nor a plus sign, so both are stepped over by
    // hand: " +12_a" gives 12.
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i < text.size() && text[i] == '+') ++i;
    const auto result = std::from_chars(text.data() + i, text.data() + text.size(), value);
    // Text after the number is ignored, while a value beyond 32 bits sets `ec` and so fails.
    return result.ec == std::errc() && result.ptr != text.data() + i;
}

// The leading number of a line, as std::stof reads it, in the "C" locale.
bool LeadingFloat(const std::string& text, float& value) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i < text.size() && text[i] == '+') ++i;
    // A carriage return left at the end of a line does no harm, since reading stops behind the
    // number. Unlike `std::stof`, the result does not depend on the locale in force.
    const auto result = std::from_chars(text.data() + i, text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr != text.data() + i;
}

}  // namespace

// Everything is read into a local graph and moved into the manager at the end, so each refusal on
// the way leaves the present skeleton whole. A valid file without "neurons" yields an empty graph,
// which replaces the skeleton too.
bool SWCManager::ImportDragAndDroppedMouseLightJSON(const std::string& path) {
    std::string text;
    if (!ProjectIO::ReadWholeFile(path, text)) return Refused(path, "the file cannot be read");
    Json::Value root;
    std::string error;
    KZ::JsonParseOptions options;
    options.allowComments = true;
    if (!KZ::ParseJsonText(text, root, &error, options)) return Refused(path, "not valid JSON: " + error);

    SWCP::Graph graph;
    int64_t offset = 0, count = 0;
    const Json::Value& neurons = root.isObject() ? root["neurons"] : Json::Value::nullSingleton();
    // For an object the loop runs over its member values, so neurons may be listed or keyed by
    // name.
    if (neurons.isArray() || neurons.isObject()) {
        for (const Json::Value& neuron : neurons) {
            if (!neuron.isObject()) return Refused(path, "a neuron is not an object");
            // The key order decides the ids: axon, then dendrite, then soma, each starting from
            // the offset the previous one left.
            for (const std::string& key : neuron.getMemberNames()) {  // in ascending key order
                const Json::Value& member = neuron[key];
                std::string fault;
                if (key == "axon" || key == "dendrite") {
                    if (!ReadSamples(member, key == "axon" ? k_axonRadius : k_dendriteRadius, offset, count, graph, fault))
                        return Refused(path, key + ": " + fault);
                    // With 3 axon and 2 dendrite samples in the first neuron, the offset goes from
                    // 0 to 3 and then to 3 + 5 = 8. Dendrite sample 1 thus gets id 4, and a soma
                    // gets id 8. Ids may have gaps, so they must not be used as positions in
                    // `vertices`.
                    offset += count;  // every sample read so far in the file, not only this list's
                } else if (key == "soma") {
                    glm::dvec3 p;
                    if (!member.isObject() || !ReadPosition(member, p)) return Refused(path, "the soma has no numeric x, y and z");
                    // The soma has no sample number, so it takes the offset itself as its id, and
                    // the offset then moves on by one. It is stored with type 1 and no edge.
                    graph.vertices.emplace_back(offset, 1, p.x, p.y, p.z, static_cast<float>(k_somaRadius));
                    ++count;
                    ++offset;
                }
            }
        }
    }
    {
        // Vertices, edges and index change under one lock, because lookups elsewhere turn an id
        // into a position in `vertices` and would go astray with an index of the former skeleton.
        std::lock_guard<std::mutex> lock(m_graphMutex);
        m_graph.vertices = std::move(graph.vertices);
        m_graph.edges = std::move(graph.edges);
        RebuildIndex();
    }
    RecomputeComponents();
    Print(LogInfo, "Loaded %zu skeleton vertices from %s.", m_graph.vertices.size(), path.c_str());
    return true;
}

// Each file holds the series of one vertex: its name starts with the vertex id, and its line k is
// the value at step k. The result is stored the other way round, as one map from id to value per
// step.
bool SWCManager::ImportVoltageData() {
    std::string setting = ConfigManager::GetStringVariable("voltagesFolder");
    if (setting.empty()) setting = "voltages";
    std::filesystem::path folder(setting);
    if (folder.is_relative()) folder = KZ::FileSystem::GetAbsolutePath(folder, KZ::Location::Documents);
    std::error_code error;
    std::vector<std::filesystem::path> files;
    // The `error_code` forms report failure instead of throwing. For a missing folder the iterator
    // equals `end` at once and `error` is set, which the check below turns into a refusal.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file(error)) files.push_back(it->path());
    if (error) {
        Print(LogError, "The voltage folder %s cannot be listed: %s.", folder.string().c_str(), error.message().c_str());
        return false;
    }
    // Directory order is unspecified. Sorting fixes which file wins when two names give the same
    // id: "12_b.csv" comes after "12.csv", so its values stay.
    std::sort(files.begin(), files.end());

    // The new values go into a copy, so a bad file leaves the series as they were.
    std::vector<std::map<int32_t, float>> steps = m_voltageSteps;
    float low = std::numeric_limits<float>::max(), high = -std::numeric_limits<float>::infinity();
    for (const std::filesystem::path& file : files) {
        int32_t id = 0;
        if (!LeadingInt32(file.stem().string(), id)) {
            Print(LogError, "The voltage file %s is not named by a vertex id; no voltages were loaded.", file.string().c_str());
            return false;
        }
        std::string text;
        if (!ProjectIO::ReadWholeFile(file, text)) {
            Print(LogError, "The voltage file %s cannot be read; no voltages were loaded.", file.string().c_str());
            return false;
        }
        std::vector<std::string> lines = ProjectIO::SplitKeepEmpty(text, "\n");
        // A final newline leaves one empty piece at the end, which is no step: "1\n2\n" has two.
        // An empty line elsewhere is refused, since skipping it would shift all later values by
        // one step.
        if (!lines.empty() && lines.back().empty()) lines.pop_back();
        for (size_t step = 0; step < lines.size(); ++step) {
            float value = 0.0f;
            if (!LeadingFloat(lines[step], value)) {
                Print(LogError, "Line %zu of the voltage file %s is not a number; no voltages were loaded.", step + 1,
                      file.string().c_str());
                return false;
            }
            low = std::min(low, value);
            high = std::max(high, value);
            // One new map is enough, because `step` rises by one from zero: with 2 maps present,
            // step 2 finds 2 < 3 and appends the third. Values of ids that are not in the folder
            // stay as they were.
            if (steps.size() < step + 1) steps.emplace_back();
            steps[step][id] = value;
        }
    }
    m_voltageSteps = std::move(steps);
    m_voltageMin = low;
    m_voltageMax = high;
    m_hasVoltages = true;
    Print(LogInfo, "Loaded voltages of %zu vertices in %zu steps.", files.size(), m_voltageSteps.size());
    return true;
}
