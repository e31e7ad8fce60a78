#pragma once
// A cross of four quick-action buttons that opens above the watch when the user turns the
// wrist so that the watch faces the eyes: grab-to-move navigation, the presenter podium,
// cutting of surface meshes and the microphone's mute. Grabbing a button toggles its action.
// Frame thread only.
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include <glm/mat4x4.hpp>

#include "panels/flipmenuitem.h"
#include "panels/panelscene.h"

class FlipMenu {
public:
    // What the actions change; a missing service leaves its item without effect.
    struct Services {
        PanelScene scene;
        // VR is in use (the flip menu exists only in the headset).
        std::function<bool()> vrInUse;
        std::function<bool()> isMuted;
        std::function<void(bool)> setMuted;
        std::function<bool()> podiumShown;
        std::function<void(bool)> setPodiumShown;
    };
    // The wrist must face the head closer than this (the cosine of about 36.9 degrees).
    static constexpr float k_openThreshold = 0.8f;

    explicit FlipMenu(Services services);
    ~FlipMenu();
    FlipMenu(const FlipMenu&) = delete;
    FlipMenu& operator=(const FlipMenu&) = delete;

    // Shows the hand model that matches the grab-to-move setting.
    void Init();
    void SetWristTransform(const glm::mat4& m) { m_wristTransform = m; }
    void Update(float dt);
    void NonGUIDraw(KZ::Model& model);

    // Null for a name that is not an item.
    FlipMenuItem* GetItem(const std::string& name) const;
    // Used by the podium when its shown flag changes.
    void SetItemState(const std::string& name, bool on);
    bool IsOpen() const { return m_open; }
    float GetOpenness() const { return m_openness; }

private:
    void AddItem(const std::string& name, const std::string& model, const glm::vec3& offset, const std::string& label,
                 bool state, std::function<void()> action);
    void ToggleGrabMove();
    void ToggleMute();
    void ShowHand(bool closed);
    bool IsMuted() const { return m_services.isMuted && m_services.isMuted(); }

    Services m_services;
    glm::mat4 m_wristTransform{1.0f};
    bool m_open = false;
    float m_openness = 0.0f;
    std::unordered_map<std::string, std::unique_ptr<FlipMenuItem>> m_items;
};
