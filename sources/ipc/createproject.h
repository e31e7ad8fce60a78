#pragma once
// Creating a project from a folder of TIFF images: the steps of the create-project command,
// written once for every caller (the command line runs them in-process; the IPC channel
// posts the same texts to its caller). Every text goes to the caller's `post` in order.
//
// Nothing the user had is lost on the way: only a project folder is ever replaced, the new
// project is built under a temporary name beside the target and takes its place only when
// it is complete and reads back, and one run at a time works on a given target.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "datalibraries/volumelibrary.h"
#include "kzframework/kzstatus.h"
#include "voxels/directorydescription.h"

namespace Ipc {

struct CreateProjectRequest {
    std::string m_referenceFile;  // one image of the series
    std::string m_directory;      // where the project folder is made
    std::string m_name;           // the project folder's (and project's) name
    std::string m_bits;           // "8" reduces to 8 bits; empty or the source's own depth keeps it
    std::string m_voxelSize;      // "x,y,z", or empty to leave it alone
    // Every format with a reader, not only TIFF; the others are answered "Unsupported file type.".
    bool m_anyReader = false;
    // TIFF only: each image file is one time frame instead of one z slice.
    bool m_timeSeries = false;
    // Refuse to replace a project that holds what a user made in it (annotations, meshes,
    // regions, masks); the refusal names them. Off, such a project is replaced and what it
    // held is logged (the IPC request and the exports replace, as they always have).
    bool m_keepUserWork = false;
    // Said after such a refusal: how the caller asks for the replacement.
    std::string m_keepUserWorkHint;
    // Tell the caller, in one text, what the project replaced held.
    bool m_sayReplacedWork = false;

    // The five tab-separated fields of the IPC payload; missing fields are empty.
    static CreateProjectRequest FromFields(const std::vector<std::string>& fields);
};

using PostFunc = std::function<void(const std::string& text)>;

// The start of the text that reports the voxel size applied.
inline constexpr const char* k_voxelSizeText = "Voxel size set to (";

// What the command found out before converting.
struct CreateProjectPlan {
    DirectoryDescription::FileType m_fileType = DirectoryDescription::Null;
    std::vector<std::string> m_files;
    bool m_reduce = false;
    // BITS given as a depth to keep (for example "16"): the source must have that depth.
    int m_keepBits = 0;
    bool m_hasVoxelSize = false;
    glm::vec3 m_voxelSize{1.0f};
    std::vector<std::string> m_voxelSizeParts;  // as sent, for the text that reports them
};

// Checks the request and inspects the series. Everything that can be refused is refused here,
// before anything on disk changes. A failure ends the command: its message is the text that
// says why, which the caller gives (KZ::UserMessage); what went before was posted.
KZ::Status PlanCreateProject(const CreateProjectRequest& request, CreateProjectPlan& plan, const PostFunc& post);
// Builds the project under a temporary name, converts the series into it, applies the voxel
// size, reads it back and puts it in place of the target. On any failure the temporary
// project is removed and the target is as it was. The caller holds the target's lock.
// `pollMilliseconds` is the longest wait between two looks at the progress. `releaseTarget`
// (when given) runs right before an existing project is replaced: a program that has that
// project open lets go of it there and answers ok, or answers why it did not (its close
// failed, it kept the project): nothing is replaced then.
// `sourceDataType` (when given) receives the display name of the images' own sample type.
// A failure's message is the command's last text, for the caller to give.
using ReleaseFunc = std::function<KZ::Status()>;
KZ::Status BuildProject(const CreateProjectRequest& request, const CreateProjectPlan& plan, const PostFunc& post,
                        int pollMilliseconds = 250, const ReleaseFunc& releaseTarget = {},
                        std::string* sourceDataType = nullptr);
// Takes the target's lock and builds a planned project; ok when the project is in place.
KZ::Status RunPlannedCreateProject(const CreateProjectRequest& request, const CreateProjectPlan& plan,
                                   const PostFunc& post, const ReleaseFunc& releaseTarget = {},
                                   std::string* sourceDataType = nullptr);
// Plans, takes the target's lock and builds; ok when the project is in place.
KZ::Status RunCreateProject(const CreateProjectRequest& request, const PostFunc& post);
// `path` made absolute, its links resolved as far as it exists, and normalised (as it is when
// it cannot be resolved).
std::filesystem::path NormalPath(const std::filesystem::path& path);
// The volume library's entry of the project a request made (its project file's full path),
// `dataType` the display name of the images' own sample type.
VolumeLibrary::LibraryEntry CreatedProjectEntry(const CreateProjectRequest& request, const std::string& dataType);
// What the caller hears when the made project is, or could not be, added to the library.
std::string LibraryEntryText(const std::string& name, bool added);
// Every step of the command, the made project added to `library` (saved) as the IPC channel
// adds it, its texts in the channel's order (the voxel size after the library's). Ok when
// the project is in place; a library that cannot take the entry is said, not a failure.
KZ::Status RunCreateProjectIntoLibrary(const CreateProjectRequest& request, VolumeLibrary& library,
                                       const PostFunc& post);

}  // namespace Ipc
