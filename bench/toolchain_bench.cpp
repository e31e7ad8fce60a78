// The hands' tools per frame: ToolchainManager::Update and NonGUIDraw with a tool in each local
// hand (the transformation and cut-plane tools of the shipped tool list, their controller
// model with its moving parts) and 31 other users whose 62 hands hold the transformation tool,
// against drawing the same 64 controller models directly (one loaded model posed 64 times), in
// turns in the same run: microseconds per frame (median, p10-p90 spread) and heap allocations
// of the frame's thread per frame after warm-up. The other users' hands come from a prepared
// list as the shared world state would give them. Button labels need the core's geometry
// renderer and are not drawn here (their keys and texts are still looked up). Run under xvfb-run from the build's bench folder (the
// resource archive is ../data.kz).
#include <epoxy/gl.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "allocationcounter.h"
#include "timedframe.h"
#include "menuwindow.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzcamera.h"
#include "kzframework/kzfilesystem/kzdataarchive.h"
#include "rendering/kzscene/kzmodel.h"
#include "rendering/kzscene/kzmodelloader.h"
#include "rendering/kzscene/kzscenenode.h"
#include "rendering/kzvr/kzvrcontroller.h"
#include "kzframework/kzvrworldtransform.h"
#include "materialmanager/materialfactory.h"
#include "toolchain/componentregistry.h"
#include "toolchain/defaulttoolscene.h"
#include "toolchain/toolchainmanager.h"
#include "benchconditions.h"

namespace {

constexpr int k_users = 31;

// A hand of user `slot` standing on a ring around the viewer, turned towards it.
glm::mat4 HandPose(int slot, bool right, float t) {
    const float angle = 6.2831853f * static_cast<float>(slot) / static_cast<float>(k_users);
    const glm::vec3 at(1.6f * std::sin(angle), 1.6f * -std::cos(angle), 1.1f + 0.05f * std::sin(t + float(slot)));
    glm::mat4 pose = glm::rotate(glm::mat4(1.0f), angle + 3.1415927f, glm::vec3(0.0f, 0.0f, 1.0f));
    pose[3] = glm::vec4(at + glm::vec3(pose * glm::vec4(right ? 0.2f : -0.2f, 0.0f, 0.0f, 0.0f)), 1.0f);
    return pose;
}

}  // namespace

