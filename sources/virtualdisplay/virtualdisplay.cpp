/*
 * Keeps an offscreen target for each of views 0 to 5 and composes them into the frame as bands of
 * one shared grid mesh, flat in desktop mode and curved otherwise. A view's controls are drawn
 * between Bind or BindRegion and UnBind; Draw later blends the finished targets over the scene.
 * The layout decides mode, sizes and visibility, the cursors keep the ray hits, and the handle's
 * matrix is where the position of the menu bands comes from. Init needs a current GL context, and
 * Draw does nothing before it.
 */
#include "virtualdisplay/virtualdisplay.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <vector>

#include "configsettings/configmanager.h"
#include "interactiveobject/interactiveobject.h"
#include "interactiveobject/objectscene.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzcamera.h"
#include "kzframework/kzdepthkey.h"
#include "kzframework/kzdrawsignature.h"
#include "rendering/kzgui/kzguielement.h"
#include "rendering/kzgui/kzguigraphics.h"
#include "rendering/kzscene/kzmodel.h"
#include "rendering/kzscene/kzmodelloader.h"
#include "rendering/kzscene/kzscenenode.h"
#include "rendering/kzshader/kzshader.h"
#include "rendering/kzshader/kzshadermanager.h"
#include "kzframework/kzstatistics.h"
#include "rendering/kztextengine/kztextengine.h"
#include "kzframework/kzvrworldtransform.h"

namespace {

// Locations of a band program, looked up once.
struct BandProgram {
    // In GL -1 means the program has no such active name. DrawBand skips a uniform at -1, and
    // skips the whole band when uv is -1.
    int32_t uv = -1;
    int32_t wvp = -1;
    int32_t texture = -1;
    int32_t color = -1;
    int32_t size = -1;
    int32_t angle = -1;
};

// A null shader leaves all locations at -1, so a band drawn with them ends early instead of
// reaching GL.
BandProgram Locations(const KZ::Shader* shader) {
    BandProgram p;
    if (!shader) return p;
    p.uv = shader->GetSlot(KZ::Shader::A_UV).location;
    p.wvp = shader->GetUniform("u_WVP").location;
    p.texture = shader->GetUniform("u_texture").location;
    p.color = shader->GetUniform("u_color").location;
    p.size = shader->GetUniform("u_size").location;
    p.angle = shader->GetUniform("u_angle").location;
    return p;
}

// Shared by all displays and refilled by each Init from the same two shader pairs; DrawBand
// chooses between them by comparing m_shader with m_curvedShader.
BandProgram s_curved;
BandProgram s_screen;

}  // namespace

VirtualDisplay::VirtualDisplay() = default;

// GL would ignore a zero name, but the tests also spare a display without buffers any GL call,
// which would need a context.
VirtualDisplay::~VirtualDisplay() {
    if (m_vertexBuffer) glDeleteBuffers(1, &m_vertexBuffer);
    if (m_indexBuffer) glDeleteBuffers(1, &m_indexBuffer);
}

// Milliseconds on a clock that never jumps back. Only differences mean anything, such as the time
// since m_fadeStart.
int64_t VirtualDisplay::Now() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The part of the setup that makes no GL call itself: layout, cursors and a new handle. The handle
// joins the scene at once if PublishHandle has already named one.
void VirtualDisplay::InitGeometry(const glm::vec2& mainSize, float mainAngle, const glm::ivec2& dpi) {
    m_layout.Init(mainSize, mainAngle, dpi);
    m_cursors.Reset();
    ReplaceHandle(std::make_shared<InteractiveSphere>(), true);
}

// Moves the handle from its old scene and group to the new ones; a null scene only withdraws it.
// The scene is remembered as a plain pointer that ReplaceHandle uses again, so it must outlive its
// use here.
void VirtualDisplay::PublishHandle(ObjectScene* scene, std::string group) {
    if (m_handlePublished) m_handleScene->Remove(m_handleObject, m_handleGroup);
    m_handleScene = scene;
    m_handleGroup = std::move(group);
    m_handlePublished = scene && m_handleObject;
    if (m_handlePublished) scene->Add(m_handleObject, m_handleGroup);
}

