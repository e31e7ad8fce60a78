#pragma once
// The region tool's controller: the plain controller model, a brush-size dial on the touch pad
// and the small display of the current mask. While the region is locked and the masks are
// painted, circling the finger turns a 16-detent dial: detent 0 is the largest brush (16) and
// detent 15 the smallest (1); every detent cancels the swipe that the same finger would start.
// The display lines follow the mask on request (a refresh of this hand, or of both hands) and
// are empty without a project or while the region is not locked. Frame thread only.
#include <memory>
#include <string>
#include <vector>

#include "toolchain/components/roitool/roitoolservices.h"
#include "toolchain/defaulttoolscene.h"
#include "toolchain/handedservices.h"
#include "toolchain/trackpaddial.h"

class RoiToolScene : public DefaultToolScene, public HandedServices<RoiToolServices> {
public:
    static constexpr int k_brushSteps = 16;

    explicit RoiToolScene(Toolchain* toolchain);
    ~RoiToolScene() override;

    bool OnButtonTouch(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    bool OnButtonUntouch(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    void Init(const pugi::xml_node& element) override;
    void Update(float dt) override;

    // The display shows the mask (or not) from its next update; with `alsoOtherHand` the other
    // hand's region tool display too, never further.
    void RefreshMaskDisplay(bool showMask, bool alsoOtherHand);
    // Its lines as last drawn: the mask number, its volume with one decimal, and the cubic unit
    // ("units" for a project without one).
    const std::vector<std::string>& GetDisplayLines() const { return m_lines; }
    static std::vector<std::string> DisplayLines(int maskId, float volume, const std::string& unit);
    // The brush size of a detent, 16 (detent 0) to 1 (detent 15).
    static int BrushSizeOf(int detent) { return k_brushSteps - detent; }
    const TrackpadDial1& GetBrushDial() const { return m_brushDial; }

private:
    void SetUpDial();
    void RedrawDisplay();

    TrackpadDial1 m_brushDial;
    bool m_displayDirty = false;
    bool m_showMaskLine = false;
    std::vector<std::string> m_lines;
};
