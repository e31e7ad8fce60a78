/*
 * Links the teleprompter to the session in both directions. MakeTeleprompterServices gives it the
 * script library and callbacks for the narration state, the view centre and the drawing of its
 * quad. MakePodiumTeleprompter wraps the finished teleprompter in a forwarding adapter, so the
 * podium works through its own interface and holds no state of its own about the panel.
 */
#include "application/services/media/coreteleprompterservices.h"

#include "application/core/core.h"
#include "geometryrenderer/geometryrenderer.h"
#include "kzframework/kzvrworldtransform.h"
#include "narration/narrationplayer.h"
#include "podium/podiumservices.h"

namespace {

class PodiumPanel : public PodiumTeleprompter {
public:
    explicit PodiumPanel(Teleprompter& teleprompter) : m_teleprompter(teleprompter) {}
    bool IsShown() const override { return m_teleprompter.IsShown(); }
    void SetShown(bool shown) override { m_teleprompter.SetShown(shown); }
    bool IsAutoScroll() const override { return m_teleprompter.GetAutoScroll(); }
    void ToggleAutoScroll() override { m_teleprompter.ToggleAutoScroll(); }
    bool IsSingleScript() const override { return m_teleprompter.IsSingleScript(); }
    void SetSingleScript(bool single) override { m_teleprompter.SetSingleScript(single); }
    std::vector<std::string> ListScripts() const override { return m_teleprompter.ListScripts(); }
    std::string GetScriptName() const override { return m_teleprompter.GetScriptName(); }
    void SetScript(const std::string& name) override { m_teleprompter.SetScript(name); }
    bool IsAtEnd() const override { return m_teleprompter.IsAtEnd(); }
    void ResetScroll() override { m_teleprompter.ResetScroll(); }
    glm::vec3 GetPosition() const override { return m_teleprompter.GetPosition(); }
    void SetPosition(const glm::vec3& position) override { m_teleprompter.SetPosition(position); }

private:
    // Not owned: the teleprompter must outlive each adapter made for it.
    Teleprompter& m_teleprompter;
};

// The corners' size as the geometry renderer's records carry it.
constexpr float k_vertexSize = 0.0025f;

}  // namespace

Teleprompter::Services MakeTeleprompterServices(Core& core) {
    Teleprompter::Services services;
    const SessionObjects objects = core.Objects();
    services.library = objects.teleprompterScriptLibrary;
    services.narrationPlaying = [narrationPlayer = objects.narrationPlayer] {
        const NarrationPlayer* player = narrationPlayer;
        return player && player->GetState() == NarrationPlayer::Playing;
    };
    services.viewCentre = [worldTransform = objects.worldTransform] {
        const KZ::VRWorldTransform* transform = worldTransform;
        // Without a world transform the centre falls back to the origin.
        return transform ? transform->GetTransformedCenter() : glm::vec3(0.0f);
    };
    services.drawQuad = [geometryRenderer = objects.geometryRenderer](const TeleprompterCorners& corners, const KZ::TexturePtr& texture) {
        GeometryRenderer* geometry = geometryRenderer;
        if (!geometry) return;
        // The corners go in first and in the order given, then the texture, and EndTexturedPlanes
        // closes the batch last. Corners left without that closing call would run into whatever is
        // added next.
        for (const glm::vec3& corner : corners) geometry->AddVertexRGB(corner, k_vertexSize, glm::ivec3(255, 0, 0));
        geometry->SetBillboardTexture(texture, glm::ivec2(0), glm::ivec2(0));
        geometry->EndTexturedPlanes();
    };
    return services;
}

// The shared pointer owns the adapter alone. Keeping it does not keep the teleprompter alive, and
// releasing it leaves the teleprompter as it was.
std::shared_ptr<PodiumTeleprompter> MakePodiumTeleprompter(Teleprompter& teleprompter) {
    return std::make_shared<PodiumPanel>(teleprompter);
}