// With `own` false the new handle is used but not added to the scene, for a handle that is
// registered elsewhere. Passing the current handle changes nothing, not even its enabled flag;
// passing null leaves the display without one.
void VirtualDisplay::ReplaceHandle(std::shared_ptr<InteractiveSphere> handle, bool own) {
    if (handle == m_handleObject) return;
    // Any handle, made here or given, is the display's size and waits for the first placement.
    if (handle) {
        handle->SetRadius(0.1f);
        handle->m_enabled = false;
    }
    // The old handle leaves the scene before the pointer is overwritten, since Remove needs that
    // very object.
    if (m_handlePublished) m_handleScene->Remove(m_handleObject, m_handleGroup);
    m_handleObject = std::move(handle);
    m_handlePublished = own && m_handleScene && m_handleObject;
    if (m_handlePublished) m_handleScene->Add(m_handleObject, m_handleGroup);
}

void VirtualDisplay::Init(int columns, int rows, const glm::vec2& mainSize, float mainAngle, const glm::ivec2& dpi,
                          KZ::IMaterialFactory* materials) {
    // The layout comes first because MakeTargets below asks it for the target sizes.
    InitGeometry(mainSize, mainAngle, dpi);
    KZ::ShaderManager& shaders = KZ::ShaderManager::GetInstance();
    m_curvedShader = shaders.GetShader("VirtualDisplay.fs", "VirtualDisplayCurved.vs");
    m_screenSpaceShader = shaders.GetShader("VirtualDisplay.fs", "VirtualDisplayScreenSpace.vs");
    s_curved = Locations(m_curvedShader);
    s_screen = Locations(m_screenSpaceShader);
    std::vector<float> uv;
    std::vector<uint32_t> indices;
    VirtualDisplayLayout::BuildBandMesh(columns, rows, uv, indices);
    m_indexCount = static_cast<int32_t>(indices.size());
    // A vertex is only a uv pair. Each band's size and angle go in as uniforms, so this one mesh
    // serves every view.
    glGenBuffers(1, &m_vertexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(uv.size() * sizeof(float)), uv.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &m_indexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)), indices.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    MakeTargets();
    MakeCursorSprite();
    LoadHandleModel(materials);
    // Set last: Update, SetMode, ChangeWristMenuWidthHeight and GetSurface create targets only
    // once this is true.
    m_initialised = true;
}

void VirtualDisplay::LoadHandleModel(KZ::IMaterialFactory* materials) {
    KZ::ModelLoader loader;
    loader.SetMaterialFactory(materials);
    m_handleModelRoot = loader.Load(std::filesystem::path("models/VirtualDisplayHandle/handle.bdae"), false);
    // Points into the tree owned by m_handleModelRoot, so it is cleared as soon as that tree is
    // replaced.
    m_handleGlow = nullptr;
    if (!m_handleModelRoot) {
        // The handle can still be grabbed; the loader has said why it is not seen.
        Print(LogWarning, "[VirtualDisplay] The handle's model did not load; the handle is not drawn");
        return;
    }
    m_handleModelRoot->UploadMeshes(true);
    m_handleModelRoot->UpdateProxyVisibility(true);
    // The glow is drawn on its own, added over the handle: the tree's own draw leaves it out.
    m_handleGlow = m_handleModelRoot->FindChild("glow");
    if (m_handleGlow)
        m_handleGlow->m_visible = 0;
    else
        Print(LogWarning, "[VirtualDisplay] The handle's model has no node \"glow\"");
    // Made only after a successful load; DrawHandle tests both the tree and this object.
    m_handleModel = std::make_unique<KZ::Model>();
}

