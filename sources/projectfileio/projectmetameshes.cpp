// The mesh, tag, mesh-review and molecule operations of a project.
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>

#include <glm/gtc/matrix_transform.hpp>

#include "kzframework/kzassert.h"
#include "kzframework/kzconstants.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "kzframework/kzfilesystem/kzserialisation.h"
#include "kzframework/stringencoding.h"
#include "projectfileio/annotationfiles.h"
#include "projectfileio/annotationrecords.h"
#include "projectfileio/annotationservices.h"
#include "projectfileio/dbvalues.h"
#include "projectfileio/projectmeta.h"

namespace ProjectIO {

namespace {

constexpr const char* k_meshesPrefix = "meshes::";
constexpr const char* k_meshMetaPrefix = "meshMeta::";
constexpr const char* k_meshColorsPrefix = "meshColors::";
constexpr const char* k_meshBoxesPrefix = "meshBoundingBoxes::";
constexpr const char* k_meshMaterialsPrefix = "meshMaterials::";
constexpr const char* k_meshTransformPrefix = "meshTransform::";
constexpr const char* k_meshTagsPrefix = "meshSpecificTags::";
// Where a mesh's geometry blocks may be cut to decode on several threads (meshrecords.h).
constexpr const char* k_meshPartsPrefix = "meshParts::";
constexpr const char* k_tagsKey = "meshTags";
constexpr const char* k_tagOpacityPrefix = "tagOpacities::";
constexpr const char* k_reviewKey = "meshReview";
constexpr const char* k_pdbPrefix = "pdb::";
// Mesh keys are formed in 256-byte buffers behind the longest prefix, "meshBoundingBoxes::".
constexpr size_t k_maxMeshNameBytes = 236;

// The name that follows the family's full prefix in a key. Names may hold ':' themselves,
// so the name is all that follows the prefix, not only the text after the last ':'.
std::string NameFromKey(const std::string& key, const std::string& fullPrefix) {
    return key.size() >= fullPrefix.size() ? key.substr(fullPrefix.size()) : key;
}

// Splits at every run of carriage returns and line feeds. A run at the start yields an empty
// piece; one at the end only ends the last line (lists are written one item a line).
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> pieces;
    size_t start = 0;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '\r' && text[i] != '\n') {
            ++i;
            continue;
        }
        pieces.push_back(text.substr(start, i - start));
        while (i < text.size() && (text[i] == '\r' || text[i] == '\n')) ++i;
        start = i;
    }
    if (start < text.size() || pieces.empty()) pieces.push_back(text.substr(start));
    return pieces;
}

using MeshMeta = std::array<int32_t, 2>;
using MeshColor = glm::vec3;

}  // namespace

// ---- mesh files ------------------------------------------------------------------------------

bool ProjectMeta::ImportMeshOBJs(const std::string& experiment, const std::string& paths) {
    if (!SelectExperiment(experiment)) return false;
    std::vector<std::wstring> widePaths;
    for (const std::string& path : SplitLines(paths)) widePaths.push_back(StringEncoding::BytesToWide(path));
    std::shared_ptr<MeshIO> meshIO = CreateMeshIO(*GetAnnotationFormats());
    m_meshIO = meshIO;  // releases (and joins) the previous job
    if (!meshIO) return false;
    meshIO->LoadTagOpacities(m_dbAccessor);
    meshIO->StartImport(std::move(widePaths));
    return true;
}

bool ProjectMeta::ImportMeshOBJsSync(const std::string& experiment, const std::vector<std::wstring>& paths) {
    if (!SelectExperiment(experiment)) return false;
    std::shared_ptr<MeshIO> meshIO = CreateMeshIO(*GetAnnotationFormats());
    m_meshIO = meshIO;
    if (!meshIO) return false;
    meshIO->LoadTagOpacities(m_dbAccessor);
    return meshIO->ImportMeshFile(paths);
}

bool ProjectMeta::ExportMeshOBJs(const std::string& experiment, const std::string& meshNames, const std::string& paths) {
    if (!SelectExperiment(experiment)) return false;
    std::vector<std::string> names = SplitLines(meshNames);
    std::vector<std::wstring> widePaths;
    for (const std::string& path : SplitLines(paths)) widePaths.push_back(StringEncoding::BytesToWide(path));
    if (names.size() != widePaths.size()) {
        // Each name goes to the path of the same place; a count mismatch has no meaning.
        QVWARN("ExportMeshOBJs: %zu mesh names for %zu paths.", names.size(), widePaths.size());
        return false;
    }
    std::shared_ptr<MeshIO> meshIO = CreateMeshIO(*GetAnnotationFormats());
    m_meshIO = meshIO;
    if (!meshIO) return false;
    meshIO->LoadTagOpacities(m_dbAccessor);
    meshIO->StartSaveMeshes(std::move(names), std::move(widePaths));
    return true;
}

