/*
 * Runs one engine behind plain C functions. Driver() makes the engine on demand, Init starts it,
 * Update steps it and Terminate ends it, with s_labViewInitialized telling whether it may be
 * stepped. The crosshair and region functions look up the open voxel project at each call, do
 * nothing or answer 0 without one, and convert between voxels from the corner and physical units
 * from the centre. Creating a project also works without Init, with the conversion on a second
 * thread while the caller's thread waits.
 */
#include "application/services/host/labviewfacade.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <string>

#include "cards/cardmanager.h"
#include "application/core/core.h"
#include "datalibraries/volumelibrary.h"
#include "application/core/executiondriver.h"
#include "regions/roimanager/roimanager.h"
#include "ipc/createproject.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzresult.h"
#include "projectfileio/coordinateframe.h"
#include "projects/voxelproject/crosshair.h"
#include "projects/voxelproject/voxelproject.h"

namespace {

using Frame = ProjectIO::CoordinateFrame;

// Made on the first call: loading the library starts nothing.
std::unique_ptr<ExecutionDriver>& DriverSlot() {
    static std::unique_ptr<ExecutionDriver> s_labViewDriver;
    return s_labViewDriver;
}

ExecutionDriver& Driver() {
    std::unique_ptr<ExecutionDriver>& driver = DriverSlot();
    if (!driver) driver = std::make_unique<ExecutionDriver>();
    return *driver;
}

bool s_labViewInitialized = false;

// Reads the slot instead of calling Driver(), so asking for the project never makes an engine.
// Callers must expect null: there may be no engine, no Core or no open voxel project.
VoxelProject* OpenVoxelProject() {
    if (!DriverSlot()) return nullptr;
    Core* core = DriverSlot()->GetApp()->GetCorePointer();
    return core ? BaseProject::ToVoxelProject(core->Live().projects->GetProject()) : nullptr;
}

Frame MakeFrame(VoxelProject& project) {
    const glm::vec3 voxelSize = project.GetProjectFile().GetVoxelSize();
    const glm::vec3 stack = project.GetStackSize();
    glm::vec3 offset(0.0f);
    // The offset is the stack size counted in voxels: a stack of 100 with a voxel size of 0.5
    // gives 200. An axis with voxel size 0 keeps the stack size itself, which avoids a division by
    // zero.
    for (int i = 0; i < 3; ++i) offset[i] = voxelSize[i] != 0.0f ? stack[i] / voxelSize[i] : stack[i];
    return Frame(voxelSize, offset);
}

// The axis indexes the vector directly and must be 0, 1 or 2. An answer of 0 also stands for no
// project or no crosshair.
int CrosshairComponent(int axis) {
    VoxelProject* project = OpenVoxelProject();
    if (!project || !project->GetCrosshair()) return 0;
    const glm::vec3 voxels = LabViewFacade::ToFacadeVoxels(*project, project->GetCrosshair()->GetPosition());
    return LabViewFacade::TruncateToInt(voxels[axis]);
}

// Said on standard output, which is where the facade's caller reads.
void Say(const std::string& text) {
    fputs(text.c_str(), stdout);
    // Standard output is buffered when it goes to a pipe; without the flush the caller would get
    // the text late.
    fflush(stdout);
}

// Plans on this thread, converts on a second one and, only after a successful conversion, adds the
// library entry on this thread again.
bool CreateProject(const char* name, const char* directory, const char* referenceFile, bool timeSeries) {
    if (!name || !directory || !referenceFile) {
        Say("The project name, its folder and the reference file must all be given.\n");
        return false;
    }
    Ipc::CreateProjectRequest request;
    request.m_name = name;
    request.m_directory = directory;
    request.m_referenceFile = referenceFile;
    request.m_anyReader = true;
    request.m_timeSeries = timeSeries;
    // The facade's caller hears only the failure, never the progress texts.
    const Ipc::PostFunc post = [](const std::string&) {};
    Ipc::CreateProjectPlan plan;
    // Refused before anything on disk changes, so no empty project folder is left behind.
    if (const KZ::Status planned = Ipc::PlanCreateProject(request, plan, post); !planned.IsOk()) {
        // The facade's callers compare this one answer as it stands, with no line feed.
        Say(planned.GetCode() == KZ::Status::Code::NotSupported ? "Unsupported file type."
                                                                : KZ::UserMessage(planned) + "\n");
        return false;
    }
    // The conversion runs beside this thread, which keeps the window drawing meanwhile.
    std::future<KZ::Status> job = std::async(std::launch::async, [&]() -> KZ::Status {
        // The lambda holds request, plan and post by reference. They outlive the thread on every
        // path, because job is declared after them and a future from std::async waits in its
        // destructor. The catch turns an exception into a status, so it is reported like any other
        // failure.
        try {
            return Ipc::RunPlannedCreateProject(request, plan, post);
        } catch (const std::exception& e) {
            return KZ::Status::IOError(std::string("Creating the project failed: ") + e.what());
        }
    });
    // A wait of zero only asks whether the job is done. With a running engine each pass steps it
    // once; otherwise the loop waits up to 100 ms a pass instead of spinning.
    while (job.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        Say("Creating project...\n");
        if (s_labViewInitialized)
            Driver().Update();
        else
            job.wait_for(std::chrono::milliseconds(100));
    }
    if (const KZ::Status built = job.get(); !built.IsOk()) {
        Say(KZ::UserMessage(built) + "\n");
        return false;
    }
    Say("Finished creating project!\n");
    VolumeLibrary library;
    library.ReloadLibrary();
    VolumeLibrary::LibraryEntry entry;
    entry.type = VolumeLibrary::LibraryEntry::DENSE;
    entry.name = name;
    // The name "brain" in the folder "/data" gives "/data/brain/brain.qvg".
    entry.path = (std::filesystem::path(directory) / name / (std::string(name) + ".qvg")).string();
    // The project is on disk by now, so a failed library entry is reported but the answer stays
    // true.
    if (!library.PutEntry(entry, "", true)) Say("The project was made but could not be added to the library.\n");
    return true;
}

}  // namespace

