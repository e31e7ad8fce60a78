#include "interactiveobject/objectscene.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "interactiveobject/interactiveobject.h"

namespace {

std::shared_ptr<InteractiveSphere> SphereAt(const glm::vec3& position, int priority = 0, float radius = 1.0f) {
    auto sphere = std::make_shared<InteractiveSphere>();
    sphere->m_position = position;
    sphere->m_priority = priority;
    sphere->SetRadius(radius);
    return sphere;
}

TEST(ObjectSceneTest, ClosestObjectPriorityTable) {
    // Both spheres are hit at the origin; "near" is 0.1 away, "far" 0.5.
    struct Case {
        int nearPriority;
        int farPriority;
        bool nearFirst;
        bool expectNear;
    };
    const Case cases[] = {
        {0, 0, true, true},
        {0, 0, false, true},
        {0, 1, true, false},  // the higher priority met later wins
        {0, 1, false, true},  // met first, then the nearer one of priority 0 still wins
        {1, 0, true, true},
        {2, 1, false, true},
    };
    for (const Case& c : cases) {
        ObjectScene scene;
        auto nearOne = SphereAt({0.1f, 0, 0}, c.nearPriority);
        auto farOne = SphereAt({0.5f, 0, 0}, c.farPriority);
        if (c.nearFirst) {
            scene.AddAll({nearOne, farOne}, "Default");
        } else {
            scene.AddAll({farOne, nearOne}, "Default");
        }
        auto best = scene.GetClosestObject(glm::vec3(0.0f), 0.0f);
        EXPECT_EQ(best, c.expectNear ? std::shared_ptr<InteractiveObject>(nearOne) : farOne)
            << c.nearPriority << "/" << c.farPriority << " nearFirst " << c.nearFirst;
    }
}

TEST(ObjectSceneTest, EquallyNearKeepsTheFirstAndMissesGiveNothing) {
    ObjectScene scene;
    auto a = SphereAt({0.2f, 0, 0});
    auto b = SphereAt({-0.2f, 0, 0});
    scene.Add(a, "Default");
    scene.Add(b, "Default");
    EXPECT_EQ(scene.GetClosestObject(glm::vec3(0.0f), 0.0f), a);
    EXPECT_EQ(scene.GetClosestObject(glm::vec3(10.0f), 0.0f), nullptr);
}

TEST(ObjectSceneTest, DisabledObjectIsNeverReturned) {
    ObjectScene scene;
    auto box = std::make_shared<InteractiveBox>();  // its own hit test ignores the flag
    box->m_size = glm::vec3(1.0f);
    box->m_enabled = false;
    scene.Add(box, "PDB");
    ASSERT_TRUE(box->HitTest(glm::vec3(0.5f), 0.0f));
    EXPECT_EQ(scene.GetClosestObject(glm::vec3(0.5f), 0.0f), nullptr);
    box->m_enabled = true;
    EXPECT_EQ(scene.GetClosestObject(glm::vec3(0.5f), 0.0f), box);
}

TEST(ObjectSceneTest, RemoveTakesTheFirstEntryAndTheLastFillsIn) {
    ObjectScene scene;
    auto a = SphereAt({0, 0, 0});
    auto b = SphereAt({5, 0, 0});
    scene.AddAll({a, b, a}, "Default");
    EXPECT_TRUE(scene.Remove(a, "Default"));
    EXPECT_EQ(scene.GetGroupSize("Default"), 2u);
    // The second entry of a is still there.
    EXPECT_EQ(scene.GetClosestObject(glm::vec3(0.0f), 0.0f), a);
    EXPECT_TRUE(scene.Remove(a, "Default"));
    EXPECT_FALSE(scene.Remove(a, "Default"));
    EXPECT_FALSE(scene.Remove(b, "MVD"));  // unknown group
    EXPECT_EQ(scene.GetGroupSize("Default"), 1u);
    scene.Add(nullptr, "Default");  // an empty pointer is no entry
    EXPECT_EQ(scene.GetGroupSize("Default"), 1u);
}

TEST(ObjectSceneTest, ClearGroupKeepsTheGroupUsable) {
    ObjectScene scene;
    auto a = SphereAt({0, 0, 0});
    scene.Add(a, "MVD");
    scene.ClearGroup("MVD");
    scene.ClearGroup("nothing");
    EXPECT_FALSE(scene.Remove(a, "MVD"));
    EXPECT_EQ(scene.GetClosestObject(glm::vec3(0.0f), 0.0f), nullptr);
    scene.Add(a, "MVD");
    EXPECT_EQ(scene.GetClosestObject(glm::vec3(0.0f), 0.0f), a);
}

TEST(ObjectSceneTest, UpdateDropsObjectsOnlyTheRegistryHolds) {
    ObjectScene scene;
    auto kept = SphereAt({0, 0, 0});
    auto dropped = SphereAt({1, 0, 0});
    std::weak_ptr<InteractiveSphere> watch = dropped;
    scene.Add(kept, "Default");
    scene.Add(dropped, "Default");
    scene.Update();
    EXPECT_EQ(scene.GetGroupSize("Default"), 2u);
    dropped.reset();
    EXPECT_FALSE(watch.expired());  // the registry still holds it until the next update
    scene.Update();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(scene.GetGroupSize("Default"), 1u);
    EXPECT_TRUE(scene.Remove(kept, "Default"));
}

TEST(ObjectSceneTest, UpdateDropsAnObjectEnteredSeveralTimes) {
    ObjectScene scene;
    auto owned = SphereAt({0, 0, 0});
    std::weak_ptr<InteractiveSphere> watch = owned;
    scene.Add(owned, "Default");
    scene.Add(owned, "Default");
    scene.Add(owned, "PDB");
    scene.Update();
    EXPECT_EQ(scene.GetGroupSize("Default") + scene.GetGroupSize("PDB"), 3u);
    owned.reset();
    scene.Update();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(scene.GetGroupSize("Default") + scene.GetGroupSize("PDB"), 0u);
}

TEST(ObjectSceneTest, ObjectReleasedByTheRegistryMayCallBackIntoIt) {
    // The last release runs the object's destructor, here through a callback capture that
    // removes a sibling: the registry must not hold its lock while releasing.
    ObjectScene scene;
    auto sibling = SphereAt({3, 0, 0});
    struct Remover {
        ObjectScene* scene;
        std::shared_ptr<InteractiveObject> sibling;
        ~Remover() { scene->Remove(sibling, "Default"); }
    };
    {
        auto owner = SphereAt({0, 0, 0});
        auto remover = std::make_shared<Remover>(Remover{&scene, sibling});
        owner->SetOnGrab([remover] {});
        scene.Add(owner, "Default");
        scene.Add(sibling, "Default");
    }
    scene.Update();  // drops owner; its callback's capture removes the sibling
    EXPECT_EQ(scene.GetGroupSize("Default"), 0u);

    auto again = SphereAt({0, 0, 0});
    auto remover = std::make_shared<Remover>(Remover{&scene, sibling});
    again->SetOnGrab([remover] {});
    remover.reset();
    scene.Add(again, "Default");
    scene.Add(sibling, "Default");
    EXPECT_TRUE(scene.Remove(again, "Default"));
    again.reset();  // the registry's reference was the last: released outside the lock
    EXPECT_EQ(scene.GetGroupSize("Default"), 0u);
}

// Owner threads add objects (some twice, some in two groups), keep some and drop others,
// while the frame thread runs Update and queries. An object whose owner still holds it must
// never be dropped: the owner's later Remove has to find it. Every dropped object is gone
// after the final Update.
TEST(ObjectSceneTest, ConcurrentOwnersAndUpdates) {
    ObjectScene scene;
    constexpr int k_threads = 4;
    constexpr int k_rounds = 400;
    std::atomic<int> running{k_threads};
    std::atomic<int> lostWhileHeld{0};
    std::vector<std::weak_ptr<InteractiveObject>> droppedWatch[k_threads];
    std::vector<std::thread> owners;
    for (int t = 0; t < k_threads; ++t) {
        owners.emplace_back([&, t] {
            const std::string group = t % 2 ? "Default" : "PDB";
            for (int round = 0; round < k_rounds; ++round) {
                auto held = SphereAt({float(t), float(round), 0});
                auto dropped = SphereAt({float(t), float(round), 1});
                scene.Add(held, group);
                if (round % 3 == 0) scene.Add(held, "MVD");
                scene.AddAll({dropped, dropped}, group);
                droppedWatch[t].push_back(dropped);
                dropped.reset();
                std::this_thread::yield();
                if (!scene.Remove(held, group)) lostWhileHeld.fetch_add(1);
                if (round % 3 == 0 && !scene.Remove(held, "MVD")) lostWhileHeld.fetch_add(1);
            }
            running.fetch_sub(1);
        });
    }
    int updates = 0;
    while (running.load() > 0) {
        scene.Update();
        scene.GetClosestObject(glm::vec3(1.0f, 100.0f, 0.5f), 0.1f);
        ++updates;
    }
    for (std::thread& owner : owners) owner.join();
    scene.Update();
    EXPECT_EQ(lostWhileHeld.load(), 0);
    EXPECT_GT(updates, 0);
    for (const auto& list : droppedWatch)
        for (const auto& watch : list) EXPECT_TRUE(watch.expired());
    EXPECT_EQ(scene.GetGroupSize("Default") + scene.GetGroupSize("PDB") + scene.GetGroupSize("MVD"), 0u);
}

}  // namespace