bool ProjectMeta::ExportMeshOBJsSync(const std::string& experiment, const std::vector<std::string>& meshNames,
                                     const std::vector<std::wstring>& paths) {
    if (!SelectExperiment(experiment)) return false;
    std::shared_ptr<MeshIO> meshIO = CreateMeshIO(*GetAnnotationFormats());
    m_meshIO = meshIO;
    if (!meshIO) return false;
    meshIO->LoadTagOpacities(m_dbAccessor);
    return meshIO->SaveMeshFiles(meshNames, paths);
}

void ProjectMeta::EndMeshIO() { m_meshIO.reset(); }

void ProjectMeta::CancelMeshIO() {
    if (m_meshIO) m_meshIO->CancelIO();
}

float ProjectMeta::GetMeshIOPercentage() {
    if (!m_meshIO) return 0.0f;
    const float percentage = m_meshIO->GetIOPercentage();
    if (percentage >= 100.0f) m_meshIO.reset();
    return percentage;
}

std::string ProjectMeta::GetMeshIOName() { return m_meshIO ? m_meshIO->GetIOName() : std::string(); }

std::pair<int, int> ProjectMeta::GetMeshIOItemizedProgress() {
    return m_meshIO ? m_meshIO->GetIOItemizedProgress() : std::pair<int, int>(0, 0);
}

// ---- mesh records ------------------------------------------------------------------------------

std::map<std::string, std::pair<int, int>> ProjectMeta::GetMeshNamesAndSizes(const std::string& experiment) {
    if (!SelectExperiment(experiment)) return {};
    std::vector<std::pair<std::string, MeshMeta>> records;
    const std::string prefix = ExperimentKey(m_dbAccessor, k_meshMetaPrefix);
    m_dbAccessor.ReadAllWithPrefix(prefix, records);
    std::map<std::string, std::pair<int, int>> sizes;
    for (const auto& [key, meta] : records) sizes[NameFromKey(key, prefix)] = {meta[0], meta[1]};
    return sizes;
}

void ProjectMeta::DeleteMeshByName(const std::string& experiment, const std::string& mesh) {
    if (!SelectExperiment(experiment)) return;
    for (const char* prefix : {k_meshesPrefix, k_meshMetaPrefix, k_meshTagsPrefix, k_meshColorsPrefix, k_meshBoxesPrefix,
                               k_meshMaterialsPrefix, k_meshTransformPrefix, k_meshPartsPrefix})
        m_dbAccessor.Delete(prefix + mesh);
}

void ProjectMeta::RenameMesh(const std::string& experiment, const std::string& oldName, const std::string& newName) {
    if (!SelectExperiment(experiment)) return;
    // Copying onto itself and then deleting the old name would lose the mesh.
    if (oldName == newName) return;
    if (newName.empty() || newName.size() > k_maxMeshNameBytes) {
        Print(LogWarning, "Mesh %s was not renamed: a new name must have 1 to 236 bytes", oldName.c_str());
        return;
    }
    DBAccessor& db = m_dbAccessor;
    const auto data = db.ReadExperimentValue(k_meshesPrefix + oldName, MeshRecord());
    const auto meta = db.ReadExperimentValue(k_meshMetaPrefix + oldName, MeshMeta{0, 0});
    const auto tags = db.ReadExperimentValue(k_meshTagsPrefix + oldName, std::vector<std::string>());
    const auto material = db.ReadExperimentValue(k_meshMaterialsPrefix + oldName, MaterialRecord());
    const auto transform = db.ReadExperimentValue(k_meshTransformPrefix + oldName, glm::mat4(1.0f));
    const auto color = db.ReadExperimentValue(k_meshColorsPrefix + oldName, MeshColor(0.0f));
    const auto box = db.ReadExperimentValue(k_meshBoxesPrefix + oldName, Box());
    db.WriteExperimentValue(k_meshesPrefix + newName, data);
    db.WriteExperimentValue(k_meshMetaPrefix + newName, meta);
    db.WriteExperimentValue(k_meshTagsPrefix + newName, tags);
    db.WriteExperimentValue(k_meshBoxesPrefix + newName, box);
    db.WriteExperimentValue(k_meshMaterialsPrefix + newName, material);
    db.WriteExperimentValue(k_meshTransformPrefix + newName, transform);
    if (color != MeshColor(0.0f)) db.WriteExperimentValue(k_meshColorsPrefix + newName, color);
    // The geometry's bytes are unchanged, so their cuts still hold.
    std::string partsKey, parts, newPartsKey;
    if (db.MakeExperimentKey(k_meshPartsPrefix + oldName, partsKey) && db.Get(partsKey, parts) &&
        db.MakeExperimentKey(k_meshPartsPrefix + newName, newPartsKey))
        db.Put(newPartsKey, parts);
    DeleteMeshByName(experiment, oldName);
}

