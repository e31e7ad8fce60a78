/*
 * Parses brush strokes from the command line and paints them into the mask of the open voxel
 * project. AddMaskPaintOption appends each valid option to the caller's list; PaintMaskStrokes
 * later works through that list in order, running engine frames after each stroke until it is
 * drawn. The first stroke that fails ends the run, and the strokes before it are not taken back.
 */
#include "apps/qvistor/maskpaintview.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "apps/qvistor/commandfailure.h"
#include "application/core/core.h"
#include "application/core/executiondriver.h"
#include "volume/octreedriver/densevoxelrenderer.h"
#include "projects/voxelproject/voxelproject.h"
#include "application/frame/qvapplication.h"

namespace QvApp {

bool IsMaskPaintOption(const std::string& option) { return option == "--paint" || option == "--unpaint"; }

bool AddMaskPaintOption(std::vector<MaskPaintStroke>& strokes, const std::string& option, const char* value) {
    float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const char* at = value;
    const char* end = value + std::strlen(value);
    bool ok = true;
    for (int i = 0; i < 4 && ok; ++i) {
        const auto result = std::from_chars(at, end, v[i]);
        ok = result.ec == std::errc() && std::isfinite(v[i]);
        at = result.ptr;
        // The first three numbers need a comma after them: "1,2,3" fails here because the text
        // ends, while "1,2,3,4,5" passes the loop and is refused below for its leftover text.
        if (ok && i < 3) ok = at != end && *at++ == ',';
    }
    if (!ok || at != end || !(v[3] > 0.0f)) {
        return StepFailed(Refusal("%s takes X,Y,Z,RADIUS with a positive radius, not '%s'", option.c_str(), value));
    }
    strokes.push_back({glm::vec3(v[0], v[1], v[2]), v[3], option == "--unpaint"});
    return true;
}

bool PaintMaskStrokes(ExecutionDriver& driver, const std::vector<MaskPaintStroke>& strokes) {
    VoxelProject* project = BaseProject::ToVoxelProject(driver.GetApp()->GetCore().GetProject());
    if (!project) return false;
    for (const MaskPaintStroke& stroke : strokes) {
        if (!project->PaintMaskAt(stroke.point, stroke.radius, stroke.erase, 0)) {
            return StepFailed(Refusal("the brush at %g,%g,%g with radius %g misses the volume", double(stroke.point.x),
                                      double(stroke.point.y), double(stroke.point.z), double(stroke.radius)));
        }
        // Each draw paints one queued stroke; the frame after it shows the result.
        const std::shared_ptr<DenseVoxelRenderer> renderer = project->GetDVR().lock();
        // Every stroke gets ten seconds of its own, so a long list is not cut short. Without a
        // renderer there is no queue to wait for.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (renderer && renderer->HasQueuedPaintStrokes() && !driver.IsGoingToExit() &&
               std::chrono::steady_clock::now() < deadline)
            driver.Update();
        if (renderer && renderer->HasQueuedPaintStrokes()) {
            return StepFailed(Refusal("the mask brush was not drawn within 10 seconds"));
        }
        driver.Update();
    }
    return true;
}

}  // namespace QvApp
