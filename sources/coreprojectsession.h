/*
 * Adapts Core to the interface that projects use, so that a project depends on ProjectSession and
 * not on Core itself. The adapter's only state is a reference to Core.
 */
#pragma once
// The running session as its projects see it: Core's objects behind the project session.
#include "projects/projectsession.h"

class Core;

class CoreProjectSession : public ProjectSession {
public:
    explicit CoreProjectSession(Core& core) : m_core(core) {}
    VolumeLibrary* GetVolumeLibrary() override;
    GeometryRenderer* GetGeometryRenderer() override;
    const KZ::VRWorldTransform* GetVRWorldTransform() override;
    KZ::EventManager* GetEventManager() override;
    VoiceCmd::VoiceCommandManager* GetVoiceCommandManager() override;
    bool HasAttachedProject() override;
    void ToggleRoom() override;
    StateSync::WorldState* GetWorldState() override;
    MultiplayerClient* GetMultiplayerClient() override;
    bool GetTableMode() override;
    void PublishProjectTransform(bool attached, const glm::mat4& transform) override;
    void PublishEmptyProjectState(bool attached, const std::vector<std::string>& meshNames) override;
    void MoveTransformToFrontOfChair(ITransformation& transformation) override;
    // The line is dropped silently when Core has no room.
    void PushTextline(const std::string& line) override;
    // The duration is ignored: the text goes through PushTextline and so is also lost without a
    // room.
    void ShowNotification(const std::string& text, int milliseconds) override;
    LabelTextureFactory* GetLabelTextureFactory() override;
    KZ::Camera* GetCamera() override;
    bool RequestThumbnailCapture(int width, int height, std::function<void(const Raster&)> receiver) override;

private:
    // Not owned: Core must outlive this session.
    Core& m_core;
};
