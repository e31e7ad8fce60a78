#pragma once
// The blocks each project last gave a script through GetBlockSynchronous, kept so that the
// next regions of the same blocks (a project converted with default settings is one block)
// cost no second read and decode. Up to 256 MB per project, and always its newest block. A
// kept block is dropped when its project writes blocks, converts, closes or goes, and when a
// raster sharing its voxels is changed in place, so a script never reads stale voxels.
#include "voxels/raster.h"
#include "projectfileio/project.h"

namespace PyExtension {

// The block, from the kept one or read (and then kept while the project serves blocks).
Raster KeptBlockSynchronous(ProjectIO::Project& project, int frame, int path);
void ForgetKeptBlocks(const ProjectIO::Project& project);
void ForgetAllKeptBlocks();
// Before `raster`'s voxels change in place.
void ForgetKeptBlocksSharing(const Raster& raster);

}  // namespace PyExtension
