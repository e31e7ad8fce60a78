/*
 * Brings the application up and takes it down again. SetupFileSystem comes first, because it
 * mounts the archive and loads the settings that Init reads; Init then builds Core, copies its
 * object pointers into m_objects and, when there is a window, goes on to the controllers, menus'
 * services and render targets. Those later objects work on pointers borrowed from Core, which is
 * why Free drops them before Core itself. OpenGL targets are outside Free and go in
 * ReleaseGLObjects, which needs a current context.
 */
#include "application/frame/qvapplication.h"

#include "application/frame/qvapplicationprojectmenus.h"
#include "menustates/menustatemachine.h"

#include <epoxy/gl.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <mutex>
#include <sstream>

#include "application/frame/aboutjsonparser.h"
#include "application/frame/applicationprojectopener.h"
#include "application/core/boostinit.h"
#include "configsettings/configmanager.h"
#include "avatarmanager/avatarmanager.h"
#include "application/core/core.h"
#include "cards/cardmanager.h"
#include "cards/cardscenehost.h"
#include "application/frame/qvapplicationcards.h"
#include "ipc/ipcaddress.h"
#include "application/services/projects/coresceneservices.h"
#include "screensaver/screensaver.h"
#include "sphinxvoicecontroller/voicecommandmanager.h"
#include "voxels/dicomreader.h"
#include "volume/renderschemes/renderschemes.h"
#include "kzframework/kzarcballcontroller.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzcamera.h"
#include "kzframework/kzcamerafreeflightcontroller.h"
#include "kzframework/kzeventmanager.h"
#include "rendering/kzfbo/kzfbo.h"
#include "kzframework/kzfilesystem/kzdataarchive.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "inputmanager/inputmanager.h"
#include "menustates/vrselector.h"
#include "rendering/kzgui/kzguiloader.h"
#include "rendering/kzgui/kzguitextfocus.h"
#include "rendering/kzmaterials/kzmaterialmanager.h"
#include "rendering/kzmaterials/kzparameter.h"
#include "rendering/kzshader/kzshadermanager.h"
#include "rendering/kztextengine/kztextengine.h"
#include "rendering/kztexture/kzglcontext.h"
#include "rendering/kztexture/kztexturemanager.h"
#include "rendering/kzpostprocess/fxaafilter.h"
#include "rendering/kzscene/kzmodel.h"
#include "rendering/kzvr/nullvr.h"
#include "kzframework/kzvrworldtransform.h"
#include "online/curlinstance.h"
#include "online/versionchecker.h"
#include "application/services/host/ddehandler.h"
#include "application/frame/panoramamap.h"
#include "application/frame/scenecache.h"
#include "taskmanager/taskmanager.h"
#include "toolchain/toolchainmanager.h"
#include "usagereporter/usagereporter.h"

namespace {

constexpr const char* k_buildInfoFile = "buildInfo.txt";
// The room toggle key (N) in the window's key table.
constexpr int32_t k_keyN = 27;
// Checked against the file's size before it is read, so a damaged file is never loaded whole.
constexpr uint64_t k_largestBuildInfo = 64 * 1024;

// The resource archive is mounted once per process: a replaced application finds it there.
std::mutex s_archiveMutex;
// Guarded by s_archiveMutex. Nothing here resets it, so the mount outlives any single application
// object.
KZ::ZipReaderPtr s_archive;

// A failed mount leaves the pointer null, so the next call tries again; after a success the calls
// only confirm it.
bool MountResourceArchive() {
    std::lock_guard<std::mutex> lock(s_archiveMutex);
    if (!s_archive) s_archive = KZ::MountDataArchive();
    return s_archive != nullptr;
}

// Writes into the material manager's shared values. A name that matches no global parameter is
// skipped without a message.
void SetGlobalVec3(const char* name, const glm::vec3& value) {
    KZ::MaterialManager& materials = KZ::MaterialManager::GetInstance();
    if (const KZ::Parameter* parameter = materials.GetGlobalParameter(name))
        parameter->SetVec3(materials.GetGlobalValues(), value);
}

}  // namespace

