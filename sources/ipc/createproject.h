#pragma once
// Creating a project from a folder of TIFF images: the steps of the create-project command,
// written once for every caller (the command line runs them in-process; the IPC channel
// posts the same texts to its caller). Every text goes to the caller's `post` in order.
#include <functional>
#include <string>
#include <vector>

namespace Ipc {

struct CreateProjectRequest {
    std::string m_referenceFile;  // one image of the series
    std::string m_directory;      // where the project folder is made
    std::string m_name;           // the project folder's (and project's) name
    std::string m_bits;           // exactly "8" reduces the data to 8 bits
    std::string m_voxelSize;      // "x,y,z", or empty to leave it alone

    // The five tab-separated fields of the IPC payload; missing fields are empty.
    static CreateProjectRequest FromFields(const std::vector<std::string>& fields);
};

using PostFunc = std::function<void(const std::string& text)>;

// What the command found out before converting: the series' files.
struct CreateProjectPlan {
    std::vector<std::string> m_files;
    bool m_reduce = false;
};

// Checks the request and inspects the series. Everything that can be refused is refused here,
// before anything on disk changes. False when the command ends (its texts posted).
bool PlanCreateProject(const CreateProjectRequest& request, CreateProjectPlan& plan, const PostFunc& post);
// Creates the project and converts the series into it, posting progress as it changes. On
// failure the project is removed again, so no half project is left behind. `pollMilliseconds`
// is the pause between progress polls.
bool ConvertProject(const CreateProjectRequest& request, const CreateProjectPlan& plan, const PostFunc& post,
                    int pollMilliseconds = 1);
// Applies the voxel size of the request to the finished project (nothing when it is empty).
bool ApplyVoxelSize(const CreateProjectRequest& request, const PostFunc& post);
// All three in order; true when the project was made.
bool RunCreateProject(const CreateProjectRequest& request, const PostFunc& post);

}  // namespace Ipc
