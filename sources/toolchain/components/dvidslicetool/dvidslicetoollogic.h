#pragma once
// The DVID slice tool's hand: the trigger cuts an image slice of the project's remote DVID
// volume at the controller (re-cut every frame while held) and clips the volume beside it;
// afterwards the slice moves along its normal by the controller's motion or, in dial mode, by
// the touch-pad dial (the scene); a touch-pad release switches between the two and a hold of
// over a second hides the slice. Both hands share the project's grabber. Frame thread only.
#include <glm/vec3.hpp>

#include "toolchain/components/dvidslicetool/dvidslicetoolservices.h"
#include "toolchain/toolcomponent.h"

struct DVIDSliceParams;

class DVIDSliceToolLogic : public ToolComponent {
public:
    using TypeFamily = DVIDSliceToolLogic;
    static constexpr float k_hideSeconds = 1.0f;
    static constexpr const char* k_hint = "Set DVID address to use this tool";

    DVIDSliceToolLogic(Toolchain* toolchain, DVIDSliceToolServices services);

    bool OnButtonPress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    bool OnButtonUnpress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    void Init(const pugi::xml_node&) override {}
    void Update(float dt) override;
    bool IsHidden() const override { return false; }
    bool IsDisabled() const override;

    // Cuts the slice at the controller.
    void Grab();
    // The side of the slice and the cut plane's distance of this hand, from the configuration
    // (the side clamped to what the grabber fetches).
    int SliceSize() const;
    int SliceDistance() const;
    bool IsGrabbing() const { return m_grabbing; }
    float GetHoldTimer() const { return m_holdTimer; }
    // Frames in which the hint to set a DVID address was shown.
    int GetHintFrames() const { return m_hintFrames; }

    // The slice a controller frame cuts: `tip` and the pose's columns in the scene.
    static DVIDSliceParams SliceAt(const glm::vec3& tip, const glm::mat4& scenePose, const ITransformation& t, int size);
    // The cut plane beside a slice, `distance` hundredths of a scene unit along its normal.
    static glm::vec4 CutPlaneBeside(const DVIDSliceParams& slice, int distance, const ITransformation& t);

private:
    DVIDGrabber* Grabber() const;
    bool ProjectOpen() const { return m_services.projectOpen && m_services.projectOpen(); }

    DVIDSliceToolServices m_services;
    glm::vec3 m_lastTip{0.0f};
    bool m_grabbing = false;
    bool m_padHeld = false;
    float m_holdTimer = 0.0f;
    int m_hintFrames = 0;
};