qvApplication::qvApplication() = default;

qvApplication::~qvApplication() {
    // Tested here because Free warns when there is no Core, which is the normal case after an
    // explicit Free.
    if (m_core) Free();
    if (KZ::HasCurrentGLContext()) ReleaseGLObjects();
}

// Logs each line and picks out the two known ones. The outputs are written only on a match, so a
// text without either line leaves them as they were; if a prefix occurs twice, the later line
// wins.
bool qvApplication::ParseBuildInfo(const std::string& text, std::string& build, std::string& revision) {
    std::istringstream lines(text);
    std::string line;
    bool found = false;
    while (std::getline(lines, line)) {
        // getline splits at the line feed only, so a file with CR LF line ends would otherwise
        // carry the carriage return into the build text.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        Print(LogInfo, "%s", line.c_str());
        // The word after the prefix, as "%s" scans it.
        auto word = [&](size_t from) {
            const size_t start = line.find_first_not_of(" \t", from);
            if (start == std::string::npos) return std::string();
            // For "BUILD: 1234 x" the word starts at 7 and the next blank is at 11, giving the
            // four characters "1234". Without a following blank the length is larger than what
            // remains, and substr stops at the end of the line.
            return line.substr(start, line.find_first_of(" \t", start) - start);
        };
        // 7 and 14 are the lengths of the prefixes with their trailing space. A prefix followed by
        // blanks alone does not count as found.
        if (line.compare(0, 7, "BUILD: ") == 0 && !word(7).empty()) {
            build = word(7);
            found = true;
        } else if (line.compare(0, 14, "GIT_DESCRIBE: ") == 0 && !word(14).empty()) {
            revision = word(14);
            found = true;
        }
    }
    return found;
}

// atoi reads leading digits and stops: "1234-test" gives 1234, while an empty text or one starting
// with a letter gives 0.
int qvApplication::BuildNumberFromText(const std::string& build) {
    if (build == "local") return 0;
    return std::atoi(build.c_str());
}

// Each failure is logged and leaves both texts empty, which BuildNumberFromText turns into 0. It
// does not make SetupFileSystem fail.
void qvApplication::ReadBuildInfo() {
    m_buildText.clear();
    m_revisionText.clear();
    KZ::FileHandle file = KZ::FileSystem::OpenFile(k_buildInfoFile, KZ::IFile::FILE_READ, KZ::Location::Resources);
    if (!file.Valid()) {
        Print(LogError, "Missing %s: the build is unknown (build number 0)", k_buildInfoFile);
        return;
    }
    if (file.GetSize() > k_largestBuildInfo) {
        Print(LogError, "%s is damaged (larger than 64 KB): the build is unknown (build number 0)", k_buildInfoFile);
        return;
    }
    const std::string text = file.ReadAll();
    // A zero byte marks the file as damaged before any line of it is parsed or logged.
    if (text.find('\0') != std::string::npos || !ParseBuildInfo(text, m_buildText, m_revisionText)) {
        m_buildText.clear();
        m_revisionText.clear();
        Print(LogError, "%s is damaged (no \"BUILD: \" or \"GIT_DESCRIBE: \" line): the build is unknown",
              k_buildInfoFile);
    }
}

bool qvApplication::SetupFileSystem() {
    KZ::FileSystem::DumpSystemPaths();
    if (!MountResourceArchive()) return false;
    ReadBuildInfo();
    ConfigManager::LoadConfig();
    // Applied after LoadConfig so that the host's values replace the loaded ones. They go in the
    // order they were given, so the last of two for the same name holds.
    for (const auto& [name, value] : m_settingOverrides) ConfigManager::SetStringVariable(name.c_str(), value);
    KZ::ShaderManager::GetInstance().SetShaderFolder("shaders/");
    KZ::GUILoader::GetInstance().SetColorVariablesPath("Menus/");
    KZ::TextureManager::GetInstance().SetSearchPath("Textures/");
    return true;
}

