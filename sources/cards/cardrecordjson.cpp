// The host's JSON form of a card. Outside input: every member is checked for its type
// before it is converted, so that no conversion error of the JSON library escapes.
#include "cards/cardrecord.h"

#include <cmath>
#include <cstdint>
#include <exception>
#include <memory>

#include <json/json.h>

#include "kzframework/jsontext.h"

namespace {

// `out` is left as it was when the text does not parse.
bool ParseJsonText(const std::string& text, Json::Value& out) {
    KZ::JsonParseOptions options;
    options.allowComments = true;
    Json::Value parsed;
    if (!KZ::ParseJsonText(text, parsed, nullptr, options)) return false;
    out = std::move(parsed);
    return true;
}

// A pose given as JSON text is parsed first; what is then not an object is no pose.
bool PoseObject(const Json::Value& pose, Json::Value& object) {
    if (pose.isString()) {
        if (!ParseJsonText(pose.asString(), object)) return false;
    } else {
        object = pose;
    }
    return object.isObject();
}

float Component(const Json::Value& object, const char* key) {
    const Json::Value& value = object[key];
    if (!value.isNumeric()) return 0.0f;
    const double number = value.asDouble();
    return std::isfinite(number) ? static_cast<float>(number) : 0.0f;
}

// A member that is there, not null and an object: its components (missing ones 0).
bool ReadVec3(const Json::Value& pose, const char* key, glm::vec3& out) {
    const Json::Value& member = pose[key];
    if (!member.isObject()) return false;
    out = glm::vec3(Component(member, "X"), Component(member, "Y"), Component(member, "Z"));
    return true;
}

bool ReadQuat(const Json::Value& pose, const char* key, glm::quat& out) {
    const Json::Value& member = pose[key];
    if (!member.isObject()) return false;
    out = glm::quat(Component(member, "W"), Component(member, "X"), Component(member, "Y"), Component(member, "Z"));
    return true;
}

Json::Value Vec3Json(const glm::vec3& v) {
    Json::Value out(Json::objectValue);
    out["X"] = double(v.x);
    out["Y"] = double(v.y);
    out["Z"] = double(v.z);
    return out;
}

Json::Value QuatJson(const glm::quat& q) {
    Json::Value out = Vec3Json(glm::vec3(q.x, q.y, q.z));
    out["W"] = double(q.w);
    return out;
}

bool Present(const Json::Value& object, const char* key) { return object.isMember(key) && !object[key].isNull(); }

}  // namespace

Json::Value CardRecord::ToJson() const {
    Json::Value out(Json::objectValue);
    out["title"] = m_title;
    out["description"] = m_description;
    Json::Value pose(Json::objectValue);
    pose["position"] = Vec3Json(m_user_position);
    pose["rotation"] = QuatJson(m_user_rotation);
    out["pose"] = pose;
    Json::Value scene(Json::objectValue);
    scene["position"] = Vec3Json(m_scene_position);
    scene["rotation"] = QuatJson(m_scene_rotation);
    scene["scale"] = Vec3Json(m_scene_scale);
    out["scenePose"] = scene;
    // Settings that are JSON text travel parsed; anything else as the text itself.
    Json::Value settings(m_shaderSettings);
    if (!m_shaderSettings.empty()) ParseJsonText(m_shaderSettings, settings);
    out["satelliteData"] = settings;
    out["name"] = m_projectName;
    out["frame"] = m_currentFrame;
    return out;
}

void CardRecord::FromJson(Json::Value value) {
    if (!value.isObject()) {
        m_hasPose = false;
        return;
    }
    for (auto [key, member] : {std::pair{"title", &m_title}, std::pair{"description", &m_description},
                               std::pair{"name", &m_projectName}})
        if (value[key].isString()) *member = value[key].asString();
    bool hasPose = false;
    if (Present(value, "pose")) hasPose = PoseFromJson(value["pose"]);
    // The older name of the viewer pose; it wins over "pose".
    if (Present(value, "sceneSpec")) hasPose = PoseFromJson(value["sceneSpec"]);
    if (Present(value, "scenePose")) ScenePoseFromJson(value["scenePose"]);
    if (Present(value, "satelliteData")) {
        const Json::Value& settings = value["satelliteData"];
        if (settings.isString()) {
            m_shaderSettings = settings.asString();
        } else if (settings.isObject()) {
            // What ToJson writes: the settings go back to compact text.
            Json::StreamWriterBuilder writer;
            writer["indentation"] = "";
            m_shaderSettings = Json::writeString(writer, settings);
        } else if (settings.isBool() || settings.isNumeric()) {
            m_shaderSettings = settings.asString();
        }
    }
    if (Present(value, "frame")) {
        const Json::Value& frame = value["frame"];
        if (frame.isBool()) {
            m_currentFrame = frame.asBool() ? 1 : 0;
        } else if (frame.isNumeric()) {
            const double number = frame.asDouble();
            if (std::isfinite(number) && number >= double(INT32_MIN) && number <= double(INT32_MAX))
                m_currentFrame = static_cast<int>(number);
        }
    }
    m_hasPose = hasPose;
}

bool CardRecord::PoseFromJson(const Json::Value& pose) {
    Json::Value object;
    if (!PoseObject(pose, object)) return false;
    const bool position = ReadVec3(object, "position", m_user_position);
    const bool rotation = ReadQuat(object, "rotation", m_user_rotation);
    return position || rotation;
}

void CardRecord::ScenePoseFromJson(const Json::Value& pose) {
    Json::Value object;
    if (!PoseObject(pose, object)) return;
    ReadVec3(object, "position", m_scene_position);
    ReadQuat(object, "rotation", m_scene_rotation);
    ReadVec3(object, "scale", m_scene_scale);
}
