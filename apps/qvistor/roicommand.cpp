/*
 * Turns region-of-interest text into a RoiRequest, lists a project's stored regions, and applies
 * or stores a region through a ROIManager. The two parsers fill the request; ApplyRoiRequest then
 * selects a stored region or sets a box on an opened project, while StoreRegionForView saves the
 * box as a new region in a running application. Listing works on the project store alone, which a
 * small host object hands to a temporary manager. A box is judged by the dimensions the manager
 * reports after SetRoiBB, so that call has to come first.
 */
#include "apps/qvistor/roicommand.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "apps/qvistor/commandfailure.h"
#include "application/core/core.h"
#include "application/core/executiondriver.h"
#include "regions/roimanager/roimanager.h"
#include "volume/octreedriver/densevoxelrenderer.h"
#include "projectfileio/project.h"
#include "projects/voxelproject/voxelproject.h"
#include "application/frame/qvapplication.h"

namespace QvApp {
namespace {

// A region manager bound to a project that is not open in the engine: its store answers.
class StoreRoiHost : public EmptyROIHost {
public:
    explicit StoreRoiHost(ProjectIO::Project& project) : m_project(project) {}
    bool GetProjectStore(ProjectIO::Project& store) override {
        store = m_project;
        return true;
    }

private:
    // Held by reference, so the project must outlive this host.
    ProjectIO::Project& m_project;
};

// Reads exactly `count` comma-separated floats by walking one pointer through the text. With count
// 2, "1,2" gives 1, steps over the comma, gives 2 and stops at the end; "1, 2" fails, as
// from_chars skips no blanks. A failure can leave `values` partly written.
bool ParseNumbers(const std::string& text, float* values, int count) {
    const char* at = text.data();
    const char* end = text.data() + text.size();
    for (int i = 0; i < count; ++i) {
        const auto result = std::from_chars(at, end, values[i]);
        // from_chars accepts "inf" and "nan", hence the separate test for finite values.
        if (result.ec != std::errc() || !std::isfinite(values[i])) return false;
        at = result.ptr;
        // The end is tested before the pointer is read; no comma is expected after the last
        // number.
        if (i + 1 < count && (at == end || *at++ != ',')) return false;
    }
    return at == end;
}

}  // namespace

void PrintStoredRegions(ProjectIO::Project& project) {
    StoreRoiHost host(project);
    ROIManager regions(false, &host);
    regions.InjectDB(project.GetDBAccessor());
    const int channels = int(project.GetChannelCount());
    const ROIManager::RoiMetaList list = regions.GetRoiList();
    printf("Regions: %zu\n", list.size());
    for (const ROIManager::RoiMeta& meta : list) {
        const uint64_t bytes = regions.GetROIDataSize(meta.id, channels);
        printf("  %d: (%g, %g, %g) - (%g, %g, %g), %s\n", meta.id, meta.bb.min.x, meta.bb.min.y, meta.bb.min.z,
               meta.bb.max.x, meta.bb.max.y, meta.bb.max.z, ROIManager::ConvertROIDataSizeToString(bytes).c_str());
    }
}

bool ParseRoiBox(const std::string& text, RoiRequest& request) {
    // The numbers land in a local array first, so a bad text leaves the request unchanged.
    float v[6];
    if (!ParseNumbers(text, v, 6)) return false;
    request.box = true;
    request.min = glm::vec3(v[0], v[1], v[2]);
    request.max = glm::vec3(v[3], v[4], v[5]);
    return true;
}

bool ParseRoiId(const std::string& text, RoiRequest& request) {
    int id = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), id);
    // 0 is refused because RoiRequest uses it for "no id". "-3" passes; "3x" fails, since parsing
    // stops before the end.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || id == 0) return false;
    request.id = id;
    return true;
}

KZ::Status ApplyRoiRequest(VoxelProject& project, const RoiRequest& request) {
    ROIManager* regions = project.GetROIManager();
    if (!regions) return Refusal("the project has no region manager");
    // An id takes precedence over a box. Without an id the corners are used and request.box is not
    // consulted.
    if (request.id != 0) {
        bool listed = false;
        for (const ROIManager::RoiMeta& meta : regions->GetRoiList()) listed = listed || meta.id == request.id;
        if (!listed) return Refusal("the project has no stored region %d", request.id);
        regions->SelectRoiByID(request.id);
        return KZ::Status::Ok();
    }
    regions->SetRoiBB(request.min, request.max, true);
    const glm::vec3 d = regions->GetROIDimensions();
    // Negating the whole test also refuses NaN dimensions, which a plain `<= 0` would let through.
    if (!(d.x > 0.0f && d.y > 0.0f && d.z > 0.0f)) return Refusal("the box does not overlap the volume");
    regions->SetPerformRoi(true);
    return KZ::Status::Ok();
}

bool StoreRegionForView(ExecutionDriver& driver, const RoiRequest& request) {
    VoxelProject* project = BaseProject::ToVoxelProject(driver.GetApp()->GetCore().GetProject());
    ROIManager* regions = project ? project->GetROIManager() : nullptr;
    if (!regions) {
        return StepFailed(Refusal("the project has no region manager; no region was stored"));
    }
    // Id 0 stands for no stored region, so the new box is not set while an earlier region is
    // selected.
    regions->SelectRoiByID(0);
    regions->SetRoiBB(request.min, request.max, true);
    const glm::vec3 d = regions->GetROIDimensions();
    // Tested before SaveRoiMeta, so a box that misses the volume is never saved.
    if (!(d.x > 0.0f && d.y > 0.0f && d.z > 0.0f)) {
        return StepFailed(Refusal("the box does not overlap the volume; no region was stored"));
    }
    regions->SetPerformRoi(true);
    regions->SaveRoiMeta(false);
    regions->SetAreMenusDirty({true, true});
    regions->SetLocked(true);
    // A stored region's mask holds plain ids, painted with the manager's current one.
    if (const std::shared_ptr<DenseVoxelRenderer> renderer = project->GetDVR().lock()) {
        renderer->SetMaskBitMode(false);
        renderer->SetMaskID(regions->GetMaskID());
    }
    // The frame after shows the locked box and shares it.
    driver.Update();
    printf("Stored region %d\n", regions->GetSelectedRoiID());
    return true;
}

}  // namespace QvApp
