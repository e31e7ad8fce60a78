#pragma once
// The registry of every session-wide object: creates them in one fixed order when the
// application starts, owns them, hands them out and destroys them in a fixed order.
// Frame thread only; no lock.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "application/core/coreslot.h"
#include "application/core/laterobject.h"
#include "application/core/openprojects.h"
#include "application/core/sessionobjects.h"
#include "configsettings/configsettings.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzstatus.h"

class BaseProject;
class ProjectSession;
class ToolServiceSet;
class VoxelProject;

class Core {
public:
    // Without a window only the libraries and the card manager are built. With an IPC
    // address the session serves the local IPC channel there. Without settings of its own the
    // engine takes the process's default ones (ConfigManager), which code outside any engine
    // reads too; an engine beside it is given its own.
    Core(const glm::ivec2& dpi, bool hasGlfw = true, const std::string& ipcAddress = {},
         std::unique_ptr<ConfigSettings> settings = nullptr);
    Core();
    ~Core();
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

#define QV_CORE_ACCESSOR(Type, name, accessor) Type* accessor() const;
    QV_CORE_SESSION_OBJECTS(QV_CORE_ACCESSOR)
#undef QV_CORE_ACCESSOR
    // The material factory is handed out through its interface.
    KZ::IMaterialFactory* GetMaterialFactory() const;
    // Every session object made so far and the projects' handle, for a part to copy once when
    // it is built (a Core without a window leaves the window's objects null).
    SessionObjects Objects() const;
    // What comes and goes while the session runs (the projects, the slides' preview), for a
    // service to hold and read when it is called. The handle lives as long as Core.
    const LiveObjects& Live() const { return m_live; }
    // An object Core makes after the service being built: the cell reads null until Core's
    // completion step sets it, once every object exists (a Core without a window sets none of
    // the window's objects), and null again before the object goes if it goes before the
    // service. For an object that exists already the service is handed the object itself.
    template <class T>
    LaterObject<T> HandLater(T* SessionObjects::*field);
    // The same cell for an object that may exist already: one that goes before the services
    // handed it (the libraries, the label textures, the room and the menu machine, see
    // DestroyAll), or a helper shared by services built before and after it.
    template <class T>
    LaterObject<T> HandCell(T* SessionObjects::*field);
    // The tool chains as a share, for what keeps them (the menus, the screen saver, the VR
    // selector, a host). Core owns them: a share does not keep them alive after Core.
    const std::shared_ptr<ToolchainManager>& GetSharedToolchainManager() const { return m_toolchainShare; }

    BaseProject* GetProject() const { return m_openProjects.GetProject(); }
    VoxelProject* GetAttachedProject() const { return m_openProjects.GetAttachedProject(); }
    bool HasAttachedProject() const { return m_openProjects.HasAttachedProject(); }
    // The projects as they come and go, for what is built before any is opened: the handle
    // stays valid as long as Core.
    const OpenProjects& GetOpenProjects() const { return m_openProjects; }
    // Each closes the projects it replaces (the open project's replacement also ends the
    // attached one); Core deletes only the projects it adopted. A host that hands a project
    // over with Set keeps it and may delete it: Core then forgets it.
    void SetProject(BaseProject* project);
    void SetAttachedProject(VoxelProject* project);
    void AdoptProject(BaseProject* project);
    void AdoptAttachedProject(VoxelProject* project);
    // Called as a project is destroyed: Core stops pointing at it.
    void ForgetProject(const BaseProject* project);
    // Closes the open and the attached project, finishing the files of those Core owns: ok,
    // or the first close that failed (which file was not written, why, where its data stays).
    // Every failure is logged as it happens; callers that cannot answer may drop the status.
    KZ::Status CloseProjects();
    // The other project of the two: the open one while the attached one is current.
    VoxelProject* GetPreviousProject() const { return m_openProjects.GetPreviousProject(); }
    // The open project is current and the attached one is bound to it.
    bool HasBoundProject() const { return m_openProjects.HasBoundProject(); }
    // The open project current, the attached one bound and not current, neither moving its
    // meshes only.
    void ResetProjectSelection() const;
    // Closes the projects (see CloseProjects) and goes back to the start-up menu.
    KZ::Status ReturnToStart();

    // ---- what the parts below reach of the session, built here and handed down --------------
    // Every project this session opens is made with it.
    ProjectSession* GetProjectSession() const;
    // Given to a render's channel switch so the change is shared and the statistics follow.
    IntensityToggleListener& GetIntensityToggleListener() const;
    // The attached project when it exists and is current, else the open volume project.
    VoxelProject* GetCurrentProject() const { return m_openProjects.GetCurrentProject(); }

    Preview* GetPreview() const { return m_preview; }
    // The previous preview is not destroyed: its owner keeps it.
    void SetPreview(Preview* preview) {
        m_preview = preview;
        m_live.preview = preview;
    }