namespace LabViewFacade {

// The frame is set to corner and voxels, and the call names centre and physical units.
// ToFacadeVoxels swaps the two pairs, so a change to one function needs the same change in the
// other.
glm::vec3 FromFacadeVoxels(VoxelProject& project, const glm::vec3& voxels) {
    Frame frame = MakeFrame(project);
    frame.SetOrigin(Frame::BottomLeft);
    frame.SetUnits(Frame::Voxels);
    return frame.FromCustomFrame(voxels, Frame::Center, Frame::PhysicalUnits);
}

glm::vec3 ToFacadeVoxels(VoxelProject& project, const glm::vec3& position) {
    Frame frame = MakeFrame(project);
    frame.SetOrigin(Frame::Center);
    frame.SetUnits(Frame::PhysicalUnits);
    return frame.FromCustomFrame(position, Frame::BottomLeft, Frame::Voxels);
}

int TruncateToInt(float value) {
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(value)) return 0;
    // As a float this literal is 2147483648, the first value beyond int. The next float below it,
    // 2147483520, still fits the cast.
    if (value >= 2147483647.0f) return std::numeric_limits<int>::max();
    if (value <= -2147483648.0f) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

ExecutionDriver* GetDriver() { return DriverSlot().get(); }

}  // namespace LabViewFacade

extern "C" {

void LabViewFacade_Init() {
    if (s_labViewInitialized) return;
    // ToBackground or ToForeground may have made the driver already; it is then started here, not
    // replaced.
    ExecutionDriver& driver = Driver();
    driver.SetDecorated();
    driver.Initialize(true);
    s_labViewInitialized = true;
}

void LabViewFacade_Update() {
    if (s_labViewInitialized) Driver().Update();
}

void LabViewFacade_Terminate() {
    std::unique_ptr<ExecutionDriver>& driver = DriverSlot();
    // A manual-mode engine ends with its driver, which frees the application while its window
    // still exists; the next Init makes a new one.
    if (driver && driver->GetMode() == ExecutionDriver::Manual)
        driver.reset();
    else if (driver && driver->GetMode() != ExecutionDriver::NotInitialized)
        driver->Terminate();
    // From here on Update and OpenProject do nothing until the next Init.
    s_labViewInitialized = false;
}

// Polling this makes no engine, and without one the answer is false.
bool LabViewFacade_IsGoingToClose() { return DriverSlot() && DriverSlot()->IsGoingToExit(); }

void LabViewFacade_ToBackground() { Driver().BringBackground(); }

void LabViewFacade_ToForeground() { Driver().BringForeground(); }

bool LabViewFacade_CreateProject(const char* projectName, const char* directory, const char* referenceFile,
                                 bool timeSeries) {
    // A C caller cannot handle a C++ exception, so standard ones end here as a text and false,
    // including those thrown outside the conversion thread.
    try {
        return CreateProject(projectName, directory, referenceFile, timeSeries);
    } catch (const std::exception& e) {
        Say(std::string("Creating the project failed: ") + e.what() + "\n");
        return false;
    }
}

void LabViewFacade_OpenProject(const char* path) {
    if (!path || !s_labViewInitialized) return;
    qvApplication* app = Driver().GetApp();
    Core* core = app->GetCorePointer();
    if (!core) return;
    if (CardManager* cards = core->Objects().cards) cards->SetIsRestoringSharedCard(true);
    app->OpenProjectByPath(path, "", false);
}

void LabViewFacade_SetCrosshair(int x, int y, int z, bool visible) {
    VoxelProject* project = OpenVoxelProject();
    if (!project || !project->GetCrosshair()) return;
    // The conversion to float is exact for indices up to 16777216.
    const glm::vec3 position = LabViewFacade::FromFacadeVoxels(*project, glm::vec3(float(x), float(y), float(z)));
    project->GetCrosshair()->SetVisible(visible);
    project->GetCrosshair()->SetPosition(position);
}

int LabViewFacade_GetCrosshairPositionX() { return CrosshairComponent(0); }
int LabViewFacade_GetCrosshairPositionY() { return CrosshairComponent(1); }
int LabViewFacade_GetCrosshairPositionZ() { return CrosshairComponent(2); }

void LabViewFacade_SetROI(int x1, int y1, int z1, int x2, int y2, int z2) {
    VoxelProject* project = OpenVoxelProject();
    if (!project || !project->GetROIManager()) return;
    const glm::vec3 a = LabViewFacade::FromFacadeVoxels(*project, glm::vec3(float(x1), float(y1), float(z1)));
    const glm::vec3 b = LabViewFacade::FromFacadeVoxels(*project, glm::vec3(float(x2), float(y2), float(z2)));
    // The corners are passed on in the order given; nothing here sorts them.
    project->GetROIManager()->SetRoiBB(a, b);
}

}  // extern "C"