// Returns 1 and changes nothing while a Core exists. Without a window it ends successfully once
// Core and the reporting objects are built, leaving the controllers and render targets null.
int qvApplication::Init() {
    if (m_core) {
        QVWARN("qvApplication::Init() was called twice without Free()");
        return 1;
    }
    BoostInit();
    // These calls need an OpenGL context, which exists only with a window.
    if (m_hasGlfw) {
        KZ::TextEngine::GetInstance().SetShader(
            KZ::ShaderManager::GetInstance().GetShader("textShader.fs", "textShader.vs", ""));
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClearDepth(1.0);
    }
    CurlInstance& requests = CurlInstance::GetInstance();
    // The request engine is shared by the process and Free does not stop it, so a later Init finds
    // it started and keeps its settings.
    if (!requests.IsStarted()) {
        CurlInstance::Settings settings;
        settings.stallTimeout = 20;
        settings.followRedirects = true;
        settings.connectTimeout = 5;
        settings.userAgent = "Qvistor";
        settings.acceptEncoding = true;
        requests.Start(2, settings);
    }
    VoiceCmd::VoiceCommandManager::SetRecogniserWanted(!m_pictureOnly);
    RenderSchemesRender::SetBuildOnDemand(m_pictureOnly || m_programsOnDemand);
    std::string ipcAddress = m_ipcAddress;
    // An address set by the host is taken as it is, even an empty one, which means no channel.
    // Only without one is a default chosen; a problem with that choice is an error if no address
    // came of it, otherwise a warning.
    if (!m_hasIPCAddress) {
        const Ipc::AddressChoice choice = Ipc::ChooseDefaultAddress();
        ipcAddress = choice.address;
        if (!choice.problem.empty())
            Print(ipcAddress.empty() ? LogError : LogWarning, "%s%s", choice.problem.c_str(),
                  ipcAddress.empty() ? " This engine serves no IPC channel." : "");
    }
    m_core = std::make_unique<Core>(m_dpi, m_hasGlfw, ipcAddress);
    m_objects = m_core->Objects();
    // The extension query asks the driver and so needs the current context; the value handed to
    // Core depends on whether the driver offers that extension.
    if (m_hasGlfw)
        m_core->SetVRamSizeGLint(epoxy_has_gl_extension("GL_NVX_gpu_memory_info") ? 0x9049 : 0x87FC);
    m_aboutBox = std::make_unique<AboutJSONParser>();
    m_aboutBox->ParseAboutInfo();
    m_versionChecker = std::make_unique<VersionChecker>(m_buildText);
    m_usageReporter = std::make_unique<UsageReporter>(m_buildText);
    // The time each pair of tools is held goes into the usage metrics.
    if (ToolchainManager* tools = m_objects.toolchainManager) {
        // The callback keeps a bare pointer to the reporter, so Free has to clear it before the
        // reporter is destroyed.
        tools->SetToolTimeLog([reporter = m_usageReporter.get()](const std::string& key, float seconds) {
            reporter->UpdateLogTime(key, seconds);
        });
    }
    m_core->SetBuildNumber(BuildNumberFromText(m_buildText));
    if (!m_hasGlfw) return 0;
    InitWindowObjects();
    // A cached avatar of the local user is loaded at start.
    if (AvatarManager* avatars = m_objects.avatars) avatars->AddModel(-1, "");
    return 0;
}

