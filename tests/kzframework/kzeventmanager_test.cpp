/*
 * Drives an event manager with a small recording receiver and compares a shared text log with the
 * calls that each scenario should cause. A receiver is registered per event type with a bit mask,
 * an event is sent with another mask, and the log then shows who was called and in which order.
 * Some cases change registrations from inside a callback, destroy receivers or the manager, or
 * copy a receiver, so lifetime rules are fixed here as well as routing. Logs are declared before
 * the listeners, which keep a reference to them.
 */
#include "kzframework/kzeventmanager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kzframework/kzbasicevents.h"

namespace {

using KZ::BasicEvents::OnKeyEvent;
using KZ::BasicEvents::OnScrollEvent;

// Receives key and scroll events and records them as "<name>:<key>" / "<name>:scroll".
class Listener : public KZ::EventReceiver<OnKeyEvent>, public KZ::EventReceiver<OnScrollEvent> {
public:
    // The log is taken by reference, so the listeners of one test append to the same vector and
    // their relative order can be compared.
    Listener(std::string name, std::vector<std::string>& log) : m_name(std::move(name)), m_log(log) {}
    void EventReceiver_OnEvent(const OnKeyEvent& event) override {
        m_log.push_back(m_name + ":" + std::to_string(event.key));
        // The hook runs after the entry is logged, so events sent from within it are recorded
        // behind this one. An empty std::function must be skipped, since calling it throws.
        if (m_onKey) m_onKey(event);
    }
    void EventReceiver_OnEvent(const OnScrollEvent&) override { m_log.push_back(m_name + ":scroll"); }