// Draws the solid handle, then its glow in a second pass. It leaves blending on and culling and
// depth writes off after the glow; the end of Draw puts these back.
void VirtualDisplay::DrawHandle(const KZ::Camera& camera) {
    if (!m_handleModelRoot || !m_handleModel) return;
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    // Since m_displayTransform is the handle's matrix times the inverse offset, multiplying by the
    // offset gives the handle's own matrix again, so model and grab sphere coincide.
    const glm::mat4 pose = m_displayTransform * m_layout.GetHandleOffset();
    // The node keeps its matrices in a list that may still be empty, so the first entry is either
    // added or overwritten.
    if (m_handleModelRoot->m_localMatrix.empty())
        m_handleModelRoot->m_localMatrix.push_back(pose);
    else
        m_handleModelRoot->m_localMatrix.front() = pose;
    // The matrix was written directly into the node, so the tree has to be told before it is
    // drawn.
    m_handleModelRoot->MarkDirty();
    m_handleModel->SetRootNode(m_handleModelRoot.get()).Draw(camera);
    if (!m_handleGlow) return;
    // Source and destination are simply added, so the glow can only brighten. Depth is still
    // tested, but not written, so the glow hides nothing drawn later.
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_ONE, GL_ONE);
    glDepthMask(GL_FALSE);
    m_handleModel->SetRootNode(m_handleGlow).Draw(camera);
}

void VirtualDisplay::MakeCursorSprite() {
    // The laser pointer's dot: a textured quad whose 2D transform is set per cursor.
    m_cursorSprite = std::make_unique<KZ::GUIElement>();
    m_cursorSprite->Init("LaserPointer");
    KZ::RenderProxy proxy;
    proxy.SetMesh(KZ::GUIGraphics::CreateQuad({0.0f, 0.0f}, {1.0f, 1.0f}));
    auto material = KZ::GUIGraphics::CreateMaterialInstance("SpriteTextured", "LaserPointer Material");
    if (material) KZ::GUIGraphics::AddTexture(*material, "LaserPointer.pvr");
    proxy.SetMaterial(std::move(material));
    m_cursorSprite->SetRenderProxy(proxy);
    m_cursorSprite->m_renderProxy.SetColor(glm::vec4(1.0f));
    // Reaches beyond the -1 to 1 of clip space where DrawCursor places the dot, so this rectangle
    // does not cut a dot at the target's edge.
    m_cursorSprite->m_clipRect = {-2.0f, 2.0f, 2.0f, -2.0f};
}

// The handle takes the same flag, so it cannot be grabbed while the display is off.
void VirtualDisplay::SetEnabled(bool enabled) {
    m_enabled = enabled;
    if (m_handleObject) m_handleObject->m_enabled = enabled;
}

// Either controller may be null; the layout is told which hands are there.
void VirtualDisplay::SetControllers(KZ::VR::IControllerPtr right, KZ::VR::IControllerPtr left) {
    m_rightController = std::move(right);
    m_leftController = std::move(left);
    m_layout.SetControllersPresent(m_rightController != nullptr, m_leftController != nullptr);
}

// 0 for the right controller, 1 for the left, -1 for any other. The null test comes first so that
// a null argument does not match a hand whose controller is missing.
int VirtualDisplay::GetControllerIndex(const KZ::VR::IControllerPtr& controller) const {
    if (controller && controller == m_rightController) return 0;
    if (controller && controller == m_leftController) return 1;
    QVASSERT(false, "[VirtualDisplay] Uknown controller");
    return -1;
}

// The ray is tested against the transforms as last computed: the bands from FollowHandle and the
// wrist from UpdateWristTransform.
MenuViewIntersection VirtualDisplay::GetIntersection(const glm::vec3& origin, const glm::vec3& direction, int id) {
    return m_cursors.GetIntersection(m_layout, m_displayTransform, m_wristTransform, origin, direction, id);
}

MenuViewIntersection VirtualDisplay::GetIntersection(const KZ::VR::IControllerPtr& controller, bool menuOpen) {
    const int id = GetControllerIndex(controller);
    // An unknown controller still goes through the cursors, with a zero ray and id -1, so that
    // they decide what a miss looks like.
    if (id < 0) return m_cursors.GetIntersection(m_layout, m_displayTransform, m_wristTransform, {}, {}, id);
    // Controller poses are in tracking space; with a world transform set they are taken into the
    // world, where the bands are.
    const glm::vec3 origin = m_world ? m_world->TransformPoint(controller->GetPosition()) : controller->GetPosition();
    const glm::mat4 orientation = m_world ? m_world->TransformMatrix(controller->GetOrientation()) : controller->GetOrientation();
    // A controller points along its negative Z axis: an identity orientation gives the direction
    // (0, 0, -1).
    const glm::vec3 direction = -glm::vec3(orientation[2]);
    // With the menu closed only the wrist band can be hit, as the other bands are not drawn then.
    if (menuOpen) return GetIntersection(origin, direction, id);
    return m_cursors.GetWristIntersection(m_layout, m_wristTransform, origin, direction, id);
}

