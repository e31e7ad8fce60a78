#pragma once
// Asks the VR user to pick one of two or three choices without a menu: while shown it floats
// in front of the head with one translucent sphere per option, each with an icon and an
// optional label. Grabbing a sphere and letting it go runs that option's callback and hides
// the prompt. Its callers are tools (a choice between colours, saving a capture). Frame
// thread only.
#include <array>
#include <functional>
#include <memory>
#include <string>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "panels/panelscene.h"

class StaticInteractiveSphere;

class ConfirmationPrompt {
public:
    static constexpr int k_optionCount = 3;
    // Distance of the prompt in front of the head, and of the outer spheres from its middle.
    static constexpr float k_distance = 0.4f;
    static constexpr float k_spacingTwo = 0.1f;
    static constexpr float k_spacingThree = 0.12f;

    explicit ConfirmationPrompt(const PanelScene& scene);
    ~ConfirmationPrompt();
    ConfirmationPrompt(const ConfirmationPrompt&) = delete;
    ConfirmationPrompt& operator=(const ConfirmationPrompt&) = delete;

    // Shown until an option is chosen; a third option only while its icon is set. Unless
    // keepIcons, options 1 and 2 show the check mark and the cross.
    void Show(bool keepIcons);
    // Closes without a choice; the callbacks stay for the next Show.
    void Hide() { m_shown = false; }
    // Option index 0 to 2. A text's label is rendered at once; an empty text shows none.
    void SetOptionText(int option, const std::string& text);
    void SetOptionIcon(int option, std::shared_ptr<KZ::Texture> icon);
    // Runs when the option's sphere is let go of. An option without a callback does nothing
    // when chosen: the prompt stays.
    void SetOptionCallback(int option, std::function<void()> callback);
    void SetOption1Text(const std::string& text) { SetOptionText(0, text); }
    void SetOption2Text(const std::string& text) { SetOptionText(1, text); }
    void SetOption3Text(const std::string& text) { SetOptionText(2, text); }
    void SetOption1Icon(std::shared_ptr<KZ::Texture> icon) { SetOptionIcon(0, std::move(icon)); }
    void SetOption2Icon(std::shared_ptr<KZ::Texture> icon) { SetOptionIcon(1, std::move(icon)); }
    void SetOption3Icon(std::shared_ptr<KZ::Texture> icon) { SetOptionIcon(2, std::move(icon)); }
    void SetOption1Callback(std::function<void()> callback) { SetOptionCallback(0, std::move(callback)); }
    void SetOption2Callback(std::function<void()> callback) { SetOptionCallback(1, std::move(callback)); }
    void SetOption3Callback(std::function<void()> callback) { SetOptionCallback(2, std::move(callback)); }

    // Per frame: follows the head, queues the spheres, icons and labels of a shown prompt.
    void Update();

    bool IsShown() const { return m_shown; }
    bool HasThirdOption() const { return m_hasThirdOption; }
    const std::shared_ptr<StaticInteractiveSphere>& GetOptionObject(int option) const { return m_optionObjects[option]; }
    const std::shared_ptr<KZ::Texture>& GetOptionIcon(int option) const { return m_icons[option]; }
    // Empty for an option outside 0-2.
    std::string GetOptionText(int option) const {
        return option >= 0 && option < k_optionCount ? m_optionTexts[size_t(option)] : std::string();
    }

private:
    void Choose(int option);
    void DrawOption(int option, const glm::vec3& position, const glm::mat4& head);

    PanelScene m_scene;
    bool m_shown = false;
    bool m_hasThirdOption = false;
    std::array<std::shared_ptr<StaticInteractiveSphere>, k_optionCount> m_optionObjects;
    std::shared_ptr<KZ::Texture> m_checkMarkIcon;
    std::shared_ptr<KZ::Texture> m_crossIcon;
    std::array<std::shared_ptr<KZ::Texture>, k_optionCount> m_icons;
    std::array<std::function<void()>, k_optionCount> m_callbacks;
    std::array<std::string, k_optionCount> m_optionTexts;
    std::array<std::shared_ptr<KZ::Texture>, k_optionCount> m_labelTextures;
    std::array<glm::ivec2, k_optionCount> m_labelSizes{};
};
