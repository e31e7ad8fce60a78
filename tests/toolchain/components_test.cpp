// A tool's components: dispatch order by input mode and priority, events a component takes,
// the per-frame update, type ids by family, the registry's classes and the controller set.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "rendering/kzvr/kzvrbackend.h"
#include "toolchain/componentregistry.h"
#include "toolchain/defaulttoolscene.h"
#include "toolchain/toollogic.h"

namespace {

// Components of three distinct ids that record the calls and answer as told.
template <int N>
class Probe : public ToolComponent {
public:
    using TypeFamily = Probe<N>;
    using ToolComponent::ToolComponent;
    bool OnButtonPress(KZ::VR::IControllerPtr, KZ::VR::IControllerPtr, int) override {
        s_calls->push_back(N);
        return m_answer;
    }
    void Update(float) override { s_calls->push_back(100 + N); }
    bool m_answer = false;
    static std::vector<int>* s_calls;
};
template <int N>
std::vector<int>* Probe<N>::s_calls = nullptr;

struct Setup {
    int mode;
    int priority;
    bool answer;
};

struct DispatchCase {
    const char* what;
    Setup a, b, c;
    std::vector<int> called;
    bool handled;
};

template <int N>
void Add(Toolchain& tool, const Setup& setup, std::vector<int>& calls) {
    Probe<N>::s_calls = &calls;
    auto* probe = tool.AddComponent<Probe<N>>();
    probe->m_inputMode = setup.mode;
    probe->m_priority = setup.priority;
    probe->m_answer = setup.answer;
}

constexpr int A = ToolComponent::k_always;
constexpr int Q = ToolComponent::k_queue;

TEST(ToolchainDispatch, ModesPrioritiesAndTakenEvents) {
    const std::vector<DispatchCase> cases = {
        {"an 'always' component that takes it keeps the queue out", {A, 0, true}, {Q, 5, true}, {7, 0, true}, {1}, true},
        {"the higher priority of the queue goes first and stops it", {Q, 3, true}, {Q, 7, true}, {7, 0, true}, {2}, true},
        {"nobody takes it: everyone is asked", {A, 0, false}, {Q, 0, false}, {7, 0, true}, {1, 2}, false},
        {"every 'always' component hears it, whatever the others said", {A, 0, true}, {A, 0, false}, {Q, 9, true}, {1, 2}, true},
        {"'always' goes before the queue whatever the priority", {Q, 100, true}, {A, -5, false}, {7, 0, true}, {2, 1}, true},
        {"the queue asks on until one takes it", {Q, 9, false}, {Q, 1, true}, {Q, 5, false}, {1, 3, 2}, true},
    };
    for (const DispatchCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int> calls;
        Toolchain tool(ToolDescription::Named("probe"), true);
        Add<1>(tool, c.a, calls);
        Add<2>(tool, c.b, calls);
        Add<3>(tool, c.c, calls);
        tool.SortComponents();
        const bool handled = tool.DispatchInput([](ToolComponent& component) {
            return component.OnButtonPress(nullptr, nullptr, KZ::VR::ButtonTrigger);
        });
        EXPECT_EQ(calls, c.called);
        EXPECT_EQ(handled, c.handled);
        // Every component is updated, any mode, in type-id order (the order of first use).
        calls.clear();
        tool.Update(0.01f);
        EXPECT_EQ(calls, (std::vector<int>{101, 102, 103}));
    }
}

TEST(ToolchainComponents, FamiliesShareOneIdAndLookupsNeverGrow) {
    Toolchain tool(ToolDescription::Named("t"), true);
    ComponentRegistry registry;
    registry.RegisterAll();
    // A scene of another class replaces the first: one scene per tool.
    auto* first = static_cast<DefaultToolScene*>(registry.Create(tool, "DefaultToolScene"));
    ASSERT_NE(first, nullptr);
    std::weak_ptr<ToolComponent> firstHeld = tool.GetComponents()[static_cast<size_t>(ComponentTypeIdOf<DefaultToolScene>())];
    ToolComponent* second = registry.Create(tool, "CutPlaneToolScene");
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(firstHeld.expired()) << "the replaced scene is released";
    EXPECT_EQ(tool.GetScene(), second);
    // Names are exact: another letter case, or an unknown class, makes nothing.
    const size_t size = tool.GetComponents().size();
    EXPECT_EQ(registry.Create(tool, "defaulttoolscene"), nullptr);
    EXPECT_EQ(registry.Create(tool, "NoSuchComponent"), nullptr);
    EXPECT_EQ(tool.GetComponents().size(), size);
    // A class never added is found nowhere, and asking does not grow the table.
    Toolchain empty(ToolDescription::Named("e"), false);
    EXPECT_EQ(empty.GetComponent<CutPlane>(), nullptr);
    EXPECT_EQ(empty.GetDevices(), nullptr);
    EXPECT_TRUE(empty.GetComponents().empty());
    // Ids are distinct per family.
    EXPECT_NE(ComponentTypeIdOf<DefaultToolScene>(), ComponentTypeIdOf<DefaultToolDevices>());
    EXPECT_NE(ComponentTypeIdOf<TransformationTool>(), ComponentTypeIdOf<CutPlane>());
}

TEST(ToolchainComponents, SceneIsReadiedOnceItExistsForTheToolsHand) {
    Toolchain tool(ToolDescription::Named("t"), false);
    tool.InitScene();
    EXPECT_TRUE(tool.m_sceneNeedsInit) << "no scene yet: still to do";
    auto* scene = tool.AddComponent<DefaultToolScene>();
    scene->SetTrackpadTouched(true);
    tool.InitScene();
    EXPECT_FALSE(tool.m_sceneNeedsInit);
    EXPECT_FALSE(scene->IsTrackpadTouched()) << "a new hand starts untouched";
}

TEST(DefaultToolDevices, PrimaryAndSecondaryFromTheHandsAndOtherControllers) {
    Toolchain tool(ToolDescription::Named("t"), true);
    auto* devices = tool.AddComponent<DefaultToolDevices>();
    auto left = std::make_shared<KZ::VR::DesktopController>("left");
    auto other = std::make_shared<KZ::VR::DesktopController>("other");
    auto tracker = std::make_shared<KZ::VR::IController>("base", 3, KZ::VR::DeviceTrackingReference);
    // Only a left hand: the right role goes to another tracked hand controller, not a base station.
    devices->SetControllers({tracker, left, other}, left, nullptr);
    EXPECT_EQ(devices->GetPrimaryController(), other);
    EXPECT_EQ(devices->GetSecondaryController(), left);
    EXPECT_EQ(devices->GetRightController(), other);
    EXPECT_EQ(devices->GetLeftController(), left);
    EXPECT_TRUE(devices->HasSecondaryController());
    devices->SetControllers({}, nullptr, nullptr);
    EXPECT_EQ(devices->GetPrimaryController(), nullptr);
    EXPECT_FALSE(devices->HasSecondaryController());
}

}  // namespace