// Needs both controllers, though the pose is the right one's alone. If either is missing the last
// transform stays.
void VirtualDisplay::UpdateWristTransform() {
    if (!m_rightController || !m_leftController) return;
    const glm::vec3 position = m_rightController->GetPosition();
    const glm::mat4& orientation = m_rightController->GetOrientation();
    // Without a world transform the pose is built by hand: the three orientation axes, with the
    // position as the fourth column.
    m_wristTransform = m_world ? m_world->TransformMatrixAt(orientation, position)
                               : glm::mat4(glm::vec4(orientation[0]), glm::vec4(orientation[1]), glm::vec4(orientation[2]),
                                           glm::vec4(position, 1.0f));
}

glm::mat4 VirtualDisplay::GetHandleObjectTransfrom() const {
    return m_handleObject ? m_handleObject->GetModelMatrix() : glm::mat4(1.0f);
}

// Takes the handle's offset back out of its matrix. With an offset of (0, -1, 0) and a handle at
// (0, 1, -2), both without rotation, the bands' origin is (0, 2, -2). Without a handle the last
// transform stays.
void VirtualDisplay::FollowHandle() {
    if (m_handleObject) m_displayTransform = m_handleObject->GetModelMatrix() * glm::inverse(m_layout.GetHandleOffset());
}

// Draws into whatever framebuffer is bound, so call it between Bind and UnBind of the same view.
void VirtualDisplay::DrawCursor(int view) {
    if (!m_cursorSprite || m_layout.GetMode() != VirtualDisplayLayout::k_headset || view < 0 || view >= k_viewCount) return;
    const glm::ivec2 size = m_targetSizes[static_cast<size_t>(view)];
    if (size.x <= 0 || size.y <= 0) return;
    // Drawn in the target's own clip space: a round dot 0.02 of the width across.
    for (int id = 0; id < VirtualDisplayCursors::k_controllers; ++id) {
        if (m_cursors.IsCursorHidden(view, id)) continue;
        const glm::vec2 p = m_cursors.GetHitPosition(view, id);
        // The height is scaled by the aspect ratio to keep the dot round: on a 1024 by 512 target
        // the half sizes 0.02 and 0.04 both come to 10.24 pixels.
        m_cursorSprite->m_halfSize = {0.02f, 0.02f * static_cast<float>(size.x) / static_cast<float>(size.y)};
        m_cursorSprite->m_center = p;
        m_cursorSprite->Draw(glm::mat4(1.0f), false);
    }
}

// Views 6 and 7 get no target, as they show only markers. An unchanged size keeps the target and
// its picture; a new size starts with a new target, so the view must be drawn again.
void VirtualDisplay::MakeTarget(int view, const glm::ivec2& size) {
    if (view < 0 || view >= 6 || size.x <= 0 || size.y <= 0) return;
    if (m_frameBuffers[view] && m_targetSizes[view] == size) return;
    auto target = std::make_unique<KZ::RenderTarget>();
    target->Init(size.x, size.y, false, true, true, false);
    m_frameBuffers[view] = std::move(target);
    m_targetSizes[view] = size;
    // Lets AddViewState see a replacement even if a later target is allocated at an address used
    // before.
    ++m_targetVersions[view];
}

void VirtualDisplay::MakeTargets() {
    for (int view = 0; view < 6; ++view) MakeTarget(view, m_layout.GetTargetSize(view));
}