// Runs from Init once m_objects is filled, with the context current. The picture sources are taken
// first, so a missing object is reported before the setup below uses it.
void qvApplication::InitWindowObjects() {
    Core& core = *m_core;
    m_pictureSources = PictureSources::From(m_objects);
    KZ::Camera* camera = m_objects.camera;
    camera->SetNearFar(0.07f, 100.0f);
    camera->SetUp(glm::vec3(0.0f, 0.0f, 1.0f));

    // The sky number in force: -2 (or less) is kept as -1 from now on. The room, which reads
    // its scene with the sky switched off, reads it in its own initialisation.
    const int skybox = std::max(ConfigManager::GetIntVariable("skyboxID"), -1);
    ConfigManager::SetIntVariable("skyboxID", skybox);
    ConfigManager::SaveConfig();
    // N shows and hides the room (not while it is typed into a text field); U is
    // push-to-talk. The start-up menu state is Core's; the frame is drawn through the desktop
    // back end until the VR selector's panel starts a headset.
    if (InputManager* input = m_objects.inputManager) {
        input->BindFunction(k_keyN, InputManager::Released, [this] {
            if (!KZ::HasGUITextFocus()) ToggleVisibleRoom();
        }, this);
        if (VoiceCmd::VoiceCommandManager* voice = m_objects.voiceCommands) voice->BindInputs(input);
    }
    m_desktopVR = std::make_unique<KZ::VR::NullVR>();
    m_desktopVR->Init(0, 0);
    // The desktop's VR panel: the desktop until a headset is chosen on it.
    if (VRSelector* selector = m_objects.vrSelector)
        selector->Init(m_objects.eventManager, m_objects.menuStateMachine, core.GetSharedToolchainManager());
    if (ScreenSaver* saver = m_objects.screenSaver) saver->SetProjectOpener(std::make_shared<ApplicationProjectOpener>(*this));
    // Cards open their library projects as the application does, on the frame thread.
    if (CardManager* cards = m_objects.cards) cards->SetSceneHost(MakeCardSceneHost(*this));
    // The project list and the open project's keys reach the library and this opener.
    if (MenuStateMachine* menus = m_objects.menuStateMachine) menus->Services().Hand(MakeProjectMenuServices(*this));
    m_skybox = std::make_unique<KZ::Model>();
    m_skybox->LoadSkybox(true, skybox);

    m_objects.worldTransform->SetOffset(glm::vec3(0.0f, -1.5f, 1.5f));
    // Both controllers are given objects that Core owns (the world transform, the camera, the
    // event manager), so they must be gone before Core is.
    m_flyThrough = std::make_unique<KZ::CameraFreeFlightController>(m_objects.worldTransform);
    m_flyThrough->SetCamera(camera);
    m_flyThrough->SetSpeed(1.0f);
    m_flyThrough->RegisterWith(*m_objects.eventManager, 255);
    // The open project turns under the right mouse button.
    m_arcball = std::make_unique<KZ::ArcballController>(camera);
    m_arcball->SetScene(MakeArcballScene(core));
    m_arcball->RegisterWith(*m_objects.eventManager, 255);

    SetGlobalVec3("u_sunDirection", glm::vec3(1.0f, 1.0f, 1.0f));
    SetGlobalVec3("u_sunLuminance", glm::vec3(1.0f, 1.0f, 1.0f));
    SetGlobalVec3("u_skyLuminance", glm::vec3(0.5f, 0.5f, 0.5f));

    // Switched off and saved at each start with a window, so a stored true does not carry over
    // into the next session.
    ConfigManager::SetBoolVariable("dvrStressTest", false);
    ConfigManager::SaveConfig();

    if (!m_pictureOnly) MakeCaptureTarget();

    RenderSchemes::OpenSchemeFile("shaders/RenderSchemes.xml");
    DICOMReader::RegisterDecoderCodecs();

    // Runs only while no name is stored; the result is saved, so later starts keep it even if the
    // login name changes.
    if (ConfigManager::GetStringVariable("avatarName").empty()) {
        char name[257] = {};
        // getlogin_r can fail, for instance in a process without a controlling terminal; then the
        // USER variable is used, and after it the literal "User".
        if (getlogin_r(name, sizeof(name)) != 0 || name[0] == '\0') {
            const char* user = std::getenv("USER");
            // Copies at most 256 characters into the zeroed 257, so the last byte stays zero and
            // ends the string.
            std::strncpy(name, user ? user : "User", sizeof(name) - 1);
        }
        ConfigManager::SetStringVariable("avatarName", name);
        ConfigManager::SaveConfig();
    }
    // The avatar model and the anti-aliasing pass come with their classes.
    DDEHandler::Init();
    m_fxaa = std::make_unique<FxaaFilter>();
    m_fxaa->Init();
    if (!m_pictureOnly) MakePostProcessingTarget();
}

