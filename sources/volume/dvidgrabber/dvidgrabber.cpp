/*
 * Fetches one image plane at a time from a DVID source and shows it as a textured quad.
 * RequestSlice checks the parameters and queues a FetchTask; its Run fills a pixel buffer on the
 * worker and leaves a completion, which Update runs on the frame thread. There Install replaces
 * the quad and the texture together. m_requested holds the last accepted request and m_slice the
 * plane on show, so the two differ while a fetch is under way or after it failed.
 */
#include "volume/dvidgrabber/dvidgrabber.h"

#include <epoxy/gl.h>

#include <cmath>
#include <cstring>

#include <glm/gtc/type_ptr.hpp>

#include "kzframework/kzassert.h"
#include "kzframework/kzcamera.h"
#include "rendering/kzscene/kzmesh.h"
#include "rendering/kzshader/kzshader.h"
#include "rendering/kzshader/kzshadermanager.h"
#include "rendering/kztexture/kztexture.h"
#include "online/curlinstance.h"
#include "platform/dvidimageservice.h"
#include "taskmanager/taskmanager.h"

namespace {

// One GET through the engine's request service, bounded by the fetch timeout.
bool FetchThroughRequestService(const std::string& url, std::string& body, int& status, std::string& error) {
    // Blocks the calling thread until an answer or the timeout, so it belongs on the worker. The
    // HTTP code is handed back uninterpreted, and the error text carries the redacted URL.
    URLRequestPtr request = URLRequest::Create();
    request->SetMethod(URLRequest::GET);
    request->SetURL(url);
    const URLResponsePtr response = CurlInstance::GetInstance().AddRequestAndWait(
        request, std::chrono::duration_cast<std::chrono::milliseconds>(DVIDGrabber::k_fetchTimeout));
    if (!response || !response->HasSucceeded()) {
        error = "no answer from " + RedactURL(url);
        return false;
    }
    status = response->GetHTTPCode();
    response->GetBodyString(body);
    return true;
}

// One-channel 8-bit image rows of any width: the upload must not assume rows padded to 4.
void UploadImage(int width, int height, const uint8_t* pixels) {
    // With an alignment of 4, GL would read a row 5 pixels wide as 8 bytes and skew the image. The
    // old value is put back because it is context-wide state. The target texture must already be
    // bound.
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

}  // namespace

std::shared_ptr<DVIDGrabber> DVIDGrabber::Create(WorldMatrixSource worldMatrix) {
    // The constructor is private, which rules out make_shared, and m_self can be set only once a
    // shared_ptr exists. Fetch tasks take their weak reference from it.
    std::shared_ptr<DVIDGrabber> grabber(new DVIDGrabber(std::move(worldMatrix)));
    grabber->m_self = grabber;
    return grabber;
}

DVIDGrabber::DVIDGrabber(WorldMatrixSource worldMatrix) : m_worldMatrix(std::move(worldMatrix)) {
    m_shader = KZ::ShaderManager::GetInstance().GetShader("DvidSlice.fs", "DvidSlice.vs", "GeometryPlane.gs");
    m_quad = std::make_unique<KZ::Mesh>();
    m_texture = KZ::Texture::Create();
    m_texture->Bind(0);
    // GL's default minifying filter expects mipmaps; with just level 0 uploaded, the texture would
    // be incomplete without this.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // The plane ends at the image's edge: no texels wrap in from the other side.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // A 4 x 4 black image gives the texture valid storage until the first slice is installed.
    const uint8_t zeros[16] = {};
    m_texture->SetSize(4, 4);
    UploadImage(4, 4, zeros);
    m_texture->Unbind();
    m_tasks = std::make_unique<TaskManager>("DVID Grabber");
    // One worker keeps fetches from overlapping, so an older plane does not arrive after a newer
    // one.
    m_tasks->SetWorkerCount(1);
}

DVIDGrabber::~DVIDGrabber() {
    m_quad.reset();
    // The workers stop before their queue is destroyed. A completion that outlives the grabber
    // finds its weak reference expired.
    m_tasks->StopWorkers();
    m_tasks.reset();
    m_imageService.reset();
    m_texture.reset();
}

void DVIDGrabber::OpenProjectFile(ProjectIO::DBAccessor accessor) {
    m_database = accessor;
    const std::string& experiment = m_database.GetCurrentExperiment();
    auto read = [&](const char* key) { return m_database.GetString(experiment + "::" + key, std::string()); };
    Platform::DVIDConfig config;
    config.dvidServer = read("dvid_server");
    config.dvidUuid = read("dvid_uuid");
    config.datatypeName = read("dvid_datatypename");
    // One non-empty entry is enough to count as configured; with none, no image service is made
    // and RequestSlice ignores what it is given.
    if (config.dvidServer.empty() && config.dvidUuid.empty() && config.datatypeName.empty()) return;
    m_configured = true;
    if (Platform::DVIDImageService::NormaliseServer(config.dvidServer).empty())
        Print(LogWarning, "The project's DVID server address is not usable; slices will not be fetched");
    m_imageService = std::make_shared<Platform::DVIDImageService>(config, FetchThroughRequestService);
}

// Completions make GL calls through Install, so this needs the thread with the GL context; fetched
// planes appear only when it is called.
void DVIDGrabber::Update(float) { m_tasks->ProcessMainThreadTasks(); }

void DVIDGrabber::RequestSlice(const DVIDSliceParams& params) {
    // Width 0 is the default of m_requested, so MoveSlice before the first accepted request ends
    // here without a log entry.
    if (params.width == 0 || !m_imageService) return;
    // The limit bounds the buffer Run allocates: 4096 x 4096 pixels take 16 MiB.
    if (params.width < 0 || params.height <= 0 || params.width > k_maxSliceSide || params.height > k_maxSliceSide) {
        Print(LogWarning, "DVID slice of %d x %d pixels refused", params.width, params.height);
        return;
    }
    // A placement beyond any volume is no slice.
    for (const glm::vec3& v : {params.centre, params.normal, params.xStep, params.yStep})
        for (int i = 0; i < 3; ++i)
            if (!std::isfinite(v[i]) || std::fabs(v[i]) > 1e9f) {
                Print(LogWarning, "DVID slice refused: its placement is not a usable number");
                return;
            }
    // Stored only after the checks, so a refused request leaves the base for MoveSlice unchanged.
    m_requested = params;
    // Drops requests that have not started, so quick stepping does not build up a backlog. A fetch
    // already running still completes and may be shown briefly.
    m_tasks->ClearPendingTasks();
    m_tasks->AddTask(std::make_unique<FetchTask>(m_self, m_imageService, params));
}

void DVIDGrabber::MoveSlice(int steps) {
    DVIDSliceParams params = m_requested;
    // Steps add up from the last request, not from the image on show: with normal (0, 0, 2) and
    // centre z = 10, two calls with 1 ask for z = 12 and then 14, even if no image has arrived in
    // between.
    params.centre += float(steps) * params.normal;
    RequestSlice(params);
}

// Worker thread: fetches the plane, then hands it to the frame thread as the completion.
DVIDGrabber::FetchTask::FetchTask(std::weak_ptr<DVIDGrabber> grabber, std::shared_ptr<Platform::DVIDImageService> service,
                                   const DVIDSliceParams& params)
    : Task({}, {}, "DVID slice"), m_grabber(std::move(grabber)), m_service(std::move(service)), m_params(params) {}

void DVIDGrabber::FetchTask::Run() {
    const DVIDSliceParams params = m_params;
    const size_t pixels = size_t(params.width) * size_t(params.height);
    // Only the total is rounded up to a multiple of 4, so 5 x 5 pixels get 28 bytes. The rows stay
    // tightly packed, as UploadImage expects.
    auto image = std::make_shared<std::vector<uint8_t>>((pixels + 3) / 4 * 4, uint8_t(0));
    // Where the quad is drawn, not the voxel below it.
    const double centre[3] = {params.centre.x, params.centre.y, params.centre.z};
    const double xStep[3] = {params.xStep.x, params.xStep.y, params.xStep.z};
    const double yStep[3] = {params.yStep.x, params.yStep.y, params.yStep.z};
    auto error = std::make_shared<std::string>();
    const bool fetched = m_service && m_service->RetrievePlane(params.width, params.height, centre, xStep, yStep,
                                                               image->data(), 0, false, error.get());
    std::weak_ptr<DVIDGrabber> weak = m_grabber;
    // Captures copies and shared pointers rather than the task itself, so the completion does not
    // depend on the task's members. Holding the grabber weakly lets it be destroyed while a fetch
    // runs.
    SetCompletion([weak, params, image, fetched, error] {
        const std::shared_ptr<DVIDGrabber> grabber = weak.lock();
        if (!grabber) return;
        if (!fetched) {
            // The last good image stays: a failed fetch never shows as a blank plane.
            ++grabber->m_failedFetches;
            Print(LogWarning, "DVID slice not fetched: %s", error->c_str());
            return;
        }
        grabber->Install(params, *image);
    });
}

void DVIDGrabber::Install(const DVIDSliceParams& params, const std::vector<uint8_t>& image) {
    // Must come first: RebuildQuad and GetTextureTransform read the size and steps from m_slice.
    m_slice = params;
    RebuildQuad();
    m_texture->Bind(0);
    m_texture->SetSize(params.width, params.height);
    UploadImage(params.width, params.height, image.data());
    m_texture->Unbind();
}

void DVIDGrabber::RebuildQuad() {
    // a and b reach from the centre to the edges. A 100 x 50 slice at the origin with unit steps
    // along x and y gives (-50, -25, 0), (50, -25, 0) and (-50, 25, 0); the fourth corner, centre
    // + a + b, follows from these and is not uploaded.
    const glm::vec3 a = (float(m_slice.width) / 2.0f) * m_slice.xStep;
    const glm::vec3 b = (float(m_slice.height) / 2.0f) * m_slice.yStep;
    m_corners = {m_slice.centre - a - b, m_slice.centre + a - b, m_slice.centre - a + b};
    m_quad = std::make_unique<KZ::Mesh>();
    m_quad->m_rawVertices.resize(sizeof(float) * 9);
    memcpy(m_quad->m_rawVertices.data(), m_corners.data(), sizeof(float) * 9);
    m_quad->m_verticesCount = 3;
    // Three tightly packed floats per vertex, matching the memory of glm::vec3 that the copy above
    // relies on.
    m_quad->m_stride = 12;
    m_quad->m_posOffset = 0;
    m_quad->m_rawShortIndices = {0, 1, 2};
    m_quad->m_indicesCount = 3;
    m_quad->Upload(true, false);
}

glm::vec4 DVIDGrabber::GetTextureTransform() const {
    // Integer halves: a 5 x 4 slice gives (5, 4, 2, 2).
    return glm::vec4(float(m_slice.width), float(m_slice.height), float(m_slice.width / 2), float(m_slice.height / 2));
}

void DVIDGrabber::Render(KZ::Camera* camera) { Render(camera, m_worldMatrix ? m_worldMatrix() : glm::mat4(1.0f)); }

void DVIDGrabber::Render(KZ::Camera* camera, const glm::mat4& world) {
    if (!m_visible || !camera) return;
    // The plane is to be seen from both sides and opaque. Both states remain off on return.
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    // m_corners stays empty until the first Install, so the black start image is never drawn.
    if (!m_shader || m_shader->GetProgramID() == KZ::Shader::k_noProgram || m_corners.empty()) return;
    m_shader->Use();
    const glm::mat4 wv = camera->GetViewMatrix() * world;
    // A location of -1 means the program has no such uniform, and the upload is skipped.
    if (const GLint at = m_shader->GetSlot(KZ::Shader::U_WV).location; at != -1)
        glUniformMatrix4fv(at, 1, GL_FALSE, glm::value_ptr(wv));
    if (const GLint at = m_shader->GetSlot(KZ::Shader::U_P).location; at != -1)
        glUniformMatrix4fv(at, 1, GL_FALSE, glm::value_ptr(camera->GetProjectionMatrix()));
    if (const GLint at = m_shader->GetSlot(KZ::Shader::U_TEXTURE).location; at != -1) glUniform1i(at, 0);
    if (const GLint at = m_shader->GetSlot(KZ::Shader::U_TEXTURE_TRANSFORM).location; at != -1)
        glUniform4fv(at, 1, glm::value_ptr(GetTextureTransform()));
    m_texture->Bind(0);
    m_quad->Draw(*m_shader);
    m_texture->Unbind();
}