// Run once per frame before the rays are tested. Clearing m_sectionsQueued here allows the next
// Draw to queue the section markers once more.
void VirtualDisplay::Update(float seconds) {
    m_sectionsQueued = false;
    if (m_layout.Update(seconds) && m_initialised) MakeTargets();
    // A grabbed handle moves the bands before this frame's rays are tested.
    if (!m_layout.IsPlacementRequested()) FollowHandle();
}

// Switching to the desktop builds nothing here: GetSurface fits view 0 to the window when it is
// next asked.
void VirtualDisplay::SetMode(int32_t mode) {
    if (m_layout.SetMode(mode) && m_initialised && mode != VirtualDisplayLayout::k_desktop) MakeTargets();
}

void VirtualDisplay::ChangeWristMenuWidthHeight(float scale) {
    m_layout.ChangeWristMenuWidthHeight(scale);
    // Only view 3, the wrist band, changes its size with the scale.
    if (m_initialised) MakeTarget(3, m_layout.GetTargetSize(3));
}

// The pose comes from outside, so a pending placement is dropped; otherwise the next Draw would
// move the handle to the camera and overwrite it.
void VirtualDisplay::SetHandleObjectTransform(const glm::mat4& transform) {
    if (m_handleObject) m_handleObject->SetModelMatrix(transform);
    m_layout.ClearPlacementRequest();
    FollowHandle();
}

// Whatever changes a view's picture apart from its tree must be added here, or a stale picture
// would be kept.
void VirtualDisplay::AddViewState(int view, KZ::DrawSignature& signature) const {
    if (view < 0 || view >= k_viewCount) return signature.MarkVolatile();
    const auto v = static_cast<size_t>(view);
    signature.Add(m_frameBuffers[v].get());
    signature.Add(m_targetVersions[v]);
    signature.Add(m_targetSizes[v]);
    signature.Add(m_layout.GetDPI());
    signature.Add(m_layout.GetMode());
    // DrawCursor's dots: in the headset only, one per shown cursor of the view.
    if (m_layout.GetMode() != VirtualDisplayLayout::k_headset || !m_cursorSprite) return;
    for (int id = 0; id < VirtualDisplayCursors::k_controllers; ++id) {
        const bool shown = !m_cursors.IsCursorHidden(view, id);
        // The flag is added for hidden cursors too, so a dot of controller 0 and the same dot of
        // controller 1 give different signatures.
        signature.Add(static_cast<uint8_t>(shown));
        if (shown) signature.Add(m_cursors.GetHitPosition(view, id));
    }
    m_cursorSprite->AddDrawState(signature);
}

// The flag makes Draw keep the depth test on. It is cleared here and not in Draw, which can return
// early.
void VirtualDisplay::DrawCover(const KZ::Camera* camera) {
    m_cover = true;
    Draw(camera, true);
    m_cover = false;
}

void VirtualDisplay::AddCoverState(KZ::DepthKey& key) const {
    // Texels of no alpha are not drawn: the cover follows the views' pictures (the menu
    // machine adds those), which views are shown and the alpha the bands are drawn with.
    const float transition = m_layout.GetTransition();
    // The key holds only for a settled desktop menu. During the 500 ms fade or a transition the
    // alpha changes from frame to frame, and in the headset the wrist band moves with the
    // controller.
    if (!m_initialised || m_layout.GetMode() != VirtualDisplayLayout::k_desktop || Now() - m_fadeStart <= 500 ||
        (transition != 0.0f && transition != 1.0f))
        return key.MarkUnknown();
    key.Add(transition);
    for (int view = 0; view < 3; ++view) key.Add(static_cast<uint8_t>(m_layout.IsViewVisible(view)));
}

// Null outside 0 to 7, for views 6 and 7, and before the targets are made; callers must test it.
KZ::RenderTarget* VirtualDisplay::GetFrameBuffer(int view) {
    return view >= 0 && view < k_viewCount ? m_frameBuffers[view].get() : nullptr;
}

