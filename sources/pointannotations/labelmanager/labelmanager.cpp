/*
 * Loads a project's label texts, renders a texture for each, and keeps the placed labels in step
 * with their database records. InjectDB comes first, since it binds the database that storing and
 * deleting use. Positions are project coordinates in memory and voxel units in the records, so
 * loading multiplies by the voxel size and adding divides by it. Instances and their keys sit in
 * two parallel vectors that must grow and shrink together. The converted text links an instance to
 * its texture, both when loading and when drawing.
 */
#include "pointannotations/labelmanager/labelmanager.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>

#include "configsettings/configmanager.h"
#include "pointannotations/labelmanager/labelrecords.h"
#include "volume/octreedriver/itransformation.h"
#include "geometryrenderer/geometryrenderer.h"
#include "kzframework/kzassert.h"
#include "rendering/kztextengine/kztextengine.h"
#include "rendering/kztextengine/labeltexturefactory.h"
#include "projectfileio/annotationrecords.h"

namespace {

constexpr const char* k_catalogueGroup = "labels::";
constexpr const char* k_legacyGroup = "labelInstances::";
constexpr const char* k_scaledGroup = "labelInstancesScaled::";
constexpr float k_legacyScale = 0.0005f;
constexpr float k_pickDistance = 0.1f;
// Record names that would repeat get "#2", "#3", ... behind them; readers take the values only.
constexpr int k_maxNameSuffix = 1000;

// Only the key's presence matters; the value read is thrown away.
bool IsStored(const ProjectIO::DBAccessor& db, const std::string& fullKey) {
    std::string ignored;
    return db.Get(fullKey, ignored);
}

}  // namespace

// For example, "a\r\nb" becomes "a<n>b".
std::string LabelManager::ConvertText(const std::string& text) {
    std::string converted;
    for (char c : text) {
        if (c == '\n')
            converted += "<n>";
        else if (c != '\r')
            converted += c;
    }
    return converted;
}

glm::vec3 LabelManager::VoxelSize() const { return ReadVoxelSizeFromDB(m_db); }

// Delete is given the key without the experiment name and the two characters after it: for a
// three-letter experiment the rest starts at offset 5. A key that is too short or starts otherwise
// is left alone.
void LabelManager::DeleteKey(const std::string& fullKey) {
    const std::string& experiment = m_db.GetCurrentExperiment();
    if (fullKey.size() > experiment.size() + 2 && fullKey.compare(0, experiment.size(), experiment) == 0)
        m_db.Delete(fullKey.substr(experiment.size() + 2));
}

std::string LabelManager::StoreInstance(const LabelInstance& voxelUnits, const std::vector<std::string>& taken) {
    const LabelInstanceRecord record{voxelUnits.position, voxelUnits.text, voxelUnits.scale};
    const std::string name = ScaledLabelRecordName(record);
    // Tries the plain name, then "#2" up to "#1000", and takes the first one free.
    for (int n = 1; n <= k_maxNameSuffix; ++n) {
        // "A" at x 10 and "A1" at x 0 share a name; so do scales that "%f" rounds alike.
        const std::string candidate = n == 1 ? name : name + "#" + std::to_string(n);
        const std::string fullKey = ProjectIO::ExperimentKey(m_db, candidate);
        // A further suffix would only make the key longer, so there is no point in trying the next
        // candidate.
        if (fullKey.empty()) {
            Print(LogWarning, "The label \"%s\" is too long to be stored; it is shown until the project closes",
                  voxelUnits.text.c_str());
            return {};
        }
        // A name is used if the database holds it or a live instance has it; sharing one would
        // make two instances share a record, and removing either would delete it for both.
        if (IsStored(m_db, fullKey) || std::find(taken.begin(), taken.end(), fullKey) != taken.end()) continue;
        return WriteScaledLabelInstanceToDB(m_db, candidate, record) ? fullKey : std::string();
    }
    Print(LogWarning, "The label \"%s\" is placed too often at one place to be stored again", voxelUnits.text.c_str());
    return {};
}

void LabelManager::LoadCatalogue(LabelTextureFactory* factory) {
    std::vector<std::pair<std::string, std::string>> catalogue;
    const std::string prefix = ProjectIO::ExperimentKey(m_db, k_catalogueGroup);
    if (!prefix.empty()) ReadStringsFromDB(m_db, prefix, catalogue);

    KZ::TextEngine& engine = KZ::TextEngine::GetInstance();
    const bool render = factory && engine.IsInitialised();
    // Kept so that the size can be put back after the loop; the 72 by 72 set below applies only
    // while the textures are made.
    const std::array<int32_t, 2> screen = engine.GetScreenSize();
    int32_t font = 0;
    if (render) {
        engine.SetScreenSize(72, 72);
        font = engine.GetFontIndex("Large");
    }
    for (const auto& record : catalogue) {
        const std::string text = ConvertText(record.second);
        LabelTexture entry;
        if (render) {
            const std::string wrapped = engine.GetWordWrappedString(text, 400, font);
            const std::array<int32_t, 2> extent = engine.MeasureText(wrapped, {255, 255, 255, 255}, font);
            entry.size = glm::ivec2(extent[0], extent[1]);
            // A text that measures zero in either direction gets no texture, but its entry is
            // still kept.
            if (entry.size.x > 0 && entry.size.y > 0)
                entry.texture = factory->GetLabelTexture(wrapped, glm::vec4(255.0f), glm::vec4(0.01f), font, entry.size, true);
        }
        // Entries are made even when nothing is rendered, because InjectDB uses the map to decide
        // which instances to keep. A text listed twice appears twice in the list but has one map
        // entry.
        m_labels.push_back(text);
        m_textures[text] = entry;
    }
    if (render) engine.SetScreenSize(screen[0], screen[1]);
}

