/*
 * Builds a project's annotation managers from a session and drives them once per frame, drawing
 * into a pair of swapped renderers. Update swaps in the renderer that a background task has
 * filled, queues the next fill into the other one, and then lets the managers add their per-frame
 * geometry to the front. The fill state's mutex and flags tie that task to the project's closing,
 * so a late fill draws nothing. The session is reached through a shared atomic pointer that
 * DetachSession clears, after which calls go to an empty session. Voice commands, the default
 * placement and the fades change state that later frames read.
 */
#include "projects/baseproject.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/matrix.hpp>

#include "volume/dvidgrabber/dvidgrabber.h"
#include "configsettings/configmanager.h"
#include "pointannotations/countingpointmanager/countingpointmanager.h"
#include "pointannotations/countingpointmanager/countproofreader.h"
#include "pointannotations/decoratortoolmanager/decoratortoolmanager.h"
#include "pointannotations/labelmanager/labelmanager.h"
#include "pointannotations/measuringtoolmanager/measuringtoolmanager.h"
#include "meshes/meshset/meshmanager.h"
#include "meshes/meshset/meshset.h"
#include "scene/pdbmanager/pdbmanager.h"
#include "meshes/meshset/meshreviewpointmanager.h"
#include "regions/pointtracemanager/oniontrackingmanager.h"
#include "regions/pointtracemanager/pointtracemanager.h"
#include "skeletons/swcmanager/swcmanager.h"
#include "volume/octreedriver/itransformation.h"
#include "geometryrenderer/geometryrenderer.h"
#include "kzframework/kzassert.h"
#include "projects/cutplanemanager.h"
#include "projects/headslabmanager.h"
#include "projects/projectcountinghost.h"
#include "projects/projectdecorationhost.h"
#include "projects/projectmeasuringhost.h"
#include "projects/projectonionhost.h"
#include "projects/projectgeometry.h"
#include "projects/projectsession.h"
#include "raycaster/raycaster.h"
#include "sphinxvoicecontroller/grammarrule.h"
#include "sphinxvoicecontroller/voicecommandmanager.h"
#include "taskmanager/task.h"
#include "taskmanager/taskmanager.h"

namespace {

constexpr glm::ivec4 k_accentColour{255, 152, 0, 255};
// The voice grammar's rule that open projects contribute to, and the command type of the
// words every project offers.
constexpr int k_projectGrammarRule = 2;
constexpr int k_projectCommand = 5;
constexpr int k_countingColorCommand = 4;

}  // namespace

