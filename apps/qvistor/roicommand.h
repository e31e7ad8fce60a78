#pragma once
// The host's region-of-interest options: the stored regions a description lists, and the box
// or stored region a picture is drawn with.
#include <string>

#include <glm/vec3.hpp>

#include "kzframework/kzstatus.h"

namespace ProjectIO {
class Project;
}
class VoxelProject;
class ExecutionDriver;

namespace QvApp {

// "Regions: N" and, per stored region, its id, its box (model space, the project's units)
// and its data size text.
void PrintStoredRegions(ProjectIO::Project& project);

// What --roi or --roi-id asked for.
struct RoiRequest {
    bool box = false;
    glm::vec3 min{0.0f}, max{0.0f};
    int id = 0;
    bool Any() const { return box || id != 0; }
};

// "X0,Y0,Z0,X1,Y1,Z1": six finite numbers; false for anything else.
bool ParseRoiBox(const std::string& text, RoiRequest& request);
// A stored region's id: a whole number other than 0; false for anything else.
bool ParseRoiId(const std::string& text, RoiRequest& request);
// Applies the request to the opened project; a failure when the id names no stored region or
// the box lies outside the volume.
[[nodiscard]] KZ::Status ApplyRoiRequest(VoxelProject& project, const RoiRequest& request);

// `view PROJECT --store-roi X0,Y0,Z0,X1,Y1,Z1`: once the open project has streamed, the box is
// drawn and saved as a new stored region, locked to it, as the region tool's "Save ROI" does;
// prints "Stored region N". False, said on stderr, when the box misses the volume.
bool StoreRegionForView(ExecutionDriver& driver, const RoiRequest& request);

}  // namespace QvApp
