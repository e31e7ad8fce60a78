#include "ipc/createproject.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "foundation/voxels/channelfilters.h"
#include "foundation/voxels/conversiondriver/conversiondriver.h"
#include "foundation/voxels/directorydescription.h"
#include "foundation/voxels/tiffreader.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "projectfileio/metadataarchive.h"
#include "projectfileio/projectio.h"

namespace Ipc {
namespace fs = std::filesystem;

namespace {

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t begin = 0;
    for (;;) {
        const size_t end = text.find(separator, begin);
        parts.push_back(text.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
        if (end == std::string::npos) return parts;
        begin = end + 1;
    }
}

// A voxel size component: a finite positive number, blanks around it allowed.
bool ParseSize(const std::string& text, float& value) {
    try {
        size_t used = 0;
        value = std::stof(text, &used);
        return text.find_first_not_of(" \t", used) == std::string::npos && std::isfinite(value) && value > 0.0f;
    } catch (...) {
        return false;
    }
}

// Relative paths count from the working directory, whether or not they exist yet.
fs::path Absolute(const fs::path& path) {
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    return error ? path : absolute;
}

// Removes a project that did not come out whole: its folder and any working database.
void RemoveProject(const CreateProjectRequest& request) {
    std::error_code error;
    const fs::path folder = Absolute(fs::path(request.m_directory) / request.m_name);
    fs::remove_all(folder, error);
    const fs::path root = KZ::FileSystem::GetAbsolutePath(".", KZ::Location::LocalAppData).lexically_normal();
    fs::remove_all(ProjectIO::MetadataArchive::WorkingFolderFor(root, folder, request.m_name), error);
}

}  // namespace

CreateProjectRequest CreateProjectRequest::FromFields(const std::vector<std::string>& fields) {
    CreateProjectRequest request;
    std::string* targets[] = {&request.m_referenceFile, &request.m_directory, &request.m_name, &request.m_bits,
                              &request.m_voxelSize};
    for (size_t i = 0; i < 5 && i < fields.size(); ++i) *targets[i] = fields[i];
    return request;
}

bool PlanCreateProject(const CreateProjectRequest& request, CreateProjectPlan& plan, const PostFunc& post) {
    // Refused before anything is removed: "..", "/" or an absolute name would reach past the
    // target folder, and an empty one would name the folder itself.
    std::string reason;
    if (!ProjectIO::IsPlainProjectName(request.m_name, &reason)) {
        post("The project name \"" + request.m_name + "\" cannot be used: " + reason + ".");
        return false;
    }
    plan.m_reduce = request.m_bits == "8";
    if (!KZ::FileSystem::IsFile(request.m_referenceFile, KZ::Location::WorkingDir)) {
        post("The file at \"" + request.m_referenceFile + "\" could not be found.");
        return false;
    }
    if (!request.m_voxelSize.empty()) {
        const std::vector<std::string> parts = Split(request.m_voxelSize, ',');
        if (parts.size() < 3) {
            post("Voxel size was not applied; not enough comma-separated dimensions were found.");
            return false;
        }
        for (int i = 0; i < 3; ++i) {
            float value = 0.0f;
            if (!ParseSize(parts[i], value)) {
                post("Voxel size was not applied; \"" + parts[i] + "\" is not a positive number.");
                return false;
            }
        }
    }
    DirectoryDescription description;
    description.InspectByReferenceFile(request.m_referenceFile);
    if (description.GetFileType() != DirectoryDescription::TIFF) {
        post("The format of the specified files is not yet supported for project creation.");
        return false;
    }
    plan.m_files = description.GetFileList();
    post("Found " + std::to_string(plan.m_files.size()) + " file(s) from which to create the project.");
    return !plan.m_files.empty();
}

bool ConvertProject(const CreateProjectRequest& request, const CreateProjectPlan& plan, const PostFunc& post,
                    int pollMilliseconds) {
    const fs::path directory = Absolute(request.m_directory);
    std::error_code error;
    fs::create_directories(directory, error);
    if (!fs::is_directory(directory) || ::access(directory.c_str(), W_OK | X_OK) != 0) {
        post("The project cannot be created in \"" + request.m_directory + "\": the folder is not writable.");
        return false;
    }
    DataProvider provider = OpenTIFFs(plan.m_files, false);
    if (!provider.Valid()) {
        post("The image files could not be opened as one TIFF stack.");
        return false;
    }
    bool converted = false;
    std::string failure;
    {
        ProjectIO::Project project = ProjectIO::CreateProject(directory, request.m_name, false);
        if (project.IsEmpty() || !fs::exists(project.GetPathToQvgFile())) {
            post("The project \"" + request.m_name + "\" could not be created in \"" + request.m_directory + "\".");
            project = ProjectIO::Project(std::shared_ptr<ProjectIO::ProjectImplInterface>());
            RemoveProject(request);
            return false;
        }
        if (plan.m_reduce) {
            provider = ConvertTo8Bit(provider);
            post("Marked for downsampling to 8-bit.");
        }
        ConversionDriver driver(false);
        driver.SetInput(provider);
        driver.SetOutput(project);
        driver.StartAsynchronous();
        // Progress is posted whenever the figure changes; a short pause keeps this loop from
        // taking a core away from the conversion.
        float last = 0.0f;
        while (driver.GetPercentage() < 100.0f) {
            const float now = driver.GetPercentage();
            if (now != last && now < 100.0f) {
                last = now;
                post("Creating project: " + std::to_string(int(last)) + "% complete...");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(pollMilliseconds));
        }
        converted = !driver.HasFailed();
        failure = driver.GetFailure();
    }
    // Every handle is released here: the project's files are finished.
    provider = DataProvider();
    if (!converted) {
        RemoveProject(request);
        post("Creating the project failed: " + failure);
        return false;
    }
    post("Finished creating project.");
    return true;
}

bool ApplyVoxelSize(const CreateProjectRequest& request, const PostFunc& post) {
    if (request.m_voxelSize.empty()) return true;
    const std::vector<std::string> parts = Split(request.m_voxelSize, ',');
    if (parts.size() < 3) {
        post("Voxel size was not applied; not enough comma-separated dimensions were found.");
        return false;
    }
    glm::vec3 size(1.0f);
    for (int i = 0; i < 3; ++i)
        if (!ParseSize(parts[i], size[i])) {
            post("Voxel size was not applied; \"" + parts[i] + "\" is not a positive number.");
            return false;
        }
    const fs::path container = Absolute(fs::path(request.m_directory) / request.m_name / (request.m_name + ".qvg"));
    ProjectIO::Project project = ProjectIO::OpenProject(container);
    if (project.IsEmpty() || project.GetStatus() != ProjectIO::PS_VALID) {
        post("Voxel size was not applied; the project could not be opened.");
        return false;
    }
    project.SetVoxelSize(size);
    post("Voxel size set to (" + parts[0] + ", " + parts[1] + ", " + parts[2] + ").");
    project.Close();
    return true;
}

bool RunCreateProject(const CreateProjectRequest& request, const PostFunc& post) {
    CreateProjectPlan plan;
    if (!PlanCreateProject(request, plan, post)) return false;
    if (!ConvertProject(request, plan, post)) return false;
    return ApplyVoxelSize(request, post);
}

}  // namespace Ipc