BaseProject::BaseProject(ProjectSession* session, bool attached)
    : m_grammarRule(std::make_shared<VoiceCmd::RuleExpression>(VoiceCmd::RuleExpression::Sequence, false)),
      m_sessionLink(std::make_shared<std::atomic<ProjectSession*>>(session)),
      m_isAttached(attached) {
    // The index bits choose the corner: bit 0 sets x, bit 1 sets y and bit 2 sets z. For k = 5
    // this gives (1, -1, 1). RenderFrustum relies on this numbering for its edges.
    for (int k = 0; k < 8; ++k)
        m_frustumCorners[size_t(k)] = glm::vec3(k % 2 == 0 ? -1.0f : 1.0f, k % 4 < 2 ? -1.0f : 1.0f, k < 4 ? -1.0f : 1.0f);
    m_inverseProjection = glm::inverse(glm::perspective(glm::radians(60.0f), 1.777f, 0.15f, 100.0f));
    if (session) {
        m_swcManager = std::make_shared<SWCManager>();
        m_pointTraceManager = std::make_shared<PointTraceManager>();
        m_countingPointManager = std::make_shared<CountingPointManager>();
        m_countProofreader = std::make_shared<CountProofreader>();
        // Must follow the creation of the counting manager: SetCountingHost injects the host just
        // when that manager exists.
        SetCountingHost(std::make_unique<ProjectCountingHost>(*this));
        m_cutPlaneManager = std::make_shared<CutPlaneManager>();
        m_measuringToolManager = std::make_shared<MeasuringToolManager>();
        m_measuringHost = std::make_unique<ProjectMeasuringHost>(*this);
        m_measuringToolManager->InjectHost(m_measuringHost.get());
        m_meshReviewPointManager = std::make_shared<MeshReviewPointManager>();
        m_decoratorToolManager = std::make_shared<DecoratorToolManager>();
        m_decorationHost = std::make_unique<ProjectDecorationHost>(*this);
        m_decoratorToolManager->InjectHost(m_decorationHost.get());
        m_labelManager = std::make_shared<LabelManager>();
        m_pdbManager = std::make_unique<PDBManager>(session->GetObjectScene(), session->GetLabelTextureFactory());
        m_meshManager = std::make_shared<MeshManager>();
        m_slabManager = std::make_shared<HeadSlabManager>();
        // Registered while still empty; the next call fills this same shared expression and then
        // asks the voice manager to update the rule.
        ListenForVoiceCommands(m_grammarRule);
        UpdateVCmdGrammarRule();
        m_onionTrackingManager = std::make_shared<OnionTrackingManager>();
        m_onionHost = std::make_unique<ProjectOnionHost>(*this);
        m_onionTrackingManager->InjectHost(m_onionHost.get());
        m_pointTraceManager->SetWriteGuards(SessionWriteGuardAnswers(*this));
        m_rayCaster = std::make_shared<RayCaster>();
        m_grFirst = ProjectGeometry::CreateRenderer();
        m_grSecond = ProjectGeometry::CreateRenderer();
        // Back and front trade places during Update, while first and second stay put so that
        // UpdateAlpha reaches both renderers whichever is in front.
        m_grBack = m_grFirst;
        m_grFront = m_grSecond;
    }
    m_fill = std::make_shared<FillState>();
    // Comes last, when the managers, renderers and fill state exist. The concrete class is not
    // constructed yet, so a virtual call made from here cannot reach its overrides.
    if (session) session->OnProjectCreated(this);
}

// The manager is pointed at the new host before the move assignment destroys the old one, so it is
// not left holding a dead pointer in between.
void BaseProject::SetCountingHost(std::unique_ptr<CountingPointHost> host) {
    if (m_countingPointManager) m_countingPointManager->InjectHost(host.get());
    m_countingHost = std::move(host);
}

std::shared_ptr<ObjectScene> BaseProject::GetOnionObjectScene() const {
    return m_onionHost ? m_onionHost->GetObjectScene() : nullptr;
}

// Gives callers a reference in every case, so they need no null test; the objects asked of the
// session still do, as the voice and event managers show.
ProjectSession& BaseProject::GetSession() const {
    ProjectSession* session = m_sessionLink->load();
    return session ? *session : ProjectSession::Empty();
}

void BaseProject::DetachSession() {
    if (!HasSession()) return;
    // The molecule manager was built with the session's scene, so it lets go before the link is
    // cleared. Clearing the shared atomic also informs everyone who holds the link. A second call
    // returns early above.
    if (m_pdbManager) m_pdbManager->DetachScene();
    m_sessionLink->store(nullptr);
}

BaseProject::~BaseProject() {
    // A host may delete a project it handed to the session: nothing keeps pointing at it.
    if (ProjectSession* session = m_sessionLink->load()) session->OnProjectDestroyed(this);
    // The label handles leave the scene with the project, whoever still holds the manager.
    if (m_measuringToolManager) {
        m_measuringToolManager->ClearLabels();
        m_measuringToolManager->InjectHost(nullptr);
    }
    // Whoever still holds the onion series no longer reaches this project.
    if (m_onionTrackingManager) m_onionTrackingManager->InjectHost(nullptr);
    // A fill that waited on the mutex now runs, finds the flag raised and draws nothing.
    if (!m_isFillLockedForClosing) m_fill->mutex.lock();
    // The mutex is held at this point, either from the line above or since LockGeometryForClosing,
    // so no fill is in the middle of drawing. One that starts later sees the flag before it
    // touches its raw pointer to the molecule manager.
    m_fill->isClosing.store(true);
    m_fill->mutex.unlock();
}

