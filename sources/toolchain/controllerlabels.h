#pragma once
// The labels beside a controller's buttons: what the trigger, grip, menu button and touch pad
// do in the hand's tool, or, while the hand's radial menu is open, the text of each of its
// sections. Texts, colours and placements per controller kind come from
// "ControllerConstants.xml". Frame thread only.
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include "rendering/kzvr/kzvrcontroller.h"

class GeometryRenderer;
class Toolchain;
namespace KZ {
class Texture;
class VRWorldTransform;
}  // namespace KZ

struct ControllerLabelServices {
    GeometryRenderer* geometry = nullptr;
    const KZ::VRWorldTransform* world = nullptr;
    // Labels are wanted now ("showButtonLabels", and no key-frame capture).
    std::function<bool()> show;
    // Texts that mention "Teleport" are hidden (exhibit or demo mode, teleport off).
    std::function<bool()> hideTeleport;
    // The active headset's kind (-1 without one) and a hand's controller model name.
    std::function<void(bool right, int& kind, std::string& controllerModel)> headset;
    // Whether the hand's radial menu is open, and its world transform.
    std::function<bool(bool right)> radialVisible;
    std::function<glm::mat4(bool right)> radialTransform;
    // Width and height of a text in the label font; the texture of a label.
    std::function<std::array<int32_t, 2>(const std::string& text, const glm::vec4& colour)> measure;
    std::function<std::shared_ptr<KZ::Texture>(const std::string& text, const glm::vec4& font, const glm::vec4& background,
                                               const std::array<int32_t, 2>& size)>
        texture;
    // The texture of a tutorial's button label: white text on `background` (0-1 per channel).
    std::function<std::shared_ptr<KZ::Texture>(const std::string& text, const glm::vec4& background,
                                               const std::array<int32_t, 2>& size)>
        buttonTexture;
};

class ControllerLabels {
public:
    // Scene units per pixel of a label's texture; the billboard's longer side is this times
    // the texture's longer extent (a label of 150 pixels is about 10 cm wide).
    static constexpr float k_labelSize = 0.00065f;
    static float BillboardSize(const std::array<int32_t, 2>& extent) {
        return k_labelSize * static_cast<float>(std::max({extent[0], extent[1], 1}));
    }
    static constexpr float k_lineSize = 0.0005f;

    explicit ControllerLabels(ControllerLabelServices services = {}) : m_services(std::move(services)) {}
    void SetServices(ControllerLabelServices services) { m_services = std::move(services); }

    // False (logged) for a file that is missing; a file that does not parse leaves no labels.
    bool LoadConstants(const std::string& fileName = "ControllerConstants.xml");
    void LoadConstantsText(const std::string& text);

    void DrawLabels(const KZ::VR::IController& controller, const Toolchain* tool);
    // One label; `suffix` is a button ("_menu", "_grip", "_trigger", "_dial") or a radial
    // direction ("_up", "_down", "_left", "_right", "_center").
    void DrawLabel(const KZ::VR::IController& controller, const Toolchain& tool, const std::string& suffix, bool withLine,
                   int32_t state);

    // The kind whose offsets a controller uses: "vive", "oculus", "win" or "reverb".
    static const char* ControllerKind(int headsetKind, const std::string& controllerModel);
    // The key of an offset: "vive" has one set for both hands, the others one per hand.
    static std::string OffsetKey(const std::string& kind, bool right, const std::string& suffix, bool reference);
    static std::string LabelKey(const std::string& tool, const std::string& suffix, int32_t state);
    // The same into a buffer that keeps its capacity.
    static void OffsetKeyInto(std::string& key, const std::string& kind, bool right, const std::string& suffix,
                              bool reference);
    static void LabelKeyInto(std::string& key, const std::string& tool, const std::string& suffix, int32_t state);

    glm::vec4 GetConstant(const std::string& key) const;
    const std::string& GetText(const std::string& key) const;
    size_t GetTextCount() const { return m_texts.size(); }
    size_t GetConstantCount() const { return m_constants.size(); }

private:
    ControllerLabelServices m_services;
    std::map<std::string, glm::vec4> m_constants;
    std::map<std::string, std::array<int32_t, 2>> m_extents;
    std::map<std::string, std::string> m_texts;
    std::string m_key;
    std::string m_offsetKey;
    std::string m_radialText;
};
