/*
 * Connects the IPC commands to the session: posted jobs and background work go to the task
 * manager, questions about projects to the open projects, and closing to Core. The project lambdas
 * ask again at each call, so they follow projects opened or closed later. Core must outlive the
 * returned services, since closeProjects keeps a reference to it.
 */
#include "application/services/host/coreipcservices.h"

#include <memory>

#include "application/core/core.h"
#include "kzframework/stringencoding.h"
#include "projects/voxelproject/voxelproject.h"
#include "taskmanager/task.h"
#include "taskmanager/taskmanager.h"

Ipc::Services MakeIpcServices(Core& core) {
    const SessionObjects objects = core.Objects();
    const OpenProjects* const projects = objects.projects;
    Ipc::Services services;
    services.postToFrameThread = [](std::function<void()> job) {
        TaskManager::GetInstance().PostToMainThread(std::move(job));
    };
    services.runTask = [](std::function<void()> work) {
        TaskManager::GetInstance().AddTask(
            std::make_unique<Task>(std::move(work), std::function<void()>(), "IPC command"));
    };
    services.project = [projects] { return projects->GetProject(); };
    services.volumeLibrary = objects.volumeLibrary;
    services.cards = objects.cards;
    services.openProjectFiles = [projects] {
        std::vector<std::string> files;
        // The list is empty with neither project there, and holds two paths with both, the
        // attached project's last.
        for (VoxelProject* project : {BaseProject::ToVoxelProject(projects->GetProject()), projects->GetAttachedProject()})
            if (project) files.push_back(StringEncoding::UnicodeToASCII(project->GetProjectPath()));
        return files;
    };
    services.closeProjects = [&core] { return core.ReturnToStart(); };
    // The caller's dataType goes in by address; the LabVIEW facade calls the same function without
    // it.
    services.buildProject = [](const Ipc::CreateProjectRequest& request, const Ipc::CreateProjectPlan& plan,
                               const Ipc::PostFunc& post, const Ipc::ReleaseFunc& release, std::string& dataType) {
        return Ipc::RunPlannedCreateProject(request, plan, post, release, &dataType);
    };
    return services;
}