void ProjectMeta::DeleteAllMeshes(const std::string& experiment) {
    if (!SelectExperiment(experiment)) return;
    for (const char* prefix :
         {k_meshesPrefix, k_meshMetaPrefix, k_meshTagsPrefix, k_meshColorsPrefix, k_meshBoxesPrefix, k_meshMaterialsPrefix,
          k_meshPartsPrefix})
        m_dbAccessor.DeletePrefix(prefix);
}

bool ProjectMeta::SetMeshColor(const std::string& experiment, const std::string& mesh, int color) {
    if (!SelectExperiment(experiment)) return false;
    const glm::vec3 rgb(static_cast<float>((color >> 16) & 0xFF), static_cast<float>((color >> 8) & 0xFF),
                        static_cast<float>(color & 0xFF));
    WriteVec3ToDB(m_dbAccessor, ExperimentKey(m_dbAccessor, k_meshColorsPrefix + mesh), rgb);
    return true;
}

bool ProjectMeta::RandomizeMeshColors(const std::string& experiment) {
    if (!SelectExperiment(experiment)) return false;
    std::vector<std::pair<std::string, MeshMeta>> records;
    const std::string prefix = ExperimentKey(m_dbAccessor, k_meshMetaPrefix);
    m_dbAccessor.ReadAllWithPrefix(prefix, records);
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    const int k = std::rand() % 254;
    int j = 0;
    for (const auto& record : records) {
        const std::string mesh = NameFromKey(record.first, prefix);
        WriteVec3ToDB(m_dbAccessor, ExperimentKey(m_dbAccessor, k_meshColorsPrefix + mesh), GetIndexedColor(k + j));
        ++j;
    }
    return true;
}

std::map<std::string, int> ProjectMeta::GetMeshColors(const std::string& experiment) {
    if (!SelectExperiment(experiment)) return {};
    std::vector<std::pair<std::string, MeshColor>> records;
    const std::string prefix = ExperimentKey(m_dbAccessor, k_meshColorsPrefix);
    m_dbAccessor.ReadAllWithPrefix(prefix, records);
    std::map<std::string, int> colors;
    for (const auto& [key, rgb] : records) {
        // Components outside the int range (damaged records) are clamped before truncation.
        auto component = [](float value) -> int64_t {
            if (!(value == value)) return 0;
            return static_cast<int64_t>(std::max(-1.0e6f, std::min(1.0e6f, value)));
        };
        const int64_t r = component(rgb.x), g = component(rgb.y), b = component(rgb.z);
        colors[NameFromKey(key, prefix)] = static_cast<int>(static_cast<uint32_t>(((r - 256) * 256 + g) * 256 + b));
    }
    return colors;
}

// ---- molecules --------------------------------------------------------------------------------------

bool ProjectMeta::SetPDB(const std::string& experiment, const std::string& name, const glm::mat4& placement) {
    if (!SelectExperiment(experiment)) return false;
    return m_dbAccessor.WriteExperimentValue(k_pdbPrefix + name, placement);
}

std::vector<std::string> ProjectMeta::GetPDBs(const std::string& experiment) {
    if (!SelectExperiment(experiment)) return {};
    std::vector<std::string> names;
    const std::string prefix = ExperimentKey(m_dbAccessor, k_pdbPrefix);
    for (DBAccessor::Iterator it(m_dbAccessor, prefix); it.Valid(); it.Next()) {
        const std::string key = it.GetKey();
        std::printf("%s\n", key.c_str());
        names.push_back(NameFromKey(key, prefix));
    }
    return names;
}

bool ProjectMeta::DeletePDB(const std::string& experiment, const std::string& name) {
    if (!SelectExperiment(experiment)) return false;
    std::printf("%s\n", name.c_str());
    return m_dbAccessor.Delete(k_pdbPrefix + name);
}

// ---- tags ----------------------------------------------------------------------------------------------

std::vector<std::string> ProjectMeta::GetTags(const std::string& experiment) {
    if (!SelectExperiment(experiment)) return {};
    return m_dbAccessor.ReadExperimentValue(k_tagsKey, std::vector<std::string>());
}

bool ProjectMeta::CreateTag(const std::string& experiment, const std::string& tag) {
    if (!SelectExperiment(experiment)) return false;
    auto tags = m_dbAccessor.ReadExperimentValue(k_tagsKey, std::vector<std::string>());
    if (std::find(tags.begin(), tags.end(), tag) != tags.end()) return false;
    tags.push_back(tag);
    return m_dbAccessor.WriteExperimentValue(k_tagsKey, tags);
}

