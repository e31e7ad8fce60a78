#pragma once
// The engine for an instrument-control program (LabVIEW): thirteen plain C functions that run
// the engine in the manual mode on the caller's thread, make and open projects, and place a
// crosshair and a box region in the open volume. Positions cross as whole voxel indices
// counted from the volume's corner. Every call comes from the one thread that called
// LabViewFacade_Init; the engine itself is made on the first call, never when the library
// is loaded.
#include <glm/vec3.hpp>

class ExecutionDriver;
class VoxelProject;

extern "C" {
void LabViewFacade_Init();
void LabViewFacade_Update();
void LabViewFacade_Terminate();
bool LabViewFacade_IsGoingToClose();
void LabViewFacade_ToBackground();
void LabViewFacade_ToForeground();
bool LabViewFacade_CreateProject(const char* projectName, const char* directory, const char* referenceFile,
                                 bool timeSeries);
void LabViewFacade_OpenProject(const char* path);
void LabViewFacade_SetCrosshair(int x, int y, int z, bool visible);
int LabViewFacade_GetCrosshairPositionX();
int LabViewFacade_GetCrosshairPositionY();
int LabViewFacade_GetCrosshairPositionZ();
void LabViewFacade_SetROI(int x1, int y1, int z1, int x2, int y2, int z2);
}

namespace LabViewFacade {

// Voxel indices from the corner (as floats) into the project's own coordinates, and back.
glm::vec3 FromFacadeVoxels(VoxelProject& project, const glm::vec3& voxels);
glm::vec3 ToFacadeVoxels(VoxelProject& project, const glm::vec3& position);
// Truncation toward zero; values beyond the int range end at its limits, NaN at 0.
int TruncateToInt(float value);
// The engine of the facade; null until a call has made it.
ExecutionDriver* GetDriver();

}  // namespace LabViewFacade