int main() {
    LoggingFunc = nullptr;
    int width = 0, height = 0;
    auto window = OpenMenuWindow(1280, 720, width, height);
    if (!window) return 1;
    const KZ::ZipReaderPtr archive = KZ::MountDataArchive();
    if (!archive) {
        std::fprintf(stderr, "toolchain_bench: no data.kz (run from the build's bench folder)\n");
        return 1;
    }
    MaterialFactory materials;
    materials.LoadMaterialList();
    KZ::VRWorldTransform world;

    float clock = 0.0f;
    ToolchainServices services;
    services.world = &world;
    services.context.world = &world;
    services.context.materials = [&materials] { return &materials; };
    auto registry = std::make_shared<ComponentRegistry>();
    registry->RegisterAll();
    services.registry = registry;
    // The room's hands, refilled in place each frame as the world state's reader does.
    services.remoteHands = [&clock](std::vector<RemoteHand>& hands) {
        hands.resize(2 * k_users);
        for (int slot = 0; slot < k_users; ++slot)
            for (int right = 0; right < 2; ++right) {
                RemoteHand& hand = hands[size_t(2 * slot + right)];
                hand.slot = slot + 1;
                hand.right = right == 1;
                hand.pose = HandPose(slot, hand.right, clock);
                hand.tool = "transformTool";
            }
    };
    auto manager = std::make_shared<ToolchainManager>(services);
    manager->Init();
    auto right = std::make_shared<KZ::VR::DesktopController>("right");
    auto left = std::make_shared<KZ::VR::DesktopController>("left");
    right->SetPosition(glm::vec3(0.2f, 1.1f, -0.3f));
    left->SetPosition(glm::vec3(-0.2f, 1.1f, -0.3f));
    manager->OnControllersChanged({right, left}, left, right);
    manager->SetTool(false, "CutplaneTool");
    if (manager->GetRightToolName() != "transformTool" || !manager->GetTool(true)->GetScene() ||
        !manager->GetTool(true)->GetScene()->GetControllerModel()) {
        std::fprintf(stderr, "toolchain_bench: the transformation tool or its controller model did not load\n");
        return 1;
    }

    std::unique_ptr<KZ::SceneNode> direct;
    {
        KZ::ModelLoader loader;
        loader.SetMaterialFactory(&materials);
        direct = loader.Load(std::filesystem::path("models/Controller/Controller.bdae"), false);
    }
    if (!direct) return 1;
    direct->UploadMeshes(true);
    direct->UpdateProxyVisibility(true);
    // As the tools show it: the touch-pad marker and the highlight surface hidden.
    for (const char* hidden : {"track_pip_group1", "body_highlight"})
        if (KZ::SceneNode* node = direct->FindChild(hidden)) node->m_visible = 0;
    if (direct->m_localMatrix.empty()) direct->m_localMatrix.resize(1);
    KZ::Model directModel;

    KZ::Camera camera;
    camera.SetPerspective(90.0f, static_cast<float>(width) / static_cast<float>(height));
    camera.SetNearFar(0.05f, 20.0f);
    camera.SetPosition(glm::vec3(0.0f, 0.0f, 1.7f));
    camera.SetTarget(glm::vec3(0.0f, -1.0f, 1.1f));
    camera.SetUp(glm::vec3(0.0f, 0.0f, 1.0f));
    camera.UpdateProjection();
    camera.UpdateMatrices();
    glEnable(GL_DEPTH_TEST);
    const float dt = 1.0f / 90.0f;

    auto clear = [&] {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, width, height);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    };
    auto tools = [&] {
        clock += dt;
        // The trigger of the right hand goes up and down, the stick turns.
        right->SetRotation(glm::rotate(glm::mat4(1.0f), 0.3f * std::sin(clock), glm::vec3(1.0f, 0.0f, 0.0f)));
        manager->Update(dt);
        clear();
        manager->NonGUIDraw(camera);
    };
    auto reference = [&] {
        clear();
        for (int hand = 0; hand < 2 + 2 * k_users; ++hand) {
            direct->m_localMatrix[0] = hand < 2 ? glm::translate(glm::mat4(1.0f), glm::vec3(hand ? -0.2f : 0.2f, 1.1f, -0.3f))
                                                : HandPose((hand - 2) / 2, hand % 2 == 1, clock);
            direct->MarkDirty();
            directModel.SetRootNode(direct.get()).Draw(camera);
        }
    };

    const int warmup = 60, frames = 900;
    MenuBenchSamples toolSamples, referenceSamples;
    uint64_t toolAllocations = 0, referenceAllocations = 0;
    TimeRoundsInTurns(warmup, frames, tools, toolSamples, toolAllocations,
                      reference, referenceSamples, referenceAllocations);
    const int drawn = manager->GetRemoteHandsDrawn();
    const double toolMedian = toolSamples.Percentile(50), referenceMedian = referenceSamples.Percentile(50);
    std::printf("hands' tools, %d x %d window, 2 local tools + %d remote hands drawn, %d frames each, in turns\n", width,
                height, drawn, frames);
    std::printf("Update + NonGUIDraw: %.1f us per frame (p10-p90 spread %.1f us), %.3f allocations per frame\n", toolMedian,
                toolSamples.Spread(), static_cast<double>(toolAllocations) / frames);
    std::printf("reference, the same %d controller models drawn directly: %.1f us per frame (spread %.1f us), %.3f "
                "allocations per frame\n",
                2 + 2 * k_users, referenceMedian, referenceSamples.Spread(), static_cast<double>(referenceAllocations) / frames);
    std::printf("ratio tools / direct: %.3fx (goal within 1.2x)\n", toolMedian / referenceMedian);
    BenchConditions::PrintLoad();
    return drawn == 2 * k_users ? 0 : 1;
}
