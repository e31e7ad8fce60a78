#pragma once
// The camera tool. Holding the trigger shows a viewfinder in front of the head; releasing it
// takes a 2560 x 1440 picture through the capture manager, flashes, shows the picture in front
// of the user and asks: "Save" (a card of the open project, or a PNG named after the date and
// time in the user's pictures folder), "Discard", or "Show on TV" (the room's display and the
// other users). One picture at a time waits for an answer, whichever hand took it. Frame
// thread only.
#include <atomic>
#include <memory>
#include <string>

#include "cards/cardrecord.h"
#include "voxels/raster.h"
#include "toolchain/components/cameratool/cameratoolservices.h"
#include "toolchain/toolcomponent.h"

class ComponentRegistry;

class CameraToolLogic : public ToolComponent {
public:
    using TypeFamily = CameraToolLogic;
    static constexpr int k_width = 2560;
    static constexpr int k_height = 1440;

    CameraToolLogic(Toolchain* toolchain, CameraToolServices services);
    ~CameraToolLogic() override;

    bool OnButtonPress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    bool OnButtonUnpress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    void Init(const pugi::xml_node& element) override;
    void Update(float dt) override;
    bool IsHidden() const override { return false; }

    // The prompt's three answers.
    void KeepPicture();
    void DiscardPicture();
    void ShowOnTV();

    bool IsAiming() const { return m_aiming; }
    bool IsPicturePending() const;
    const Raster& GetPicture() const { return m_picture; }
    // A name in the pictures folder for a picture taken now that no earlier picture has:
    // "<date>_<time>.png", then "_2", "_3" ... within the same second.
    std::string FreePictureName(const std::string& stamp);

private:
    void EndAiming();
    void SetUpPrompt();
    void DrawViewfinder();
    void DrawPreview(float dt);

    CameraToolServices m_services;
    bool m_released = false;
    bool m_aiming = false;
    bool m_captureRequested = false;
    bool m_taken = false;
    bool m_answered = true;
    float m_previewTimer = 0.0f;
    // Filled by the snapshot when its frame is rendered; read on the frame thread.
    std::shared_ptr<Raster> m_delivered;
    Raster m_picture;
    CardRecord m_card;
    bool m_hasCard = false;
    std::shared_ptr<KZ::Texture> m_pictureTexture;
    std::shared_ptr<KZ::Texture> m_flashTexture;
    std::shared_ptr<KZ::Texture> m_tvIcon;
    // Raised by a background write that failed; the frame thread tells the user.
    std::shared_ptr<std::atomic<bool>> m_writeFailed = std::make_shared<std::atomic<bool>>(false);
};

void RegisterCameraTool(ComponentRegistry& registry, const CameraToolServices& services);