KZ::GUIScreen VirtualDisplay::GetSurface(int view) {
    // On the desktop the menu covers the window one to one.
    const glm::ivec2 window(m_screenSizes.m_windowWidth, m_screenSizes.m_windowHeight);
    // The target follows the window lazily, here. A window of zero width or height keeps the old
    // target. Ask for the surface before Bind, since a new size replaces the target and its
    // picture.
    if (m_initialised && view == 0 && m_layout.GetMode() == VirtualDisplayLayout::k_desktop && window.x > 0 && window.y > 0 &&
        window != m_targetSizes[0])
        MakeTarget(0, window);
    const glm::ivec2 size = view >= 0 && view < k_viewCount ? m_targetSizes[view] : glm::ivec2(0);
    return m_layout.GetSurface(size);
}

// Depends on the target's current size, so take it after GetSurface, which may change that.
glm::mat4 VirtualDisplay::GetProjectionMatrix(int view) const {
    return VirtualDisplayLayout::GetProjectionMatrix(view >= 0 && view < k_viewCount ? m_targetSizes[view] : glm::ivec2(0));
}

// Starts a full redraw of a view; one without a target is ignored. The viewport and the disabled
// culling stay as set here, as UnBind gives back only the framebuffer and the scissor test.
void VirtualDisplay::Bind(int view) {
    KZ::RenderTarget* target = GetFrameBuffer(view);
    if (!target) return;
    glDisable(GL_CULL_FACE);
    // There is room for one saved framebuffer, so Bind and UnBind pairs must not be nested.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &m_previousFramebuffer);
    target->Bind();
    const glm::ivec2 size = m_targetSizes[view];
    glViewport(0, 0, size.x, size.y);
    // Alpha starts at zero, so texels that no control covers leave the scene unchanged when
    // DrawBand blends the target.
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    KZ::TextEngine& text = KZ::TextEngine::GetInstance();
    // Text is laid out for this target's pixels and the layout's dots per inch, and is rendered in
    // UnBind, so both must be set for each view.
    text.SetProjectionSize({size.x, size.y});
    text.SetScreenSize(m_layout.GetDPI().x, m_layout.GetDPI().y);
}

void VirtualDisplay::BindRegion(int view, const glm::vec4& bounds) {
    if (!GetFrameBuffer(view)) return;
    const glm::ivec2 size = m_targetSizes[static_cast<size_t>(view)];
    const glm::mat4 projection = GetProjectionMatrix(view);
    // The bounds' corners in the target's pixels, a pixel more on each side for rounding.
    glm::vec2 low(static_cast<float>(size.x), static_cast<float>(size.y)), high(0.0f);
    // Minimum and maximum are taken over both corners, so the box is right even if the projection
    // turns an axis around.
    for (const glm::vec2 corner : {glm::vec2(bounds.x, bounds.y), glm::vec2(bounds.z, bounds.w)}) {
        const glm::vec4 clip = projection * glm::vec4(corner, 0.0f, 1.0f);
        const glm::vec2 pixel = (glm::vec2(clip) + 1.0f) * 0.5f * glm::vec2(size);
        low = glm::min(low, pixel);
        high = glm::max(high, pixel);
    }
    // On a target 1000 pixels wide, clip x from -0.5 to 0.5 is pixels 250 to 750, widened to 249
    // to 751: a scissor 502 wide. Clamping keeps it inside the target.
    const glm::ivec2 from = glm::clamp(glm::ivec2(glm::floor(low)) - 1, glm::ivec2(0), size);
    const glm::ivec2 to = glm::clamp(glm::ivec2(glm::ceil(high)) + 1, glm::ivec2(0), size);
    // The clear and every draw until UnBind stay inside the region.
    glEnable(GL_SCISSOR_TEST);
    // A negative width or height is an error in GL, hence the floor of zero.
    glScissor(from.x, from.y, std::max(0, to.x - from.x), std::max(0, to.y - from.y));
    m_scissored = true;
    Bind(view);
}

void VirtualDisplay::UnBind() {
    // The collected text is rendered first, while the view's target and any scissor box still
    // apply; after the lines below it would land in the previous framebuffer.
    KZ::TextEngine::GetInstance().Render();
    if (m_scissored) glDisable(GL_SCISSOR_TEST);
    m_scissored = false;
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(m_previousFramebuffer));
}

