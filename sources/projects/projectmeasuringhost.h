#pragma once
// The measurements' services from a project: the write guards and the shared lists of the
// session, the project's placement and unit, label handles in the session's object scene and
// label textures from its factory.
#include "pointannotations/measuringtoolmanager/measuringtoolhost.h"

class BaseProject;

class ProjectMeasuringHost : public MeasuringToolHost {
public:
    explicit ProjectMeasuringHost(BaseProject& project) : m_project(project) {}

    ProjectIO::WriteGuardAnswers GetWriteGuardAnswers() override;
    bool IsMultiplayerActive() override;
    int GetMultiplayerState() override;
    int GetNarrationPlayerState() override;
    void PublishAngleMeasurements(const std::vector<ProjectIO::AngleRecord>& angles) override;
    void PublishLengthMeasurements(const std::vector<std::vector<ProjectIO::AnchorRecord>>& lengths) override;
    bool ReadAppliedMeasurements(std::vector<ProjectIO::AngleRecord>& angles,
                                 std::vector<std::vector<ProjectIO::AnchorRecord>>& lengths) override;
    glm::mat4 GetModelMatrix() override;
    glm::mat4 GetInverseModelMatrix() override;
    float GetRoomToProjectScale() override;
    std::string GetProjectUnit() override;
    std::shared_ptr<MeasurementLabel> AddLabel(int index, const glm::vec3& world, const glm::vec3& second,
                                               std::function<void(const MeasurementLabel&)> onRelease) override;
    void RemoveLabel(const std::shared_ptr<MeasurementLabel>& label) override;
    glm::ivec2 MeasureLabelText(const std::string& text, bool flag) override;
    std::shared_ptr<KZ::Texture> GetLabelTexture(const std::string& text, const glm::vec4& textColor,
                                                 const glm::vec4& background, const glm::ivec2& size, bool flag) override;

private:
    BaseProject& m_project;
};
