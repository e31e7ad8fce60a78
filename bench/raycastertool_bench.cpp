// A cast by hand against the same cast straight through the ray caster, in the same run: the
// ray caster tool places its site at the controller, draws the preview and casts it on the
// trigger's release, and the renderer's rays (raycaster_bench's 256 x 256 grid of 64 samples
// through a porous slab) are analysed; the reference hands the tool's box and the same rays to
// the ray caster directly. The ratio is what the tool adds to a cast.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

#include <glm/gtc/matrix_transform.hpp>

#include "voxels/raster.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "projects/voxelproject/usercoordinateframetransformation.h"
#include "raycaster/raycaster.h"
#include "toolchain/componentregistry.h"
#include "toolchain/components/raycastertool/raycastertoollogic.h"
#include "toolchain/components/raycastertool/raycastertoolregistration.h"
#include "toolchain/radialmenucomponent.h"
#include "benchconditions.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int k_grid = 256;
constexpr int k_samples = 64;
constexpr int k_runs = 5;
const glm::ivec3 k_volume(320, 320, 32);

double Best(const std::function<void()>& work) {
    double best = 1e300;
    for (int i = 0; i < k_runs; ++i) {
        const auto start = Clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

class VolumeHost : public EmptyRayCasterHost {
public:
    Raster raster;
    bool HasCurrentProject() override { return true; }
    bool GetVolume(RayCasterVolume& volume) override {
        volume.stackSize = glm::vec3(k_volume);
        volume.dataType = Raster::R8;
        return true;
    }
    Raster ReadRegion(int, const glm::ivec3& origin, const glm::ivec3& size) override { return raster.Crop(origin, size); }
};

class Hand : public KZ::VR::IHandController {
public:
    Hand() : IHandController("bench", 1) { SetRightHand(true); }
    const std::list<glm::vec2>& GetAxes() override { return m_axes; }
    const std::list<int>& GetButtonStates() override { return m_buttons; }
    void TriggerHapticPulse(float, int) override {}

private:
    std::list<glm::vec2> m_axes{glm::vec2(0.0f)};
    std::list<int> m_buttons{0, 0, 0, 0, 0};
};

}  // namespace

int main() {
    VolumeHost host;
    host.raster = Raster::ConstructEmpty(Raster::R8, k_volume);
    for (int z = 8; z < 24; ++z)
        for (int y = 0; y < k_volume.y; ++y)
            for (int x = 0; x < k_volume.x; ++x) host.raster.GetScanLinePtr(y, z)[x] = (x + 3 * y + 7 * z) % 4 ? 200 : 0;
    std::vector<float> profile(k_samples, 0.0f);
    for (int k = 16; k < 48; ++k) profile[size_t(k)] = 150.0f;
    const std::vector<std::vector<float>> sums(size_t(k_grid) * k_grid, profile);
    const std::vector<std::vector<float>> counts(sums.size(), std::vector<float>(k_samples, 1.0f));

    // The volume in the room at scale 1 (scene units are voxels), the hand above its middle
    // with the box locked axially: rays straight down through the slab.
    UserCoordinateFrameTransformation transformation;
    transformation.SetBoundingBox({-glm::vec3(k_volume) * 0.5f, glm::vec3(k_volume) * 0.5f});
    transformation.SetScale(1.0f);
    RayCaster caster;
    caster.SetHost(&host);
    RayCasterToolServices services;
    services.rayCaster = [&] { return &caster; };
    services.transformation = [&]() -> ITransformation* { return &transformation; };
    services.openVolume = [](glm::vec3& stack, glm::vec3& voxel) {
        stack = glm::vec3(k_volume);
        voxel = glm::vec3(1.0f);
        return true;
    };
    ComponentRegistry registry;
    RegisterRayCasterTool(registry, services);
    Toolchain tool(ToolDescription::Named("RayCasterTool"), true);
    tool.SetRadialMenu(std::make_unique<RadialMenuComponent>(RadialMenuServices{}, true));
    registry.Create(tool, "RayCasterToolLogic");
    auto* logic = tool.GetComponent<RayCasterToolLogic>();
    auto hand = std::make_shared<Hand>();
    tool.m_controller = hand;
    // The first frame sets up the radial menu.
    tool.Update(0.0f);
    // raycaster_bench's box: 320 x 320 voxels across, the 32 planes deep along the rays. The
    // half width is 0.5 of the largest side; the rays are 2 x 0.05 of it, shortened to that on
    // the radial menu (12 frames of 0.0025 from 0.08).
    logic->SetRayLockMode(RayCasterToolLogic::k_axial);
    logic->SetBoxScale(0.5f);
    tool.GetRadialMenu()->Trigger(RadialMenuComponent::k_down, RadialMenuComponent::k_enter);
    for (int i = 0; i < 12; ++i) tool.Update(1.0f / 90.0f);
    tool.GetRadialMenu()->Trigger(RadialMenuComponent::k_down, RadialMenuComponent::k_leave);
    // Pointing down the volume's -z (the grip tilt turned away), from the corner of the box
    // that the site hangs from: the box is then the volume.
    hand->SetRotation(glm::rotate(glm::mat4(1.0f), glm::radians(120.0f), glm::vec3(1.0f, 0.0f, 0.0f)));
    hand->SetPosition({0.0f, -160.0f, 16.0f});
    caster.SetSkipPreview(false);

    glm::mat4 box(1.0f);
    auto byHand = [&] {
        caster.ResetSite();
        tool.Update(1.0f / 90.0f);
        logic->OnButtonUnpress(hand, nullptr, KZ::VR::ButtonTrigger);
        // The site as cast (the analysis may enlarge the box it keeps).
        box = caster.GetBox();
        caster.SetRayResults(sums, {}, counts);
        caster.FindSurfaces();
    };
    byHand();
    auto direct = [&] {
        caster.ResetSite();
        caster.SetSiteTransform(box);
        caster.SetHasActiveSite(true);
        caster.SetRayResults(sums, {}, counts);
        caster.FindSurfaces();
    };
    // Alternated run by run, so that neither profits from a warmer cache or a quieter machine.
    double viaTool = 1e300, reference = 1e300;
    for (int round = 0; round < 3 * k_runs; ++round) {
        const auto start = Clock::now();
        direct();
        const auto middle = Clock::now();
        byHand();
        reference = std::min(reference, std::chrono::duration<double>(middle - start).count());
        viaTool = std::min(viaTool, std::chrono::duration<double>(Clock::now() - middle).count());
    }
    const double frame = Best([&] {
        for (int i = 0; i < 1000; ++i) tool.Update(1.0f / 90.0f);
    }) / 1000.0;
    const glm::vec3 sides = caster.GetSiteDimensions();
    std::printf("ray caster tool: one cast of %dx%d rays x %d samples, box %.0f x %.0f x %.0f voxels (best of %d, alternated)\n",
                k_grid, k_grid, k_samples, sides.x, sides.y, sides.z, 3 * k_runs);
    std::printf("  through the tool (place, preview, trigger, analyse): %8.2f ms\n", viaTool * 1e3);
    std::printf("  reference, the ray caster directly (same box, rays):  %8.2f ms\n", reference * 1e3);
    std::printf("  ratio tool / direct: %.3f (added %.1f %%)\n", viaTool / reference, (viaTool / reference - 1.0) * 100.0);
    std::printf("  the tool's frame (site placed, preview drawn): %.2f us; thickness %.2f, porosity %.3f (expected 0.250)\n",
                frame * 1e6, caster.GetAverageThickness(), caster.GetPorosity());
    BenchConditions::Print(3 * k_runs, "rounds, ours and the reference in turns");
    return 0;
}
