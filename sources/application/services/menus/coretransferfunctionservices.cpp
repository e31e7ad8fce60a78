/*
 * Builds the callbacks through which the transfer-function editor reaches the session. The object
 * pointers are read from SessionObjects once and copied into the lambdas, so those objects must
 * outlive the services. The current project is looked up inside the callbacks instead, so a
 * project switch takes effect at the next call. A missing project, client, player or display gives
 * a neutral answer such as null, an empty histogram, 0 or false, but the project list itself must
 * not be null.
 */
#include "application/services/menus/coretransferfunctionservices.h"

#include <epoxy/gl.h>

#include <cmath>

#include "application/core/core.h"
#include "application/core/corehandedin.h"
#include "volume/renderschemes/renderschemes.h"
#include "keyframes/itrack.h"
#include "keyframes/keyframemanager.h"
#include "rendering/kzfbo/kzfbo.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "rendering/kztexture/kzglcontext.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "application/core/openprojects.h"
#include "projects/voxelproject/voxelproject.h"
#include "application/core/sessionobjects.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {
// Reading the key frame's time and finding the track to write to both use this index, so the two
// refer to the same track.
constexpr int k_worldStateTrack = 1;
}

TransferFunctionMenuServices MakeTransferFunctionMenuServices(const SessionObjects& objects) {
    const OpenProjects* const projects = objects.projects;
    VirtualDisplay* const virtualDisplay = objects.virtualDisplay;
    KeyFrameManager* const keyFrames = objects.keyFrames;
    MultiplayerClient* const client = objects.multiplayerClient;
    const NarrationPlayer* const player = objects.narrationPlayer;
    TransferFunctionMenuServices s;
    s.transferFunction = [projects]() -> TransferFunction* {
        VoxelProject* project = projects->GetCurrentProject();
        RenderSchemes* schemes = project ? project->GetRenderSchemes() : nullptr;
        return schemes ? schemes->GetTransferFunction() : nullptr;
    };
    s.histogram = [projects] {
        VoxelProject* project = projects->GetCurrentProject();
        return project ? project->GetOctree().GetHistogram() : std::vector<glm::vec4>();
    };
    s.createHistogram = [projects] {
        if (VoxelProject* project = projects->GetCurrentProject()) project->CreateHistogram();
    };
    s.keyFrameTime = [keyFrames]() -> std::pair<int32_t, int32_t> {
        return keyFrames ? keyFrames->GetKeyFrameTime(k_worldStateTrack) : std::pair<int32_t, int32_t>(-1, -1);
    };
    s.recordKeyFrame = [keyFrames](int32_t start, int32_t duration) {
        if (!keyFrames) return;
        // A missing track is skipped silently; the shared pointer keeps the track alive while the
        // key frame is added.
        if (std::shared_ptr<ITrack> track = keyFrames->GetKeyFrameTrack(k_worldStateTrack))
            track->AddKeyFrame(start, duration, false);
    };
    s.clientState = [client] { return client ? client->GetState() : 0; };
    s.narrationState = [player] { return player ? player->GetState() : 0; };
    s.publish = [client, projects](const std::vector<std::pair<float, glm::vec3>>& colors,
                                   const std::vector<std::pair<float, float>>& opacity) {
        if (!client) return;
        // The project notes the values before they are sent. Without a client the callback has
        // already returned, so nothing is noted either.
        if (VoxelProject* project = projects->GetCurrentProject()) project->NoteTransferFunctionToPublish(colors, opacity);
        client->UpdateTransferFunctionColors(colors);
        client->UpdateTransferFunctionOpacity(opacity);
    };
    s.setViewVisible = [virtualDisplay](int view, bool visible) {
        if (VirtualDisplay* display = virtualDisplay) display->SetViewVisible(view, visible);
    };
    s.hideCursor = [virtualDisplay](int controller) {
        if (VirtualDisplay* display = virtualDisplay) display->HideCursor(controller);
    };
    s.readMenuPixel = [virtualDisplay](float u, float v, glm::vec3& color) {
        VirtualDisplay* display = virtualDisplay;
        KZ::RenderTarget* target = display ? display->GetFrameBuffer(0) : nullptr;
        // NaN and infinite coordinates are refused before the casts below, because converting them
        // to int is undefined behavior. glReadPixels also needs a current context.
        if (!target || !KZ::HasCurrentGLContext() || !std::isfinite(u) || !std::isfinite(v)) return false;
        const KZ::GUIScreen surface = display->GetSurface(0);
        const int x = static_cast<int>(static_cast<float>(surface.width) * u);
        const int y = static_cast<int>(static_cast<float>(surface.height) * v);
        // With a width of 1000, u = 0.25 gives column 250, while u = 1.0 gives 1000, one past the
        // last column, and is refused. A refusal leaves color as the caller set it.
        if (x < 0 || y < 0 || x >= surface.width || y >= surface.height) return false;
        float rgb[3] = {0.0f, 0.0f, 0.0f};
        // glReadPixels takes its pixel from the bound framebuffer, so the target must stay bound
        // until the read is done.
        target->Bind();
        glReadPixels(x, y, 1, 1, GL_RGB, GL_FLOAT, rgb);
        target->Unbind();
        color = glm::vec3(rgb[0], rgb[1], rgb[2]);
        return true;
    };
    // This path is worked out once, when the services are made; the default presets below are
    // opened and read again at each call.
    s.userPresets = KZ::FileSystem::GetAbsolutePath("transferFunctionPresets.json", KZ::Location::ProgramData);
    s.readDefaultPresets = [](std::string& text) {
        KZ::FileHandle file = KZ::FileSystem::OpenFile("transferFunctionDefaultPresets.json", KZ::IFile::FILE_READ,
                                                       KZ::Location::Resources);
        if (!file.Valid()) return false;
        text = file.ReadAll();
        return true;
    };
    return s;
}
