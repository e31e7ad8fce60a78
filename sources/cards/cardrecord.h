#pragma once
// A saved view of up to two projects: where the viewer stood and looked, where the main and
// the attached project stood, which frame was shown, how both were rendered, a title, a
// description and the picture. A plain value: the host reads and writes every member.
#include <string>

#include <glm/ext/quaternion_float.hpp>
#include <glm/vec3.hpp>

namespace Json {
class Value;
}
namespace KZ {
class FileHandle;
}

struct CardRecord {
    glm::vec3 m_user_position{0.0f};
    // Stored x, y, z, w in every outside form (the constructor takes w first).
    glm::quat m_user_rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    glm::vec3 m_scene_position{0.0f};
    glm::quat m_scene_rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    glm::vec3 m_scene_scale{1.0f};
    glm::vec3 m_position_2{0.0f};
    glm::quat m_rotation_2 = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    glm::vec3 m_scale_2{1.0f};
    std::string m_title;
    std::string m_description;
    std::string m_projectName;
    // Where cards are built to open projects, "\n" stands for no attached project.
    std::string m_projectName_2;
    // The render schemes' state as JSON text.
    std::string m_shaderSettings;
    std::string m_shaderSettings_2;
    std::string m_imageFilename;
    // PNG files, Base64: the picture and a one-eighth copy.
    std::string m_imageDataFull;
    std::string m_imageDataThumbnail;
    // -1: no frame recorded.
    int m_currentFrame = -1;
    // The poses are meaningful; also selects the long binary form.
    bool m_hasPose = false;
    bool m_has_2 = false;

    bool operator==(const CardRecord& other) const = default;

    // The host's JSON: title, description, poses, name, frame and the render settings
    // (parsed when they are JSON text). The attached project and the picture are left out.
    Json::Value ToJson() const;
    // Changes only what the value names with the right type; never throws. Members of a
    // wrong type keep their values.
    void FromJson(Json::Value value);
    // The viewer pose from {"position": {X,Y,Z}, "rotation": {X,Y,Z,W}} (or that object as
    // JSON text); missing components read as 0. True when either member was applied.
    bool PoseFromJson(const Json::Value& pose);
    // The main project's pose from "position", "rotation" and "scale" (same rules).
    void ScenePoseFromJson(const Json::Value& pose);
};

// The binary form (card files and database values): little-endian, no header. Reading
// starts from a default record; a short record (older files, pose-less cards) reads without
// error. False when a field could not be read (reported as "IO Error"); the record then
// holds what was read.
bool ReadCardRecord(const KZ::FileHandle& file, CardRecord& card);
bool WriteCardRecord(const KZ::FileHandle& file, const CardRecord& card);

namespace KZ {
bool Read(const FileHandle& file, CardRecord& card);
bool Write(const FileHandle& file, const CardRecord& card);
}  // namespace KZ