void BaseProject::ListenForVoiceCommands(const std::shared_ptr<VoiceCmd::RuleExpression>& contribution) {
    ProjectSession& session = GetSession();
    if (VoiceCmd::VoiceCommandManager* voice = session.GetVoiceCommandManager())
        voice->GetGrammarRules()->AddListener(k_projectGrammarRule, contribution);
    // A receiver already in the list is only re-masked.
    if (KZ::EventManager* events = session.GetEventManager()) events->AddReceiver<VoiceCmd::VoiceCommandEvent>(this, 0xFF);
}

void BaseProject::UpdateVCmdGrammarRule() {
    // Clearing first keeps repeated calls from piling up the same words. Without a session the
    // expression is still built, but nothing is published.
    m_grammarRule->Clear();
    auto words = std::make_shared<VoiceCmd::RuleExpression>(VoiceCmd::RuleExpression::Alternatives, true);
    words->AddPhrase("annotation").AddPhrase("room");
    m_grammarRule->AddNode(words);
    if (!HasSession()) return;
    if (VoiceCmd::VoiceCommandManager* voice = GetSession().GetVoiceCommandManager()) {
        voice->UpdateGrammarRule(k_projectGrammarRule);
        voice->SetCommandRegex(k_projectCommand, m_grammarRule->ToRegex());
    }
}

void BaseProject::EventReceiver_OnEvent(const VoiceCmd::VoiceCommandEvent& event) {
    // The word is read from matches[1], hence the demand for two entries. The review markers
    // follow the counting points' colour switch, so the two are toggled by one command.
    if (event.type == k_countingColorCommand && event.matches.size() >= 2 && m_countingPointManager) {
        m_countingPointManager->ToggleColorShown(event.matches[1]);
        if (m_meshReviewPointManager) m_meshReviewPointManager->ToggleColorShown(event.matches[1]);
        return;
    }
    if (event.type != k_projectCommand || event.matches.size() < 2) return;
    const std::string& word = event.matches[1];
    if (word == "annotation") {
        // Each display flips on its own: displays that differ stay different.
        if (m_swcManager) m_swcManager->SetShowSWC(!m_swcManager->GetShowSWC());
        if (m_countingPointManager) m_countingPointManager->SetShowCount(!m_countingPointManager->GetShowCount(), {true, true});
        if (m_pointTraceManager) m_pointTraceManager->SetShowPoints(!m_pointTraceManager->GetShowPoints());
    } else if (word == "room") {
        ToggleRoom();
    }
}

void BaseProject::ToggleRoom() { GetSession().ToggleRoom(); }

// Blocks until a running fill has finished. The flag keeps a second call from locking a std::mutex
// its thread already owns, and tells the destructor to skip its own lock. Call it on the thread
// that destroys the project, since a std::mutex must be unlocked by its owner.
void BaseProject::LockGeometryForClosing() {
    if (m_isFillLockedForClosing) return;
    m_fill->mutex.lock();
    m_isFillLockedForClosing = true;
}

// Setting any one of position, rotation or scale turns the default placement on; the others keep
// their initial values. With just a scale of 2 set, a reset gives the origin, no rotation and
// scale 2.
void BaseProject::SetProjectDefaultPosition(const glm::vec3& position) {
    m_defaultPosition = position;
    m_hasDefaultPlacement = true;
}

void BaseProject::SetProjectDefaultRotation(const glm::quat& rotation) {
    m_defaultRotation = rotation;
    m_hasDefaultPlacement = true;
}

void BaseProject::SetProjectDefaultScale(const glm::vec3& scale) {
    m_defaultScale = scale;
    m_hasDefaultPlacement = true;
}

