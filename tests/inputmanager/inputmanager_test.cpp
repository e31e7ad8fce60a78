// Bindings of keys, buttons and the wheel: which kinds fire, in which order, how wheel
// amounts become steps, and what happens when callbacks bind, unbind or dispatch again.
#include "inputmanager/inputmanager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int32_t k_keyW = 3;

// Records its calls into a shared log under its own name.
struct Target {
    Target(std::vector<std::string>& log, std::string name) : m_log(log), m_name(std::move(name)) {}
    void Fire() { m_log.push_back(m_name); }
    std::vector<std::string>& m_log;
    std::string m_name;
};

TEST(InputManager, MasksSelectTheKindsOfChange) {
    const struct {
        int32_t mask;
        std::vector<int32_t> states;
        int fired;
    } table[] = {
        {2, {1, 4, 4, 2}, 1},   // release only
        {3, {1, 4, 4, 2}, 2},   // press and release
        {4, {1, 4, 4, 2}, 2},   // each repeat
        {7, {1, 4, 2}, 3},      // everything a key does
        {8, {8, 1, 2, 4}, 1},   // a step up, matched alone
        {16, {16, 8, 2}, 1},    // a step down
        {24, {8, 16, 24}, 0},   // both steps at once is no step kind
        {0, {1, 2, 4, 8}, 0},
    };
    for (const auto& row : table) {
        InputManager input;
        int fired = 0;
        input.BindFunction(k_keyW, row.mask, [&fired] { ++fired; });
        for (int32_t state : row.states) input.Dispatch(k_keyW, state);
        EXPECT_EQ(fired, row.fired) << "mask " << row.mask;
    }
}

TEST(InputManager, BindingsFireInBindingOrderAndOnlyForTheirCode) {
    InputManager input;
    std::vector<std::string> log;
    Target first(log, "first"), second(log, "second"), other(log, "other");
    input.BindInput(k_keyW, InputManager::Released, &first, &Target::Fire);
    input.BindInput(4, InputManager::Released, &other, &Target::Fire);
    input.BindInput(k_keyW, InputManager::Released, &second, &Target::Fire);
    input.Dispatch(k_keyW, InputManager::Released);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));
    // Buttons other than left, right and middle arrive as -1: nothing is bound there.
    input.Dispatch(-1, InputManager::Pressed);
    EXPECT_EQ(log.size(), 2u);
}

TEST(InputManager, WheelAmountsAccumulateIntoSingleSteps) {
    const struct {
        std::vector<float> amounts;
        int up, down;
        float sum;
    } table[] = {
        {{0.5f, 0.5f}, 1, 0, 0.0f},
        {{0.7f, -0.2f, 0.6f}, 1, 0, 0.0f},
        {{3.0f}, 1, 0, 0.0f},
        {{-1.0f}, 0, 1, 0.0f},
        {{0.4f, -0.4f, -0.5f}, 0, 0, -0.5f},
        {{0.0f, 0.0f}, 0, 0, 0.0f},  // horizontal scrolling alone
        {{1.0f, 1.0f, -2.5f}, 2, 1, 0.0f},
    };
    for (const auto& row : table) {
        InputManager input;
        int up = 0, down = 0, both = 0;
        input.BindFunction(InputManager::k_wheel, InputManager::WheelUp, [&up] { ++up; });
        input.BindFunction(InputManager::k_wheel, InputManager::WheelDown, [&down] { ++down; });
        input.BindFunction(InputManager::k_wheel, InputManager::WheelUp | InputManager::WheelDown, [&both] { ++both; });
        for (float amount : row.amounts) input.OnScroll(amount);
        EXPECT_EQ(up, row.up);
        EXPECT_EQ(down, row.down);
        EXPECT_EQ(both, 0);
        EXPECT_FLOAT_EQ(input.GetScrollSum(), row.sum);
    }
}

TEST(InputManager, EventsFromTheEventManagerReachTheBindings) {
    KZ::EventManager events;
    InputManager input;
    input.RegisterWith(events);
    std::vector<std::string> log;
    input.BindFunction(k_keyW, InputManager::Pressed, [&log] { log.push_back("key"); });
    input.BindFunction(0, InputManager::Released, [&log] { log.push_back("button"); });
    input.BindFunction(InputManager::k_wheel, InputManager::WheelDown, [&log] { log.push_back("wheel"); });
    events.SendEvent(KZ::BasicEvents::OnKeyEvent{k_keyW, 87, 1, 0, 0, 0}, 0xFF);
    KZ::BasicEvents::OnMouseButtonEvent button;
    button.button = 0;
    button.state = 2;
    events.SendEvent(button, 0xFF);
    KZ::BasicEvents::OnScrollEvent scroll;
    scroll.amount = -1.0f;
    scroll.kind = 1;
    events.SendEvent(scroll, 0xFF);
    EXPECT_EQ(log, (std::vector<std::string>{"key", "button", "wheel"}));
}

