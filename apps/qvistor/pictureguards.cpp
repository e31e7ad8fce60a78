/*
 * Checks what can stop a picture before it is drawn, and starts the engine that draws it.
 * CheckProjectOpens looks only at the project on disk and needs no engine, while FitsTheGLLimits
 * asks the OpenGL driver and so needs a current context. Each reports its reason to the caller
 * instead of printing it.
 */
#include "apps/qvistor/pictureguards.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <filesystem>

#include "apps/qvistor/commandfailure.h"
#include "apps/qvistor/commands.h"
#include "application/core/executiondriver.h"
#include "kzframework/kzassert.h"
#include "projectfileio/projectio.h"
#include "projectfileio/voxelsizerange.h"
#include "application/frame/qvapplication.h"

namespace QvApp {

KZ::Result<int> CheckProjectOpens(const std::string& path) {
    std::error_code missing;
    // This overload of exists() does not throw; a path that cannot be queried is reported as
    // missing.
    if (!std::filesystem::exists(path, missing)) return KZ::Status::NotFound(path + " does not exist");
    if (!ProjectIO::IsAProjectFile(path))
        return KZ::Status::InvalidArgument(path + " is not a project (a .qvg file or the folder holding it)");
    ProjectIO::Project project;
    if (KZ::Status opened = ProjectIO::OpenProject(path, ProjectIO::OpenMode::ReadOnly, project); !opened.IsOk())
        return opened;
    if (project.GetFrameCount() < 1)
        return KZ::Status::Corrupt(path + " is not a project that can be opened: it holds no frame");
    // A size the scene cannot scale by draws an empty picture.
    if (std::string why; !ProjectIO::IsDrawableVoxelSize(project.GetVoxelSize(), &why))
        return KZ::Status::InvalidArgument(path + " cannot be drawn: its voxel size " + why);
    return project.GetPyramidHeight();
}

KZ::Status FitsTheGLLimits(int width, int height) {
    // The zeros stay if a query fails, which makes the limit 0 and refuses any real size.
    GLint renderbuffer = 0, texture = 0, viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    // The smallest limit counts for both sides: with 16384, 8192 and a viewport of 16384 x 16384,
    // a side of 8192 passes and 8193 is refused.
    const int limit = std::min({renderbuffer, texture, viewport[0], viewport[1]});
    if (width <= limit && height <= limit) return KZ::Status::Ok();
    return KZ::Status::InvalidArgument("a picture of " + std::to_string(width) + " x " + std::to_string(height) +
                                       " pixels exceeds what this OpenGL driver renders (" + std::to_string(limit) +
                                       " pixels a side)");
}

std::string StartHiddenEngine(ExecutionDriver& driver) {
    LoggingFunc = ErrorsToStderr;
    driver.GetApp()->SetIPCAddress("");
    driver.GetApp()->SetPictureOnly(true);
    // The log function and both app settings are in place before this call, so they already hold
    // while the engine starts.
    const int started = driver.Initialize(false);
    return started == 0 ? std::string() : EngineStartFailure(started);
}

}  // namespace QvApp
