#pragma once
// Exports that draw or read OpenGL state run only on the engine's frame thread; from any
// other thread they would act on no context or race the frame being drawn.
#include <string_view>

namespace QvBindings {

constexpr bool NeedsFrameThread(std::string_view symbol) {
    constexpr std::string_view k_openGLExports[] = {
        "qvApplication_DrawAll",
        "qvApplication_GrabScreen",
        "qvApplication_OffScreenRender",
        "qvApplication_OffScreenRenderStereoVR",
        "qvApplication_GenerateCubeMap",
        "qvApplication_SetScreenViewportSize",
        "qvApplication_SetVRViewportSize",
        "BaseProject_OnNonUIRender",
        "BaseProject_Update",
        "VoxelProject_Init",
        "VoxelProject_OpenProjectFile",
        "VoxelProject_OnNonUIRender",
        "VoxelProject_Update",
        "OctreeDriver_Update",
        "OctreeDriver_Draw",
        "OctreeDriver_RenderSlice",
        "OctreeDriver_RenderOrthogonalPatches",
        "OctreeDriver_ClearCache",
        "RenderSchemes_ActivateRender",
        "RenderSchemes_ApplyCurrentRender",
        "RenderSchemes_ApplyCurrentPalette",
        "RenderSchemes_SetCurrentPalette",
        "RenderSchemes_Render_Apply",
        "RenderSchemes_Render_ActivateVariant",
        "OctreeDriver_Init",
        "OctreeDriver_DownSampleMaskBlocks",
        "RenderSchemes_Render_Reload",
        "VirtualDisplay_Init",
        "VirtualDisplay_Bind",
        "VirtualDisplay_UnBind",
        "VirtualDisplay_Draw",
        "VirtualDisplay_DrawCursor",
        "VRSelector_Init",
        "RoomManager_Init",
        "RoomManager_DisplayRaster",
        "RoomManager_DisplayOffscreenCapture",
        "RoomManager_DisplaySlideRaster",
        "RoomManager_ClearFrameBuffer",
        "RoomManager_UpdateDisplayContent",
        "RoomManager_RenderNodes",
    };
    // Overloads carry a "__SWIG_n" suffix.
    const std::string_view name = symbol.substr(0, symbol.find("__SWIG_"));
    for (std::string_view entry : k_openGLExports)
        if (name == entry) return true;
    return false;
}

// True on the frame thread; otherwise reports an invalid operation naming the export.
bool CheckFrameThread(const char* exportName);

template <bool k_needed>
bool CheckFrameThreadIf(const char* exportName) {
    if constexpr (k_needed) return CheckFrameThread(exportName);
    return true;
}

}  // namespace QvBindings
