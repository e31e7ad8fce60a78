// Drives the mirror of another user's menu with shared values taken from the input, as a
// peer or a damaged narration might send them: the menu state (user and menu id), the shared
// menu transform, each slot's hands, radial masks and selections, the format version, the
// occupied slots, this user's id and the client's state, over several frames.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzzsupport.h"
#include "kzframework/kzeventmanager.h"
#include "rendering/kzgui/kzguigraphics.h"
#include "menustates/menustatemachine.h"
#include "virtualdisplay/menudisplay.h"

namespace {

// A display that answers everything and draws nothing.
class NullDisplay : public MenuDisplay {
public:
    bool IsViewVisible(int view) const override { return view >= 0 && view < k_viewCount; }
    KZ::GUIScreen GetSurface(int view) override { return {1.0f, 2.0f, 400, 200, {1.0f, 1.0f}}; }
    void SetEnabled(bool) override {}
    void Bind(int) override {}
    void UnBind() override {}
    glm::mat4 GetProjectionMatrix(int) const override { return glm::mat4(1.0f); }
    void DrawCursor(int) override {}
    void TrigerFadeOut() override {}
    void Draw(const KZ::Camera*, bool) override {}
    bool HasHandleMenu() const override { return false; }
    int32_t GetTransitionState() const override { return 0; }
    void StartTransitionToDedicatedMode() override {}
    void StartTransitionToNormalMode() override {}
    void SetScreenSize(const KZ::ScreenBufferSizes&) override {}
    glm::mat4 GetHandleObjectTransfrom() const override { return glm::mat4(1.0f); }
    float RayDistance(const glm::vec3& origin, const glm::vec3& direction, int) override { return origin.x - direction.y; }
};

// The input read as a cyclic byte stream: every value it holds is taken from there.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    template <class T>
    T Take() {
        T value;
        uint8_t raw[sizeof(T)];
        for (uint8_t& b : raw) b = m_size ? m_data[m_at++ % m_size] : 0;
        std::memcpy(&value, raw, sizeof(T));
        return value;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine(1);
    KZ::GUIGraphics::SetEnabled(false);
    if (size < 4) return 0;
    Bytes in(data, size);
    NullDisplay local, remote;
    KZ::EventManager events;
    std::string tool = in.Take<uint8_t>() & 1 ? "CutPlaneTool" : std::string(reinterpret_cast<const char*>(data), size % 24);
    int32_t client = in.Take<uint8_t>() % 6;
    int32_t self = in.Take<int8_t>();
    MenuMachineServices s;
    s.events = &events;
    s.clientState = [&] { return client; };
    s.userId = [&] { return self; };
    s.sharedMenuTransform = [&] { return in.Take<glm::mat4>(); };
    s.handTransform = [&](int, bool) { return in.Take<glm::mat4>(); };
    s.radialOpenMask = [&](bool) { return in.Take<uint32_t>(); };
    s.radialSelection = [&](int, bool) { return in.Take<uint8_t>(); };
    s.toolName = [&](int, bool) -> const std::string* { return in.Take<uint8_t>() & 1 ? &tool : nullptr; };
    s.worldVersion = [&] { return in.Take<int32_t>(); };
    s.clientSlots = [&] { return in.Take<uint32_t>(); };
    s.narrationPlaying = [&] { return (in.Take<uint8_t>() & 3) == 0; };
    s.roomPoint = [&](const glm::vec3& p, bool inverse) { return inverse ? p - in.Take<glm::vec3>() : p; };
    s.roomMatrix = [&](const glm::mat4& m, bool) { return m * in.Take<float>(); };
    s.drawTools = [&] { return (in.Take<uint8_t>() & 1) != 0; };
    s.addLaserLine = [](const glm::vec3&, const glm::vec3&) {};
    MenuStateMachine machine(&local);
    machine.SetRemoteDisplay(&remote);
    machine.BindInputs(std::move(s));
    machine.PushState<StartupMenuState>(1);
    const int frames = 1 + in.Take<uint8_t>() % 8;
    for (int f = 0; f < frames; ++f) {
        machine.ShowRemoteMenuState(in.Take<uint16_t>());
        machine.Update(0.016f);
        machine.PreDrawGUIStates();
        machine.DrawGUIStates(nullptr);
    }
    return 0;
}