    void* GetHWND() const { return m_hwnd; }
    void InjectHWND(void* hwnd) { m_hwnd = hwnd; }
    int GetBuildNumber() const { return m_buildNumber; }
    void SetBuildNumber(int buildNumber) { m_buildNumber = buildNumber; }
    int GetVRamSizeGLint() const { return m_vramSizeGLint; }
    void SetVRamSizeGLint(int query) { m_vramSizeGLint = query; }
    bool HasGlfw() const { return m_hasGlfw; }
    // What this engine's tools and menus read their settings from; lives as long as Core.
    ConfigSettings& GetSettings() const { return *m_settings; }

    // Reads "fonts/fonts.xml" into the text engine (needs the OpenGL context). False (after
    // an error line) when the list is missing or damaged; the engine then has no styles.
    static bool LoadFontStyles();
    // After a crash nothing may wait for tasks (the faulting thread may be one of their
    // workers): from then on destruction skips letting queued tasks finish first.
    static void SkipTaskDrainOnDestroy();

private:
    // Points every session object's slot at its field of the objects made so far.
    void PublishSlots();
    void InstallProcessSeams();
    void CreateProjectSeams();
    void CreateLibraries();
    void CreateWindowObjects(const glm::ivec2& dpi);
    void DestroyAll();
    // The second stage of building a session: once every object exists, the services built
    // before some of theirs did are made again over all of them, and every cell HandLater
    // gave out is set.
    void CompleteServices();
    // Hands the services Core remakes their objects: the volume, help, transfer-function and
    // configuration menus' and the tools'.
    void HandServices(const SessionObjects& objects);
    // Destroys an object that services outliving it were handed: they are handed theirs again
    // without it first, so none of them points at it while it goes or after.
    template <class T>
    void DestroyHandedOut(CoreSlot<T>& slot, T* SessionObjects::*field);

    // First and last: every object below may read them until it is gone.
    std::unique_ptr<ConfigSettings> m_ownSettings;
    ConfigSettings* const m_settings;
    // Before the slots that publish into it, so it outlives them.
    SessionObjects m_objects;
    LiveObjects m_live;
    // Sets every cell handed out by HandLater to its object in the given set (a cell whose
    // services are gone is dropped).
    void HandLaterObjects(const SessionObjects& objects);
    struct LaterCell {
        std::weak_ptr<void> held;
        std::function<void(const SessionObjects&)> set;
    };
    std::vector<LaterCell> m_laterCells;
    // Cells of services made and dropped while the session runs are let go at this count.
    size_t m_laterCellsPruneAt = 64;
    bool m_completed = false;
#define QV_CORE_MEMBER(Type, name, accessor) CoreSlot<Type> m_##name;
    QV_CORE_SESSION_OBJECTS(QV_CORE_MEMBER)
#undef QV_CORE_MEMBER
    // Kept by the menu state machine for its desktop controllers.
    CoreSlot<VirtualDisplay> m_secondDisplay;
    CoreSlot<MaterialFactory> m_materialFactory;
    // What this session offers its projects and their renders.
    CoreSlot<CoreProjectSession> m_projectSession;
    CoreSlot<CoreIntensityToggle> m_intensityToggle;
    // What the drawing manager reaches of the session; outlives the manager.
    CoreSlot<CoreDrawingHost> m_drawingHost;
    // The tools' services, filled in again by HandServices.
    CoreSlot<ToolServiceSet> m_toolServices;
    // What the services Core remakes were last handed (empty until CompleteServices).
    SessionObjects m_handedOut;
    // A share of m_toolchainManager that owns nothing (empty without tool chains).
    std::shared_ptr<ToolchainManager> m_toolchainShare;
    void ReplaceAttachedProject(VoxelProject* project, bool owned);
    // Destroyed through their virtual destructors when owned (adopted from the project code).
    OpenProjects m_openProjects;
    bool m_ownsProject = false;
    bool m_ownsAttachedProject = false;
    // Not owned: the podium owns the preview it hands over.
    Preview* m_preview = nullptr;
    CoreSlot<SlidePreview> m_ownPreview;
    void* m_hwnd = nullptr;
    int m_buildNumber = 0;
    int m_vramSizeGLint = 0;
    bool m_hasGlfw = false;
};

template <class T>
LaterObject<T> Core::HandLater(T* SessionObjects::*field) {
    QVASSERT(!m_hasGlfw || m_completed || !(m_objects.*field),
             "A service is handed later an object that exists already (%s)", __PRETTY_FUNCTION__);
    return HandCell(field);
}

template <class T>
LaterObject<T> Core::HandCell(T* SessionObjects::*field) {
    LaterObject<T> later;
    *later.m_cell = m_completed ? m_handedOut.*field : m_objects.*field;
    if (m_laterCells.size() >= m_laterCellsPruneAt) {
        std::erase_if(m_laterCells, [](const LaterCell& c) { return c.held.expired(); });
        m_laterCellsPruneAt = 2 * m_laterCells.size() + 64;
    }
    std::weak_ptr<T*> cell = later.m_cell;
    m_laterCells.push_back({cell, [cell, field](const SessionObjects& objects) {
                                if (const std::shared_ptr<T*> held = cell.lock()) *held = objects.*field;
                            }});
    return later;
}