// Draws one view's target with the current program. Draw must have bound the shared vertex and
// index buffers and made m_shader the program in use; blending is the caller's choice too.
void VirtualDisplay::DrawBand(int view, const glm::mat4& wvp, const glm::vec4& color) {
    KZ::RenderTarget* target = GetFrameBuffer(view);
    if (!target || !m_shader) return;
    const BandProgram& p = m_shader == m_curvedShader ? s_curved : s_screen;
    if (p.uv < 0) return;
    if (p.wvp >= 0) glUniformMatrix4fv(p.wvp, 1, GL_FALSE, &wvp[0][0]);
    target->BindColorTexture(0);
    // On the desktop view 0 covers the framebuffer texel for pixel: the nearest texel is the
    // same picture for a quarter of the reads, which a software rasteriser feels.
    const glm::ivec2 framebuffer(m_screenSizes.m_framebufferWidth, m_screenSizes.m_framebufferHeight);
    const GLint filter = view == 0 && m_shader == m_screenSpaceShader && m_targetSizes[0] == framebuffer ? GL_NEAREST : GL_LINEAR;
    // Filters belong to the texture, not the program, so they are set on every draw; the choice
    // can change with the mode or a resize.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    if (p.texture >= 0) glUniform1i(p.texture, 0);
    if (p.color >= 0) glUniform4fv(p.color, 1, &color[0]);
    const glm::vec2 size = m_layout.GetBandSize(view);
    if (p.size >= 0) glUniform2fv(p.size, 1, &size[0]);
    if (p.angle >= 0) glUniform1f(p.angle, m_layout.GetBandAngle(view));
    const GLuint uv = static_cast<GLuint>(p.uv);
    glEnableVertexAttribArray(uv);
    // The stride of 8 bytes is one uv pair of two floats, read from the start of the bound vertex
    // buffer.
    glVertexAttribPointer(uv, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
    // An instanced draw may have left a divisor on this attribute, which would give all vertices
    // the same uv.
    glVertexAttribDivisor(uv, 0);
    glDrawElements(GL_TRIANGLES, m_indexCount, GL_UNSIGNED_INT, nullptr);
    KZ::Statistics& stats = KZ::Statistics::GetInstance();
    stats.AddDrawCall();
    stats.AddTriangles(m_indexCount / 3);
    glDisableVertexAttribArray(uv);
}

void VirtualDisplay::DrawRadialViews(const glm::mat4& pv) {
    // The radial menus stand at the hands in either mode, so their bands are always curved (the
    // flat program would spread a radial target over the whole window); views 4 and 5 show
    // their own target, 6 and 7 only the section markers.
    const int64_t now = Now();
    // Draw can run several times in a frame, for instance for the cover, but the markers must
    // reach the sink only once.
    const bool queue = m_sectionSink && !m_sectionsQueued;
    VirtualDisplayRadial::Markers markers;
    for (int view = 4; view < k_viewCount; ++view) {
        if (!m_layout.IsViewVisible(view)) continue;
        // Odd views belong to the right hand and even ones to the left.
        const bool isRight = view == 5 || view == 7;
        const float s = m_radial.GetScale(isRight, now);
        if (view < 6 && m_curvedShader) {
            // Reached from the desktop's flat program. m_shader has to change together with the
            // program in use, because DrawBand picks its uniform locations by it.
            if (m_shader != m_curvedShader) {
                m_shader = m_curvedShader;
                m_shader->Use();
            }
            glEnable(GL_BLEND);
            glBlendEquation(GL_FUNC_ADD);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            // Both hands use view 4's layout transform; the hand's own place and the opening scale
            // come from the band transform.
            DrawBand(view, pv * m_radial.GetBandTransform(isRight, s) * m_layout.GetViewTransform(4), glm::vec4(1.0f));
        }
        if (!queue) continue;
        const int count = m_radial.GetMarkers(view, s, markers);
        for (int i = 0; i < count; ++i) m_sectionSink(markers[static_cast<size_t>(i)].world, markers[static_cast<size_t>(i)].color);
    }
    // Set after the loop, so that the views of both hands get their markers queued in the same
    // pass.
    if (queue) m_sectionsQueued = true;
}

// Composes the finished views into the bound framebuffer. It sets its own GL state and ends with
// culling, depth test and depth writes on and blending off, whatever was set before.
void VirtualDisplay::Draw(const KZ::Camera* camera, bool menuOpen) {
    if (!m_initialised) return;
    const bool desktop = m_layout.GetMode() == VirtualDisplayLayout::k_desktop;
    m_shader = desktop ? m_screenSpaceShader : m_curvedShader;
    if (!m_shader) return;
    m_shader->Use();
    glDisable(GL_CULL_FACE);
    // The flat desktop menu lies over the whole frame, whatever depth the scene left. Its cover
    // pass writes depth, which only a depth test does (the caller's range puts it in front).
    if (desktop && !m_cover) glDisable(GL_DEPTH_TEST);
    if (m_cover) glEnable(GL_DEPTH_TEST);
    glBindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer);
    // Without a camera both matrices are identity, and the handle is not drawn.
    const glm::mat4 view = camera ? camera->GetViewMatrix() : glm::mat4(1.0f);
    const glm::mat4 pv = camera ? camera->GetProjectionMatrix() * view : glm::mat4(1.0f);
    UpdateWristTransform();
    const float b = ConfigManager::GetFloatVariable("menuBrightness");
    // The views hold the menus' colours encoded for display already (the GUI shaders encode):
    // an sRGB target must take them as they are, not encode them a second time.
    const bool srgb = glIsEnabled(GL_FRAMEBUFFER_SRGB) == GL_TRUE;
    glDisable(GL_FRAMEBUFFER_SRGB);
    if (menuOpen) {
        const int64_t since = Now() - m_fadeStart;
        // Rises from 0 to 1 in half a second: 250 ms after the start it is 0.5, and at 500 ms it
        // meets the constant 1 without a jump.
        const float fade = since > 500 ? 1.0f : static_cast<float>(since) * 0.002f;
        const float t = m_layout.GetTransition();
        if (m_layout.IsPlacementRequested()) {
            // Cleared at the first draw that handles it, so a second draw of the frame with
            // another camera does not place the menu again.
            m_layout.ClearPlacementRequest();
            if (m_handleObject) {
                // The inverse view matrix is the camera's pose. FollowHandle below removes the
                // offset again, so the bands end up centred on where the viewer is now and stay
                // there when the head moves.
                m_handleObject->SetModelMatrix(glm::inverse(view) * m_layout.GetHandleOffset());
                m_handleObject->m_enabled = true;
            }
        }
        // Repeated after Update so that a handle placed just above already counts in this frame.
        FollowHandle();
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // View 0 fades out as the transition goes to 1: at t = 0.25 with the fade complete its
        // alpha is 0.75. Brightness scales the colour only, not the alpha.
        if (m_layout.IsViewVisible(0))
            DrawBand(0, pv * m_displayTransform * m_layout.GetViewTransform(0), {b, b, b, (1.0f - t) * fade});
        for (int v = 1; v < 3; ++v)
            if (m_layout.IsViewVisible(v)) DrawBand(v, pv * m_displayTransform * m_layout.GetViewTransform(v), {b, b, b, fade});
    }
    // The wrist band hangs on the right controller, menu or not.
    if (m_layout.IsViewVisible(3) && m_layout.GetMode() == VirtualDisplayLayout::k_headset)
        DrawBand(3, pv * m_wristTransform * m_layout.GetViewTransform(3), {b, b, b, 1.0f});
    // Called with the menu closed too, since the radial menus do not depend on it. It may change
    // m_shader, so the bands that need the mode's own program are drawn before it.
    DrawRadialViews(pv);
    // Switched back on only if it was on at entry, and before the handle, whose model is drawn
    // with the caller's encoding.
    if (srgb) glEnable(GL_FRAMEBUFFER_SRGB);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    // The handle to carry the bands by, in the headset while a menu is open.
    if (!desktop && menuOpen && camera) DrawHandle(*camera);
    // Also undoes what DrawHandle leaves behind; with depth writes still off, later objects would
    // not hide each other and a depth clear would have no effect.
    glEnable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
}