    std::function<void(const OnKeyEvent&)> m_onKey;

private:
    std::string m_name;
    std::vector<std::string>& m_log;
};

OnKeyEvent Key(int32_t code) {
    OnKeyEvent event;
    event.key = code;
    return event;
}

TEST(EventManagerTest, DeliveryFollowsTypeAndMask) {
    KZ::EventManager manager;
    std::vector<std::string> log;
    Listener narrow("narrow", log);
    Listener all("all", log);
    manager.AddReceiver<OnKeyEvent>(&narrow, 0x02);
    manager.AddReceiver<OnKeyEvent>(&all);
    manager.AddReceiver<OnScrollEvent>(&all);

    // A receiver is called when its mask and the send mask share a bit: 0x06 & 0x02 is not zero
    // and reaches narrow, while 0x01 and 0x80 miss it. The receiver added without a mask hears all
    // three, and a send mask of 0 reaches nobody.
    const struct {
        uint8_t sendMask;
        std::vector<std::string> expected;
    } cases[] = {
        {0x06, {"narrow:1", "all:1"}},
        {0x01, {"all:1"}},
        {0x80, {"all:1"}},
        {0x00, {}},
    };
    for (const auto& c : cases) {
        log.clear();
        manager.SendEvent(Key(1), c.sendMask);
        // The cast prints the mask as a number; a uint8_t would be streamed as a character.
        EXPECT_EQ(log, c.expected) << int(c.sendMask);
    }
    log.clear();
    manager.SendEvent(OnScrollEvent{}, 0xFF);
    EXPECT_EQ(log, std::vector<std::string>{"all:scroll"}) << "scroll goes only to the scroll channel";
}

TEST(EventManagerTest, SendingAnUnregisteredTypeCallsNobody) {
    struct Unheard {};
    KZ::EventManager manager;
    manager.SendEvent(Unheard{}, 0xFF);
    EXPECT_EQ(manager.GetChannel<Unheard>().GetReceiverCount(), 0u);
}

TEST(EventManagerTest, AddingTwiceKeepsOneEntryAndTheLastMaskWhichStaysEditable) {
    KZ::EventManager manager;
    std::vector<std::string> log;
    Listener first("first", log);
    Listener second("second", log);
    manager.AddReceiver<OnKeyEvent>(&first, 0x01);
    manager.AddReceiver<OnKeyEvent>(&second);
    // Adding a known receiver again returns a reference to its stored mask: the count stays 2, and
    // 0x04 replaces 0x01 instead of being merged with it.
    uint8_t& mask = manager.AddReceiver<OnKeyEvent>(&first, 0x04);
    EXPECT_EQ(manager.GetChannel<OnKeyEvent>().GetReceiverCount(), 2u);
    EXPECT_EQ(first.KZ::EventReceiver<OnKeyEvent>::GetEventManager(), &manager);

    manager.SendEvent(Key(2), 0x01);
    EXPECT_EQ(log, std::vector<std::string>{"second:2"});
    log.clear();
    manager.SendEvent(Key(3), 0x04);
    EXPECT_EQ(log, (std::vector<std::string>{"first:3", "second:3"})) << "order of first registration";
    log.clear();
    // Writing through the reference changes the live registration, so the send with 0x01 that
    // missed first above now reaches it.
    mask = 0x01;
    manager.SendEvent(Key(4), 0x01);
    EXPECT_EQ(log, (std::vector<std::string>{"first:4", "second:4"}));
}

TEST(EventManagerTest, DisabledObjectsHearNothingOnAnyChannel) {
    KZ::EventManager manager;
    std::vector<std::string> log;
    Listener listener("l", log);
    manager.AddReceiver<OnKeyEvent>(&listener, 0x08);
    manager.AddReceiver<OnScrollEvent>(&listener, 0x08);
    // One call on the object silences both event types; the registrations and their masks stay in
    // place.
    listener.SetEventsDisabled(true);
    manager.SendEvent(Key(1), 0xFF);
    manager.SendEvent(OnScrollEvent{}, 0xFF);
    EXPECT_TRUE(log.empty());
    listener.SetEventsDisabled(false);
    manager.SendEvent(Key(2), 0x08);
    // 0x01 shares no bit with the mask 0x08, so key 3 must leave no entry.
    manager.SendEvent(Key(3), 0x01);
    EXPECT_EQ(log, std::vector<std::string>{"l:2"}) << "the old mask still applies";
}

TEST(EventManagerTest, ChangesDuringDeliveryAreSafe) {
    KZ::EventManager manager;
    std::vector<std::string> log;
    auto first = std::make_unique<Listener>("first", log);
    auto doomed = std::make_unique<Listener>("doomed", log);
    Listener silenced("silenced", log);
    Listener late("late", log);
    manager.AddReceiver<OnKeyEvent>(first.get());
    manager.AddReceiver<OnKeyEvent>(doomed.get());
    manager.AddReceiver<OnKeyEvent>(&silenced);

    first->m_onKey = [&](const OnKeyEvent& event) {
        // The changes are made for key 1 alone. Repeated on key 2, they would disable silenced
        // again and it would be missing from the second log.
        if (event.key != 1) return;
        doomed.reset();                      // destroyed mid-delivery: must not be called
        silenced.SetEventsDisabled(true);    // disabled mid-delivery: skipped from now on
        manager.AddReceiver<OnKeyEvent>(&late);  // registered mid-delivery: next send
    };
    manager.SendEvent(Key(1), 0xFF);
    EXPECT_EQ(log, std::vector<std::string>{"first:1"});

    log.clear();
    silenced.SetEventsDisabled(false);
    manager.SendEvent(Key(2), 0xFF);
    EXPECT_EQ(log, (std::vector<std::string>{"first:2", "silenced:2", "late:2"}));
}

TEST(EventManagerTest, NestedSendOfTheSameTypeLeavesTheOuterDeliveryIntact) {
    KZ::EventManager manager;
    std::vector<std::string> log;
    Listener outer("outer", log);
    auto inner = std::make_unique<Listener>("inner", log);
    Listener last("last", log);
    manager.AddReceiver<OnKeyEvent>(&outer);
    manager.AddReceiver<OnKeyEvent>(inner.get());
    manager.AddReceiver<OnKeyEvent>(&last);
    outer.m_onKey = [&](const OnKeyEvent& event) {
        // The key check ends the recursion: the nested event carries key 2 and sends nothing
        // further.
        if (event.key == 1) manager.SendEvent(Key(2), 0xFF);
    };
    inner->m_onKey = [&](const OnKeyEvent& event) {
        // Must stay the last statement: the reset destroys the listener and with it the function
        // being run, so its captures are gone afterwards.
        if (event.key == 2) inner.reset();  // dies inside the nested send
    };
    manager.SendEvent(Key(1), 0xFF);
    // The nested round runs in full before the outer one moves on: outer:1, then outer:2, inner:2,
    // last:2, then last:1. There is no inner:1, because inner was destroyed before the outer round
    // got to it.
    EXPECT_EQ(log, (std::vector<std::string>{"outer:1", "outer:2", "inner:2", "last:2", "last:1"}));
}

TEST(EventManagerTest, RemovalAndDestructionUnregister) {
    KZ::EventManager manager;
    std::vector<std::string> log;
    Listener kept("kept", log);
    {
        // Goes out of scope while still registered on two channels, so its destructor has to
        // remove it from both; the two counts at the end check this.
        Listener gone("gone", log);
        manager.AddReceiver<OnKeyEvent>(&gone);
        manager.AddReceiver<OnScrollEvent>(&gone);
    }
    manager.AddReceiver<OnKeyEvent>(&kept);
    manager.RemoveReceiver<OnKeyEvent>(&kept);
    manager.RemoveReceiver<OnKeyEvent>(&kept);  // absent: nothing happens
    // Removal ends the registration but leaves the receiver's pointer to the manager set.
    EXPECT_EQ(kept.KZ::EventReceiver<OnKeyEvent>::GetEventManager(), &manager);
    manager.SendEvent(Key(1), 0xFF);
    manager.SendEvent(OnScrollEvent{}, 0xFF);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(manager.GetChannel<OnKeyEvent>().GetReceiverCount(), 0u);
    EXPECT_EQ(manager.GetChannel<OnScrollEvent>().GetReceiverCount(), 0u);
}

TEST(EventManagerTest, ReceiverOutlivingItsManagerForgetsIt) {
    std::vector<std::string> log;
    Listener survivor("survivor", log);
    {
        KZ::EventManager manager;
        manager.AddReceiver<OnKeyEvent>(&survivor);
    }
    // The manager died first, so it had to clear the pointer that the receiver kept to it.
    EXPECT_EQ(survivor.KZ::EventReceiver<OnKeyEvent>::GetEventManager(), nullptr);
}  // destroying the survivor must not touch the dead manager (ASan would see it)

TEST(EventManagerTest, CopiesKnowTheManagerButAreNotRegistered) {
    KZ::EventManager manager;
    std::vector<std::string> log;
    Listener original("original", log);
    manager.AddReceiver<OnKeyEvent>(&original);
    original.SetEventsDisabled(true);
    {
        Listener copy(original);
        EXPECT_EQ(copy.KZ::EventReceiver<OnKeyEvent>::GetEventManager(), &manager);
        // The original is disabled during this send, so an entry in the log could come from the
        // copy alone.
        manager.SendEvent(Key(1), 0xFF);
        EXPECT_TRUE(log.empty());
        original.SetEventsDisabled(false);
    }  // the copy's destructor removes nothing of the original
    manager.SendEvent(Key(2), 0xFF);
    EXPECT_EQ(log, std::vector<std::string>{"original:2"});
}

TEST(EventManagerTest, TypeIdentifiersBelongToTheProcessInOrderOfFirstUse) {
    // Local types cannot have been used by another test, so their identifiers are still unassigned
    // here.
    struct FreshA {};
    struct FreshB {};
    KZ::EventManager first;
    KZ::EventManager second;
    first.GetChannel<FreshA>();
    second.GetChannel<FreshB>();
    // Each type is first used through a different manager, yet the numbers follow each other,
    // which shows that the managers share one numbering.
    const int32_t a = KZ::EventTypeId<FreshA>();
    EXPECT_EQ(KZ::EventTypeId<FreshB>(), a + 1);
    second.GetChannel<FreshA>();
    EXPECT_EQ(KZ::EventTypeId<FreshA>(), a);
}

TEST(EventManagerTest, NullReceiverIsRefused) {
    KZ::EventManager manager;
    manager.AddReceiver<OnKeyEvent>(nullptr, 0xFF);
    manager.RemoveReceiver<OnKeyEvent>(nullptr);
    EXPECT_EQ(manager.GetChannel<OnKeyEvent>().GetReceiverCount(), 0u);
}

}  // namespace