// The capture target at the given size, else (as the post-processing target) at the
// configured video capture size; a picture resizes them to its own.
void qvApplication::MakeCaptureTarget(glm::ivec2 size) {
    const int resolution = ConfigManager::GetIntVariable("videoCaptureResolution");
    // One side below 1 discards the whole size. The multiplication comes before the integer
    // division to keep the 16:9 ratio: 1080 gives 17280 / 9 = 1920, whereas 16 / 9 alone would be
    // 1. Uneven results round down, as 1000 gives 1777.
    if (size.x < 1 || size.y < 1) size = glm::ivec2((16 * resolution) / 9, resolution);
    m_captureTarget = std::make_unique<KZ::RenderTarget>();
    m_captureTarget->Init(size.x, size.y, true, false, true, true);
}

void qvApplication::MakePostProcessingTarget() {
    const int resolution = ConfigManager::GetIntVariable("videoCaptureResolution");
    m_postTarget = std::make_unique<KZ::RenderTarget>();
    m_postTarget->Init((16 * resolution) / 9, resolution, true, true, true, true);
}

MultiplayerServer* qvApplication::GetLocalServer() const { return m_objects.localServer; }

// Before Init there is neither a Core nor a selector, so only the member is set.
void qvApplication::InjectHWND(void* hwnd) {
    m_hwnd = hwnd;
    if (m_core) m_core->InjectHWND(hwnd);
    if (VRSelector* selector = m_objects.vrSelector)
        selector->SetWindow(static_cast<unsigned long>(reinterpret_cast<uintptr_t>(hwnd)));
}

// The order matters: first what borrows from Core, then the copied pointers, then Core, and last
// the shared text engine and decoders. The window flag guards the steps whose counterparts Init
// ran only with a window.
void qvApplication::Free() {
    if (!m_core) {
        Print(LogWarning, "qvApplication::Free() was called, but qvApplication has already been freed!");
        return;
    }
    if (m_hasGlfw) RenderSchemes::Free();
    m_arcball.reset();
    m_skybox.reset();
    m_flyThrough.reset();
    m_aboutBox.reset();
    m_versionChecker.reset();
    // Detached while the tools still exist and before the reporter goes, since the installed
    // callback points at it.
    if (ToolchainManager* tools = m_objects.toolchainManager) tools->SetToolTimeLog(nullptr);
    m_usageReporter.reset();
    m_toolchains.reset();
    if (m_hasGlfw) DDEHandler::Free();
    // Both structs hold bare pointers into Core; emptied before Core is destroyed, they read as
    // absent rather than dangling, and GetLocalServer answers null.
    m_pictureSources = PictureSources();
    m_objects = SessionObjects();
    m_core.reset();
    if (m_hasGlfw) {
        KZ::TextEngine::GetInstance().Free();
        DICOMReader::CleanupDecoderCodecs();
    }
    // Back to the state of a fresh application; the build texts stay with the mounted files.
    m_hwnd = nullptr;
    m_debugGui = 0;
    m_pointer = glm::vec2(0.0f);
    m_vrViewport = KZ::ScreenBufferSizes();
    m_screenViewport = KZ::ScreenBufferSizes();
    m_iconified = false;
    m_lastConnectionState = 1;
    m_lastUserId = -1;
    m_narrationRotation = glm::mat4(1.0f);
    m_narrationPosition = glm::vec3(0.0f);
    m_lastDroneMatrix = glm::mat4(1.0f);
    m_lastSkyboxId = k_noSkyboxYet;
    m_roomTextCount = 0;
    m_frameCount = 0;
}

// Free does not touch these objects, so they last until this call or the destructor. Resetting an
// empty pointer does nothing, so calling it twice or before Init is harmless.
void qvApplication::ReleaseGLObjects() {
    m_fxaa.reset();
    m_desktopVR.reset();
    m_captureTarget.reset();
    m_sceneCache.reset();
    m_sceneTarget.reset();
    m_postTarget.reset();
}