bool ProjectMeta::DeleteTag(const std::string& experiment, const std::string& tag) {
    if (!SelectExperiment(experiment)) return false;
    auto tags = m_dbAccessor.ReadExperimentValue(k_tagsKey, std::vector<std::string>());
    auto it = std::find(tags.begin(), tags.end(), tag);
    if (it == tags.end()) return false;
    m_dbAccessor.Delete(k_tagOpacityPrefix + tag);
    tags.erase(it);
    return m_dbAccessor.WriteExperimentValue(k_tagsKey, tags);
}

bool ProjectMeta::AddTagToMesh(const std::string& experiment, const std::string& tag, const std::string& mesh) {
    if (!SelectExperiment(experiment)) return false;
    const auto tags = m_dbAccessor.ReadExperimentValue(k_tagsKey, std::vector<std::string>());
    if (std::find(tags.begin(), tags.end(), tag) == tags.end()) return false;
    auto meshTags = m_dbAccessor.ReadExperimentValue(k_meshTagsPrefix + mesh, std::vector<std::string>());
    if (std::find(meshTags.begin(), meshTags.end(), tag) == meshTags.end()) meshTags.push_back(tag);
    return m_dbAccessor.WriteExperimentValue(k_meshTagsPrefix + mesh, meshTags);
}

bool ProjectMeta::RemoveTagFromMesh(const std::string& experiment, const std::string& tag, const std::string& mesh) {
    if (!SelectExperiment(experiment)) return false;
    auto meshTags = m_dbAccessor.ReadExperimentValue(k_meshTagsPrefix + mesh, std::vector<std::string>());
    auto it = std::find(meshTags.begin(), meshTags.end(), tag);
    if (it == meshTags.end()) return false;
    meshTags.erase(it);
    return m_dbAccessor.WriteExperimentValue(k_meshTagsPrefix + mesh, meshTags);
}

std::vector<std::string> ProjectMeta::GetMeshTags(const std::string& experiment, const std::string& mesh) {
    if (!SelectExperiment(experiment)) return {};
    return m_dbAccessor.ReadExperimentValue(k_meshTagsPrefix + mesh, std::vector<std::string>());
}

void ProjectMeta::SetTagOpacity(const std::string& experiment, const std::string& tag, float opacity) {
    if (!SelectExperiment(experiment)) return;
    m_dbAccessor.WriteExperimentValue(k_tagOpacityPrefix + tag, opacity);
}

// ---- mesh review -----------------------------------------------------------------------------------------

int ProjectMeta::GetNumberOfReviewedMeshes(const std::string& experiment) {
    if (!SelectExperiment(experiment)) return 0;
    const Json::Value record = ReadJsonFromDB(m_dbAccessor, ExperimentKey(m_dbAccessor, k_reviewKey), Json::Value());
    if (!record.isObject() || !record.isMember(k_reviewKey)) return 0;
    const Json::Value& items = record[k_reviewKey];
    if (!items.isArray() && !items.isObject()) return 0;
    int reviewed = 0;
    for (const Json::Value& item : items) {
        if (!item.isObject()) continue;
        const Json::Value* grade = item.find("grade", "grade" + 5);
        if (grade && grade->isString() && (grade->asString() == "Good" || grade->asString() == "Bad")) ++reviewed;
    }
    return reviewed;
}

bool ProjectMeta::DeleteMeshReview(const std::string& experiment) {
    if (!SelectExperiment(experiment)) return false;
    return m_dbAccessor.Delete(k_reviewKey);
}

bool ProjectMeta::ExportMeshReviewJSON(const std::string& experiment, const std::string& path) {
    if (!SelectExperiment(experiment)) return false;
    const Json::Value record = ReadJsonFromDB(m_dbAccessor, ExperimentKey(m_dbAccessor, k_reviewKey), Json::Value());
    if (!record.isObject() || !record.isMember(k_reviewKey)) return false;
    return WriteWholeFile(std::filesystem::path(path), StyledJson(record));
}

bool ProjectMeta::ImportMeshReviewJSON(const std::string& experiment, const std::string& path) {
    if (!SelectExperiment(experiment)) return false;
    std::string text;
    if (!ReadWholeFile(std::filesystem::path(path), text)) return false;
    Json::Value root;
    if (!ParseJsonFileText(std::filesystem::path(path), text, root)) return false;
    if (root.isObject() && root.isMember(k_reviewKey))
        WriteJsonToDB(m_dbAccessor, ExperimentKey(m_dbAccessor, k_reviewKey), root);
    return true;
}

}  // namespace ProjectIO
