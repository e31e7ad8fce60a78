/*
 * Exercises the scene tree, the draw list that a model collects from it, and single render
 * proxies. Nodes hang below a root on the stack and compute world matrices from their parents;
 * SetRootNode copies the proxies of visible nodes into the model together with those matrices. The
 * tests fix when cached matrices are refreshed, what Clear releases and what it keeps for the next
 * frame, and that an incomplete proxy logs its reason once. The last test checks the model's clock
 * against real sleeps.
 */
#include "rendering/kzscene/kzscenenode.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <glm/gtc/matrix_transform.hpp>

#include "rendering/kzscene/kzmesh.h"
#include "rendering/kzscene/kzmodel.h"
#include "support/testsupport.h"

namespace {

using KZ::RenderProxy;
using KZ::SceneNode;

// The search resumes one character after each match, so overlapping matches count as well: "aa"
// occurs twice in "aaa".
size_t Count(const std::string& text, const std::string& needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

// The offset ends up in column 3, which is why the tests read index [3] of a matrix.
glm::mat4 Translation(float x, float y, float z) { return glm::translate(glm::mat4(1.0f), glm::vec3(x, y, z)); }

TEST(SceneNode, WorldMatricesFollowTheParentsAfterMarkDirty) {
    SceneNode root("root", false);
    auto* a = new SceneNode("A", &root);
    auto* b = new SceneNode("B", &root);
    root.AddChild(a);
    a->AddChild(b);
    a->m_localMatrix.front() = Translation(1, 0, 0);
    b->m_localMatrix.front() = Translation(0, 2, 0);
    // This call also fills the cache that the next check depends on.
    EXPECT_EQ(glm::vec3(b->GetWorldMatrix()[3]), glm::vec3(1, 2, 0));
    a->m_localMatrix.front() = Translation(5, 0, 0);
    EXPECT_EQ(glm::vec3(b->GetWorldMatrix()[3]), glm::vec3(1, 2, 0));  // cached until marked
    // Marking the parent is enough: the child b picks up the new offset too.
    a->MarkDirty();
    EXPECT_EQ(glm::vec3(b->GetWorldMatrix()[3]), glm::vec3(5, 2, 0));
    // The search includes the node it starts from, and reaches grandchildren.
    EXPECT_EQ(root.FindChild("root"), &root);
    EXPECT_EQ(root.FindChild("B"), b);
    EXPECT_EQ(root.FindChild("C"), nullptr);
    // A is the root's one direct child, so index 1 is already out of range and gives null, as does
    // -1.
    EXPECT_EQ(root.GetChild(1), nullptr);
    EXPECT_EQ(root.GetChild(-1), nullptr);
    // A new node's bounds are inverted, minimum above maximum, so they enclose nothing until they
    // are set.
    EXPECT_EQ(a->m_boundsMin, glm::vec3(1e12f));
    EXPECT_EQ(a->m_boundsMax, glm::vec3(-1e24f));
}

TEST(SceneNode, AddChildMovesANodeBetweenParentsAndTrees) {
    SceneNode first("first", false);
    SceneNode second("second", true);
    auto* child = new SceneNode("child", &first);
    auto* grandchild = new SceneNode("grandchild", &first);
    first.AddChild(child);
    child->AddChild(grandchild);
    // The child still has a parent here: AddChild must take it out of the first tree, and its own
    // children must find the new root.
    second.AddChild(child);
    EXPECT_EQ(first.GetChildCount(), 0);
    EXPECT_EQ(second.GetChild(0), child);
    EXPECT_EQ(grandchild->GetRoot(), &second);
    second.SetInstancing(true);
    EXPECT_TRUE(grandchild->GetInstancing());
    second.SetInstancing(false);
    EXPECT_TRUE(grandchild->GetInstancing());  // false reaches only the node itself
}

TEST(Model, DrawListTakesVisibleSubtreesWithWorldMatrices) {
    SceneNode root("root", false);
    auto* shown = new SceneNode("shown", &root);
    auto* hidden = new SceneNode("hidden", &root);
    auto* underHidden = new SceneNode("underHidden", &root);
    root.AddChild(shown);
    root.AddChild(hidden);
    hidden->AddChild(underHidden);
    // Hiding a node also drops everything below it, so underHidden is not listed although it is
    // itself visible.
    hidden->m_visible = 0;
    shown->m_localMatrix.front() = Translation(3, 0, 0);
    shown->m_localMatrix.push_back(glm::mat4(1.0f));  // two instances
    for (SceneNode* node : {shown, hidden, underHidden})
        node->m_renderProxies.emplace_back();
    KZ::Model model;
    model.SetRootNode(&root).SetRootNode(&root);
    ASSERT_EQ(model.GetProxies().size(), 2u);  // the same tree twice: drawn twice
    const RenderProxy& proxy = model.GetProxies()[0];
    ASSERT_EQ(proxy.m_worldMatrix.size(), 2u);
    // The second instance has an identity matrix of its own and still lands at (3, 0, 0): it is
    // placed relative to the node's first matrix.
    EXPECT_EQ(glm::vec3(proxy.m_worldMatrix[1][3]), glm::vec3(3, 0, 0));
    // Comparing this address after the next fill shows that Clear kept the matrix storage.
    const glm::mat4* storage = proxy.m_worldMatrix.data();
    model.Clear();
    EXPECT_TRUE(model.GetProxies().empty());
    // The next frame lists the same tree into the same slots: nothing is allocated anew.
    model.SetRootNode(&root);
    ASSERT_EQ(model.GetProxies().size(), 1u);
    EXPECT_EQ(model.GetProxies()[0].m_worldMatrix.data(), storage);
    EXPECT_EQ(glm::vec3(model.GetProxies()[0].m_worldMatrix[1][3]), glm::vec3(3, 0, 0));
}

// A cleared draw list holds nothing: a mesh its tree dropped is freed, not kept by the list.
TEST(Model, ClearingTheDrawListReleasesItsMeshes) {
    SceneNode root("root", false);
    root.m_renderProxies.emplace_back();
    auto mesh = std::make_shared<KZ::Mesh>();
    std::weak_ptr<KZ::Mesh> watched = mesh;
    // The move leaves the proxy with the one strong reference, so afterwards just the tree and the
    // draw list can keep the mesh alive.
    root.m_renderProxies[0].SetMesh(std::move(mesh));
    KZ::Model model;
    model.SetRootNode(&root);
    model.Clear();
    root.m_renderProxies.clear();
    EXPECT_TRUE(watched.expired());
}

TEST(RenderProxy, ColoursAreStoredLinearAndMatricesAppendPastTheEnd) {
    RenderProxy proxy;
    proxy.SetColor(glm::vec4(0.5f, 1.0f, 0.0f, 0.5f));
    // 0.5 to the power of 2.2 is 0.2176; the piecewise sRGB curve would give 0.2140 and fail.
    // Alpha is stored as given.
    EXPECT_NEAR(proxy.GetColor().r, 0.2176f, 1e-4f);
    EXPECT_EQ(proxy.GetColor().a, 0.5f);
    RenderProxy fresh;
    // A new proxy already has one colour, so adding one makes two.
    fresh.AddColor(glm::vec4(1.0f));
    EXPECT_EQ(fresh.GetColors().size(), 2u);
    // Index 0 is overwritten, while 5 and -1 are out of range and append without filling a gap,
    // which leaves x offsets 1, 2, 3. Index 1 then exists and is replaced in place.
    fresh.SetWorldMatrixAt(Translation(1, 0, 0), 0);
    fresh.SetWorldMatrixAt(Translation(2, 0, 0), 5);
    fresh.SetWorldMatrixAt(Translation(3, 0, 0), -1);
    ASSERT_EQ(fresh.m_worldMatrix.size(), 3u);
    fresh.SetWorldMatrixAt(Translation(9, 0, 0), 1);
    EXPECT_EQ(fresh.m_worldMatrix[1][3].x, 9.0f);
    EXPECT_EQ(fresh.m_worldMatrix[2][3].x, 3.0f);
}

// A proxy lacking its mesh, material instance or world matrix draws nothing and says why
// once, even through the per-frame copies of a model.
TEST(RenderProxy, IncompleteProxyRefusesOnceWithItsReason) {
    struct Case {
        const char* reason;
        void (*setup)(RenderProxy&);
    };
    const Case cases[] = {
        {"no mesh", [](RenderProxy&) {}},
        {"no material instance", [](RenderProxy& p) { p.SetMesh(std::make_shared<KZ::Mesh>()); }},
    };
    for (const Case& test : cases) {
        QvTest::LogRecorder log;
        RenderProxy proxy;
        test.setup(proxy);
        for (int i = 0; i < 3; ++i) {
            // Each pass draws a new copy, so the note that the reason was logged has to be shared
            // between copies; kept per copy, it would give three messages.
            RenderProxy copy = proxy;
            copy.Draw(glm::mat4(1.0f), glm::vec3(0.0f));
        }
        EXPECT_EQ(Count(log.Text(), "Render proxy not drawn"), 1u) << test.reason;
        EXPECT_TRUE(log.Contains(test.reason)) << log.Text();
    }
    QvTest::LogRecorder log;
    RenderProxy noMatrix;
    noMatrix.SetMesh(std::make_shared<KZ::Mesh>());
    // A new proxy comes with a matrix, so it has to be removed. The shader is passed in, so the
    // lack of a material instance does not matter here.
    noMatrix.m_worldMatrix.clear();
    KZ::Shader shader;
    noMatrix.DrawWithShader(shader, glm::mat4(1.0f), glm::vec3(0.0f));
    noMatrix.DrawWithShader(shader, glm::mat4(1.0f), glm::vec3(0.0f));
    EXPECT_TRUE(log.Contains("no world matrix"));
    EXPECT_EQ(Count(log.Text(), "Render proxy not drawn"), 1u);
}

}  // namespace

namespace {

// The model's clock counts the time between calls from its construction on: it neither starts
// at the machine's uptime nor stands still.
TEST(ModelClock, AdvancesByTheMonotonicTimeSinceTheLastCall) {
    KZ::Model model;
    EXPECT_EQ(model.GetTime(), 0.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    model.UpdateClock();
    const float first = model.GetTime();
    // The lower bounds lie below the 40 and 20 ms sleeps to allow for coarse timers; the upper
    // bound of 2 s tolerates a slow machine but not a clock that starts at uptime.
    EXPECT_GE(first, 0.03f);
    EXPECT_LT(first, 2.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    model.UpdateClock();
    EXPECT_GE(model.GetTime() - first, 0.01f);
    EXPECT_LT(model.GetTime() - first, 2.0f);
}

}  // namespace