namespace {

// Removal by address reaches the channel that holds the receiver, whatever its type; the
// others and the remaining receivers stay. Removal during a delivery skips the receiver.
TEST(EventManagerTest, RemoveReceiverEverywhereFindsTheReceiverByAddress) {
    KZ::EventManager manager;
    std::vector<std::string> log;
    Listener first("first", log), second("second", log);
    manager.AddReceiver<OnKeyEvent>(&first);
    manager.AddReceiver<OnScrollEvent>(&first);
    manager.AddReceiver<OnKeyEvent>(&second);
    first.m_onKey = [&](const OnKeyEvent&) {
        // The cast picks the address to look for: the two receiver bases of a Listener lie at
        // different addresses, and the key channel holds the key base.
        manager.RemoveReceiverEverywhere(static_cast<KZ::EventReceiver<OnKeyEvent>*>(&second));
    };
    // second comes after first in the order, so it is removed before its turn and logs nothing. On
    // key 2 the hook removes it again, which must be harmless.
    manager.SendEvent(Key(1), 0xFF);
    manager.SendEvent(Key(2), 0xFF);
    manager.SendEvent(OnScrollEvent{}, 0xFF);
    manager.RemoveReceiverEverywhere(nullptr);
    // Passing the scroll base leaves first on the key channel, hence one scroll entry in the log
    // and a key count of 1.
    manager.RemoveReceiverEverywhere(static_cast<KZ::EventReceiver<OnScrollEvent>*>(&first));
    manager.SendEvent(OnScrollEvent{}, 0xFF);
    EXPECT_EQ(log, (std::vector<std::string>{"first:1", "first:2", "first:scroll"}));
    EXPECT_EQ(manager.GetChannel<OnKeyEvent>().GetReceiverCount(), 1u);
}

}  // namespace