void LabelManager::InjectDB(ProjectIO::DBAccessor db, LabelTextureFactory* factory) {
    m_db = std::move(db);
    m_labels.clear();
    m_textures.clear();
    m_instances.clear();
    m_instanceKeys.clear();
    // Must run before the instances are read: with an empty map every one of them would count as
    // unknown and its record would be deleted.
    LoadCatalogue(factory);

    // Older instances become scaled ones (same coordinates, scale 0.0005) when their text is
    // in the catalogue; either way the older record goes. Loading writes without a guard.
    LabelInstanceRecords legacy;
    ReadLabelInstancesFromDB(m_db, ProjectIO::ExperimentKey(m_db, k_legacyGroup), legacy);
    for (const auto& [key, record] : legacy) {
        // Nothing is added to the instance list here; the converted records are meant to be picked
        // up by the scaled pass below. No instance is loaded yet, so the list of taken keys is
        // empty.
        if (m_textures.count(record.text)) StoreInstance({record.position, record.text, k_legacyScale}, {});
        DeleteKey(key);
    }

    LabelInstanceRecords scaled;
    ReadScaledLabelInstancesFromDB(m_db, k_scaledGroup, scaled);
    const glm::vec3 voxelSize = VoxelSize();
    for (const auto& [key, record] : scaled) {
        if (!m_textures.count(record.text)) {
            DeleteKey(key);
            continue;
        }
        // With a voxel size of 0.5, a stored 10 becomes 5 in project coordinates.
        m_instances.push_back({record.position * voxelSize, record.text, record.scale});
        m_instanceKeys.push_back(key);
    }
}

void LabelManager::AddLabelInstance(int labelIndex, const glm::vec3& position, float scale) {
    if (labelIndex < 0 || size_t(labelIndex) >= m_labels.size()) return;
    const LabelInstance instance{position, m_labels[size_t(labelIndex)], scale};
    std::string key;
    // In demo mode, or when storing fails, the key stays empty: the label is shown for now but has
    // no record to delete later.
    if (!ConfigManager::GetBoolVariable("demoMode"))
        key = StoreInstance({position / VoxelSize(), instance.text, scale}, m_instanceKeys);
    m_instances.push_back(instance);
    m_instanceKeys.push_back(key);
}

void LabelManager::RemoveLabelInstance(const LabelInstance& instance) {
    for (size_t i = 0; i < m_instances.size(); ++i) {
        // The comparison is exact, so pass an instance obtained from this manager rather than a
        // position computed again. In demo mode the record stays, and only the label in memory
        // goes.
        if (m_instances[i].position != instance.position) continue;
        // Its own record only: another instance whose name reads alike keeps its record.
        if (!ConfigManager::GetBoolVariable("demoMode") && !m_instanceKeys[i].empty()) DeleteKey(m_instanceKeys[i]);
        m_instances.erase(m_instances.begin() + std::ptrdiff_t(i));
        m_instanceKeys.erase(m_instanceKeys.begin() + std::ptrdiff_t(i));
        return;
    }
}

LabelManager::LabelInstance LabelManager::GetNearestLabelInstance(const glm::vec3& position,
                                                                  const ITransformation& transformation) const {
    float best = std::numeric_limits<float>::max();
    LabelInstance nearest;
    for (const LabelInstance& instance : m_instances) {
        // Instances are held in project coordinates, so each is brought into world space before
        // measuring. Both comparisons are strict: a label at exactly 0.1 is not picked, and of two
        // equally near the earlier one wins.
        const float d = glm::distance(transformation.TransformPoint(instance.position), position);
        if (d < best && d < k_pickDistance) {
            best = d;
            nearest = instance;
        }
    }
    return nearest;
}

LabelManager::LabelTexture LabelManager::GetLabel(int index) const {
    if (m_textures.empty() || index < 0 || size_t(index) >= m_labels.size()) return {};
    const auto it = m_textures.find(m_labels[size_t(index)]);
    return it == m_textures.end() ? LabelTexture{} : it->second;
}

int LabelManager::GetNextLabelIndex(int index) const {
    const int n = int(m_labels.size());
    if (n == 0) return 0;
    // The remainder keeps the sign of a negative index, so n is added and the remainder taken
    // again. With three labels, 2 goes to 0 and -5 goes to 2.
    return ((index + 1) % n + n) % n;
}

int LabelManager::GetPreviousLabelIndex(int index) const {
    const int n = int(m_labels.size());
    if (n == 0) return 0;
    // Adding n - 1 steps back without going below zero for a valid index: with three labels, 0
    // gives 2.
    return ((index + n - 1) % n + n) % n;
}

void LabelManager::Update(const ITransformation& transformation, GeometryRenderer& renderer) {
    if (!ConfigManager::GetBoolVariable("showLabels")) return;
    // Brings an instance's scale to the project's current size: a scale of 2 over a normalization
    // of 4 halves it, so 0.0005 is drawn as 0.00025.
    const float factor = transformation.GetScale() / transformation.GetNormalizationFactor();
    for (const LabelInstance& instance : m_instances) {
        const auto it = m_textures.find(instance.text);
        const LabelTexture entry = it == m_textures.end() ? LabelTexture{} : it->second;
        // A label without a texture (no text engine) has nothing to show.
        if (!entry.texture) continue;
        // Each label is its own batch, as textures differ: the texture is set, one vertex added,
        // the batch ended. The position is passed in project coordinates, unlike in the picking
        // above.
        renderer.SetBillboardTexture(entry.texture, entry.size, entry.size / 2);
        renderer.AddVertex(instance.position, factor * instance.scale, glm::ivec4(255, 255, 255, 255));
        renderer.EndBillboards();
    }
}