void BaseProject::ResetPositionInRoom() {
    if (!m_transformation) return;
    if (m_hasDefaultPlacement) {
        m_transformation->SetPosition(m_defaultPosition);
        m_transformation->SetRotation(glm::mat4_cast(m_defaultRotation));
        // One factor is passed on, so the x component decides: a default of (2, 3, 4) resets to 2.
        m_transformation->SetScale(m_defaultScale.x);
    } else {
        m_transformation->Reset();
        // Shifts an attached project along x from wherever Reset put it; a default placement gets
        // no such shift.
        if (m_isAttached) m_transformation->SetPosition(m_transformation->GetPosition() + glm::vec3(1.42f, 0.0f, 0.0f));
    }
    ProjectSession& session = GetSession();
    if (session.GetTableMode())
        session.MoveTransformToFrontOfChair(*m_transformation);
    else
        m_transformation->SetChairTransform(glm::mat4(1.0f));
    m_isTransformationDirty = true;
}

void BaseProject::FadeBoundingBox() {
    m_isBoundingBoxEnabled = true;
    m_isBoundingBoxFading = true;
    // RenderFrustum reads the same counter, so starting a box fade also restarts the fade of a
    // frustum that is shown.
    m_fadeElapsedMs = 0;
}

void BaseProject::StopFadingBoundingBox() {
    m_isBoundingBoxEnabled = false;
    m_isBoundingBoxFading = false;
}

void BaseProject::SetBoundingBoxEnabled(bool enabled, const glm::ivec4& colour) {
    // A running fade ignores requests to switch the box off and lets it fade out. A request to
    // switch it on ends the fade and takes the given colour.
    if (m_isBoundingBoxFading) {
        if (!enabled) return;
        m_isBoundingBoxFading = false;
    }
    m_isBoundingBoxEnabled = enabled;
    m_boundingBoxColor = colour;
}

void BaseProject::SetFrustum(const glm::vec3& eye, const glm::mat4& matrix) {
    m_frustumEye = eye;
    m_frustumMatrix = matrix;
    m_isFrustumShown = true;
}

void BaseProject::RenderFrustum() {
    if (!m_isFrustumShown) return;
    glm::ivec4 colour = k_accentColour;
    // Alpha falls linearly from 255: 127 after 2500 ms and 0 at about 5000 ms. Truncation keeps it
    // at 0 until the value reaches -1, near 5020 ms, when the frustum is switched off after one
    // last drawing with alpha 0.
    colour.a = int(255.0f - 0.051f * float(m_fadeElapsedMs));
    if (colour.a < 0) {
        colour.a = 0;
        m_isFrustumShown = false;
    }
    // The matrix applies first and the eye translation second, so the translation is not turned by
    // the matrix.
    const glm::mat4 W = glm::translate(glm::mat4(1.0f), m_frustumEye) * m_frustumMatrix;
    glm::vec3 p[8];
    for (int k = 0; k < 8; ++k) {
        glm::vec4 c = m_inverseProjection * glm::vec4(m_frustumCorners[size_t(k)], 1.0f);
        // The inverse projection yields homogeneous coordinates; dividing by w turns them into a
        // point in the view's space, ready for the placement matrix.
        c /= c.w;
        p[k] = glm::vec3(W * c);
    }
    GeometryRenderer* renderer = GetSession().GetGeometryRenderer();
    // The order 0, 1, 3, 2 walks around the z = -1 face; 0, 1, 2, 3 would cross it diagonally. The
    // four lines that follow join each corner k to k + 4, and the opposite face gets no outline.
    ProjectGeometry::AddLineStrip(renderer, {p[0], p[1], p[3], p[2], p[0]}, 0.001f, colour);
    ProjectGeometry::AddLineStrip(renderer, {p[0], p[4]}, 0.001f, colour);
    ProjectGeometry::AddLineStrip(renderer, {p[1], p[5]}, 0.001f, colour);
    ProjectGeometry::AddLineStrip(renderer, {p[3], p[7]}, 0.001f, colour);
    ProjectGeometry::AddLineStrip(renderer, {p[2], p[6]}, 0.001f, colour);
}

