#pragma once
// The voxel size that onion-series and trace records divide their positions by.
#include <glm/vec3.hpp>

#include "projectfileio/dbaccessor.h"

// The project's "voxelSize" record, (1, 1, 1) without one. An axis whose size is not a
// positive finite number counts as 1: dividing by it would turn positions into infinities.
glm::vec3 TraceVoxelSize(const ProjectIO::DBAccessor& db);