TEST(InputManager, DisabledAndEmptyBindings) {
    InputManager input;
    int fired = 0;
    auto* binding = new FunctionInputBinding(nullptr, [&fired] { ++fired; }, InputManager::Released);
    binding->enabled = 0;
    input.BindInput(k_keyW, InputManager::Released, binding);
    input.Dispatch(k_keyW, InputManager::Released);
    EXPECT_EQ(fired, 0);
    binding->enabled = 1;
    input.Dispatch(k_keyW, InputManager::Released);
    EXPECT_EQ(fired, 1);
    // A binding with neither method nor callable is a caller's error, reported as such.
    input.BindInput(4, InputManager::Released, new InputBindingOf<Target>(nullptr, std::function<void()>(), 2));
    EXPECT_THROW(input.Dispatch(4, InputManager::Released), std::bad_function_call);
    // The failed dispatch left nothing pending behind.
    input.Dispatch(k_keyW, InputManager::Released);
    EXPECT_EQ(fired, 2);
}

TEST(InputManager, CallbacksThatBindUnbindOrDispatchAgain) {
    InputManager input;
    std::vector<std::string> log;
    Target late(log, "late"), gone(log, "gone"), after(log, "after");
    // The first callback binds a new one, removes a later one and dispatches another key.
    input.BindFunction(k_keyW, InputManager::Released, [&] {
        log.push_back("first");
        input.BindInput(k_keyW, InputManager::Released, &late, &Target::Fire);
        input.UnbindTarget(&gone);
        input.Dispatch(4, InputManager::Released);
    });
    input.BindInput(k_keyW, InputManager::Released, &gone, &Target::Fire);
    input.BindInput(k_keyW, InputManager::Released, &after, &Target::Fire);
    input.BindFunction(4, InputManager::Released, [&log] { log.push_back("nested"); });

    input.Dispatch(k_keyW, InputManager::Released);
    // The nested dispatch neither cleared nor extended the outer list: "after" still fired,
    // the removed binding did not, the new one waits for the next event.
    EXPECT_EQ(log, (std::vector<std::string>{"first", "nested", "after"}));
    log.clear();
    input.Dispatch(k_keyW, InputManager::Released);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "nested", "after", "late"}));
}

TEST(InputManager, ATargetThatUnbindsOnDestructionIsNeverCalledAgain) {
    InputManager input;
    std::vector<std::string> log;
    for (int cycle = 0; cycle < 100; ++cycle) {
        auto* project = new Target(log, "project");
        input.BindInput(28, InputManager::Released, project, &Target::Fire);
        input.BindInput(48, InputManager::Released, project, &Target::Fire);
        input.Dispatch(28, InputManager::Released);
        input.UnbindTarget(project);
        delete project;
        // A project closed: its keys reach nothing (AddressSanitizer would see a call).
        input.Dispatch(28, InputManager::Released);
        input.Dispatch(48, InputManager::Released);
    }
    EXPECT_EQ(log.size(), 100u);
    EXPECT_EQ(input.GetBindingCount(28), 0u);
    EXPECT_EQ(input.GetBindingCount(48), 0u);
}

TEST(InputManager, ATargetDestroyedByItsOwnCallbackIsNotCalledAgainInThatDispatch) {
    InputManager input;
    std::vector<std::string> log;
    auto* project = new Target(log, "project");
    // The first binding closes the project (as a key that closes it would); its second
    // binding to the same key is still pending in this dispatch.
    input.BindFunction(28, InputManager::Released, [&] {
        input.UnbindTarget(project);
        delete project;
        project = nullptr;
    });
    input.BindInput(28, InputManager::Released, project, &Target::Fire);
    input.Dispatch(28, InputManager::Released);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(input.GetBindingCount(28), 1u);
}

}  // namespace

namespace {

// A paused menu switches its own bindings off and on again; the others keep theirs and their
// order, also when an owner's bindings are removed for good.
TEST(InputManager, OwnerBindingsSwitchOffAndGoWithoutDisturbingOthers) {
    std::vector<std::string> log;
    Target a(log, "a"), b(log, "b");
    InputManager input;
    input.BindInput(k_keyW, InputManager::Released, &a, &Target::Fire);
    input.BindFunction(k_keyW, InputManager::Released, [&] { log.push_back("b-fn"); }, &b);
    input.BindInput(k_keyW, InputManager::Released, &b, &Target::Fire);
    input.BindInput(k_keyW + 1, InputManager::Released, &a, &Target::Fire);

    input.SetOwnerBindingsEnabled(&a, false);
    input.Dispatch(k_keyW, InputManager::Released);
    input.Dispatch(k_keyW + 1, InputManager::Released);
    input.SetOwnerBindingsEnabled(&a, true);
    input.Dispatch(k_keyW + 1, InputManager::Released);
    input.RemoveOwnerBindings(&b);
    input.Dispatch(k_keyW, InputManager::Released);
    EXPECT_EQ(log, (std::vector<std::string>{"b-fn", "b", "a", "a"}));
    EXPECT_EQ(input.GetBindingCount(k_keyW), 1u);
    input.SetOwnerBindingsEnabled(nullptr, false);
    input.RemoveOwnerBindings(nullptr);
    EXPECT_EQ(input.GetBindingCount(k_keyW + 1), 1u) << "no owner: nothing changes";
}

}  // namespace