MoleculePlacement BaseProject::GetMoleculePlacement() const {
    // Without a review mesh set or a transformation, the matching fields keep the defaults of
    // MoleculePlacement.
    MoleculePlacement placement;
    // Molecules are drawn in the space of the mesh set that the review follows.
    if (const MeshSet* meshes = GetReviewMeshSet()) placement.meshSet = meshes->GetTransform();
    if (m_transformation) {
        placement.model = m_transformation->GetModelMatrix();
        placement.scale = m_transformation->GetScale();
    }
    return placement;
}

void BaseProject::UpdateAlpha(float v) {
    // Both renderers are set so that a swap does not change the opacity; v = 0.5 gives 0.25.
    ProjectGeometry::SetSWCAlpha(m_grFirst.get(), v * v);
    ProjectGeometry::SetSWCAlpha(m_grSecond.get(), v * v);
}

void BaseProject::Update(float seconds) {
    // A NaN, infinite or negative step counts as zero, so it cannot corrupt the rotation or run
    // the fade backwards.
    const float dt = std::isfinite(seconds) && seconds > 0.0f ? seconds : 0.0f;
    // Fetched slices are uploaded on this thread.
    if (m_dvidGrabber) m_dvidGrabber->Update(dt);
    // Whole milliseconds are added and the fraction is dropped: a step of 0.0167 s adds 16.
    m_fadeElapsedMs += int(dt * 1000.0f);

    // Continuous rotation about the world axes through the project's own position.
    const bool rotate[3] = {m_rotateX, m_rotateY, m_rotateZ};
    const glm::vec3 axes[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    for (int i = 0; i < 3; ++i) {
        if (!rotate[i] || !m_transformation) continue;
        // The translation column is taken out before the rotation and put back after it, so the
        // project turns in place instead of circling the world origin. Half a radian per second
        // makes a full turn in about 12.6 s. The transform is read anew for each axis, so several
        // active axes combine in the order x, y, z.
        glm::mat4 M = m_transformation->GetTransform();
        const glm::vec3 t(M[3]);
        M[3] = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
        m_transformation->SetWorldTransform(glm::translate(glm::mat4(1.0f), t) *
                                            glm::rotate(glm::mat4(1.0f), -0.5f * dt, axes[i]) * M);
        m_isTransformationDirty = true;
    }

    // Double-buffered project geometry: swap once the back renderer is complete and queue
    // the next fill; at most one fill is outstanding.
    const MoleculePlacement molecules = GetMoleculePlacement();
    // The flag starts out true, so the first Update already swaps and queues a fill. Clearing it
    // before the task is queued marks the back renderer as taken until the task sets it again.
    if (m_fill->isBackReady.load()) {
        m_fill->isBackReady.store(false);
        // Has to come before the per-frame drawing below, which adds to whichever renderer is in
        // front after the swap.
        std::swap(m_grBack, m_grFront);
        // The task owns shared copies of the fill state, the renderer and the skeleton manager, so
        // these survive if the project goes first.
        std::shared_ptr<FillState> fill = m_fill;
        std::shared_ptr<GeometryRenderer> back = m_grBack;
        std::shared_ptr<SWCManager> swc = m_swcManager;
        // What the skeleton drawing needs of the project, read here on the frame thread.
        SWCManager::DrawScene scene;
        scene.projectScale = m_transformation ? m_transformation->GetScale() : 1.0f;
        scene.roomToProject = RoomToProjectScale(m_transformation.get());
        // A virtual call into the concrete project, made here so that the task works from a copy
        // of the planes.
        scene.clipPlanes = GetSkeletonClipPlanes();
        scene.clipPlaneCount = int(scene.clipPlanes.size());
        // The fill lock keeps the molecule manager alive: the project takes it before destroying it.
        PDBManager* pdb = m_pdbManager.get();
        auto body = [fill, back, swc, pdb, molecules, scene = std::move(scene)]() {
            std::lock_guard<std::mutex> lock(fill->mutex);
            if (!fill->isClosing.load()) {
                ProjectGeometry::Clear(back.get(), false);
                // The last fill's "cutSWC" planes go, so a frame that draws no skeleton
                // clips nothing.
                if (back) back->ClearClipPlanes();
                if (swc && back) swc->Update(*back, scene);
                if (pdb) pdb->Update(back.get(), molecules);
            }
            // Reached with the mutex still held, and also when the project is closing. The count
            // rises before the flag, so whoever sees the back ready also finds this fill counted.
            fill->finished.fetch_add(1);
            fill->isBackReady.store(true);
        };
        TaskManager::GetInstance().AddTask(std::make_unique<Task>(std::move(body), std::function<void()>(), "Project geometry"));
        UpdateAlpha(m_geometryAlpha);
    } else {
        // The fill is still running, so the same front renderer serves another frame. It is
        // cleared with true here, where the fill passes false, before this frame's geometry is
        // added.
        ProjectGeometry::Clear(m_grFront.get(), true);
    }
    if (m_pdbManager) m_pdbManager->UpdateSynchronous(m_grFront.get(), molecules);
    if (m_swcManager && m_grFront) {
        // Drawn on the frame thread in each frame, so the shells do not wait for a fill; no clip
        // planes are passed for them.
        SWCManager::DrawScene shells;
        shells.projectScale = m_transformation ? m_transformation->GetScale() : 1.0f;
        shells.roomToProject = RoomToProjectScale(m_transformation.get());
        m_swcManager->DrawShollShells(*m_grFront, shells);
    }

    // Bounding box and its fade.
    if (m_isBoundingBoxEnabled && ConfigManager::GetBoolVariable("showBoundingBox") &&
        !GetSession().IsCapturingKeyFrames()) {
        // The elapsed time also grows while the setting or a key-frame capture hides the box, so a
        // fade can already be over when this is next reached.
        if (m_isBoundingBoxFading) {
            m_boundingBoxColor.a = int(255.0f - 0.051f * float(m_fadeElapsedMs));
            if (m_boundingBoxColor.a < 0) {
                m_boundingBoxColor.a = 0;
                m_isBoundingBoxEnabled = false;
                m_isBoundingBoxFading = false;
            }
        }
        if (m_transformation && m_grFront) m_transformation->DrawBoundingBox(*m_grFront, m_boundingBoxColor);
    }

    // Counting points, then the proofreader while a session runs.
    if (m_countingPointManager) {
        m_countingPointManager->Update(dt, m_grFront.get());
        // Read after the manager's Update, so a state change made there takes effect for the
        // proofreader in the same frame.
        const bool proofreading = m_countingPointManager->GetState() == 1;
        if (proofreading && m_countProofreader && m_countingHost)
            m_countProofreader->Update(dt, m_grFront.get(), *m_countingHost, proofreading);
    }

    if (m_measuringToolManager) m_measuringToolManager->Update(m_grFront.get());

    // Point traces, then the onion series, at the current time frame.
    int frame = -1, frameCount = -1;
    // On false both values go back to -1, whatever an override may have written into them.
    if (!GetTimeFrame(frame, frameCount)) frame = frameCount = -1;
    if (m_pointTraceManager)
        m_pointTraceManager->Update(m_grFront.get(), frame, frameCount, RoomToProjectScale(m_transformation.get()));
    if (m_onionTrackingManager) m_onionTrackingManager->Update(m_grFront.get());

    // Mesh review markers, decorations, then labels.
    if (m_meshReviewPointManager) m_meshReviewPointManager->Update(m_grFront.get(), GetReviewMeshSet());
    if (m_decoratorToolManager) m_decoratorToolManager->Update(m_grFront.get(), m_transformation.get(), dt);
    // The label manager takes references, so both objects must exist; the managers above are
    // handed pointers that may be null.
    if (m_labelManager && m_transformation && m_grFront) m_labelManager->Update(*m_transformation, *m_grFront);

    if (m_rayCaster) m_rayCaster->Update();

    // The table mode is passed on in every frame, and the transformation is marked dirty when
    // SetTableMode returns true.
    if (m_transformation && m_transformation->SetTableMode(GetSession().GetTableMode()))
        m_isTransformationDirty = true;
    // Goes to the session's renderer, not to the project's swapped pair, so it does not depend on
    // which of them is in front.
    RenderFrustum();
}
