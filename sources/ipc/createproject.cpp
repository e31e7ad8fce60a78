#include "ipc/createproject.h"

#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <system_error>
#include <thread>

#include "voxels/channelfilters.h"
#include "storage/conversiondriver/conversiondriver.h"
#include "voxels/directorydescription.h"
#include "ipc/projectreaders.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzresult.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "projectfileio/filelock.h"
#include "projectfileio/projectcontents.h"
#include "projectfileio/projectio.h"
#include "projectfileio/projectstaging.h"
#include "projectfileio/voxelsizerange.h"

namespace Ipc {
namespace fs = std::filesystem;

namespace {

constexpr const char* k_notWrittenText =
    "Creating the project failed: its files could not be written completely (is the disk full?).";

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

// A voxel size component: a finite decimal number within the drawable range, blanks around
// it allowed. Hexadecimal, "inf", "nan" and trailing text are refused.
bool ParseSize(const std::string& text, float& value) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return false;
    const size_t last = text.find_last_not_of(" \t");
    const char* begin = text.data() + first;
    const char* end = text.data() + last + 1;
    if (*begin == '+') ++begin;
    const auto result = std::from_chars(begin, end, value, std::chars_format::general);
    return result.ec == std::errc() && result.ptr == end && std::isfinite(value) &&
           value >= ProjectIO::k_minVoxelSize && value <= ProjectIO::k_maxVoxelSize;
}

std::string Number(float value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.7g", double(value));
    return text;
}

// The voxel size the source states, kept with its unit unless the command gives a size (which
// then counts in the source's unit). A size the scene cannot draw is left out, and said.
void KeepSourceVoxelSize(const PhysicalVoxelSize& stated, const CreateProjectPlan& plan, ProjectIO::Project& project,
                         const PostFunc& post) {
    const PhysicalVoxelSize physical = stated.Canonical();
    if (!physical.Known()) return;
    const std::string text = Number(physical.size.x) + " x " + Number(physical.size.y) + " x " +
                               Number(physical.size.z) + " " + physical.unit;
    std::string why;
    if (!plan.m_hasVoxelSize && !ProjectIO::IsDrawableVoxelSize(physical.size, &why)) {
        post("The voxel size the images state (" + text + ") cannot be drawn (" + why + "); the project keeps 1 x 1 x 1.");
        return;
    }
    project.SetVoxelUnit(physical.unit);
    if (plan.m_hasVoxelSize) return;
    project.SetVoxelSize(physical.size);
    post("Voxel size from the images: " + text + ".");
}

int BitsOf(ProjectIO::DataType type) {
    switch (type) {
        case ProjectIO::UINT8: return 8;
        case ProjectIO::UINT16:
        case ProjectIO::HALF_FLOAT: return 16;
        case ProjectIO::UINT32:
        case ProjectIO::FLOAT: return 32;
    }
    return 0;
}

// Relative paths count from the working directory, whether or not they exist yet.
fs::path Absolute(const fs::path& path) {
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    return (error ? path : absolute).lexically_normal();
}

// Paths in texts: the bytes as they are (a terminal shows UTF-8 names as they were typed).
std::string Show(const fs::path& path) { return path.string(); }

bool IsWithinCanonical(const fs::path& p, const fs::path& f) {
    auto pi = p.begin();
    for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi) {
        if (fi->empty()) continue;  // a trailing separator
        if (pi == p.end() || *pi != *fi) return false;
    }
    return true;
}

bool IsWithin(const fs::path& path, const fs::path& folder) {
    std::error_code error;
    return IsWithinCanonical(fs::weakly_canonical(path, error), fs::weakly_canonical(folder, error));
}

// Whether any of a series' files lies in `folder`. A series is thousands of files in a few
// folders: each folder is resolved once, and only a file that is a link on its own is
// resolved whole.
bool AnyWithin(const std::vector<std::string>& files, const fs::path& folder) {
    std::error_code error;
    const fs::path f = fs::weakly_canonical(folder, error);
    std::map<fs::path, fs::path> parents;
    for (const std::string& file : files) {
        const fs::path path(file);
        fs::path resolved;
        const bool plainName = path.has_filename() && path.filename() != "." && path.filename() != "..";
        if (plainName && !fs::is_symlink(fs::symlink_status(path, error))) {
            auto [it, fresh] = parents.try_emplace(path.parent_path());
            if (fresh) it->second = fs::weakly_canonical(path.parent_path().empty() ? fs::path(".") : path.parent_path(), error);
            resolved = it->second / path.filename();
        } else {
            resolved = fs::weakly_canonical(path, error);
        }
        if (IsWithinCanonical(resolved, f)) return true;
    }
    return false;
}

// A file of no format the readers know. One named as DICOM or ND2 whose contents the
// format's first look refused gets the reader's own reason after the sentence.
KZ::Status Unsupported(const std::string& referenceFile) {
    constexpr const char* k_unsupported = "Unsupported file type.";
    std::string extension = fs::path(referenceFile).extension().string();
    for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    const DirectoryDescription::FileType named = extension == ".dcm"   ? DirectoryDescription::DICOM
                                                 : extension == ".nd2" ? DirectoryDescription::ND2
                                                                       : DirectoryDescription::Null;
    if (named == DirectoryDescription::Null) return KZ::Status::NotSupported(k_unsupported);
    const KZ::Result<DataProvider> opened = OpenProjectReader(named, referenceFile, {referenceFile}, false);
    if (opened) return KZ::Status::NotSupported(k_unsupported);
    return KZ::Status::NotSupported(std::string(k_unsupported) + " " + KZ::UserMessage(opened.GetStatus()));
}

// Where one run builds its project before it takes the target's place: a hidden folder
// beside the target that only the holder of the target's lock uses.
struct Places : ProjectIO::StagingPlaces {
    explicit Places(const CreateProjectRequest& request)
        : ProjectIO::StagingPlaces(Absolute(request.m_directory), request.m_name) {}
};

// A project at the target that holds a user's work stays unless the request lets it go.
// `work`: what the project there holds (ProjectIO::DescribeUserWork).
KZ::Status RefuseUserWork(const CreateProjectRequest& request, const fs::path& target,
                          const std::vector<std::string>& work, const std::string& lead) {
    if (!request.m_keepUserWork || work.empty()) return KZ::Status::Ok();
    return KZ::Status::InvalidArgument(lead + "the project at \"" + Show(target) + "\" holds " +
                                       ProjectIO::JoinPhrases(work) + ", which replacing it would delete." +
                                       (request.m_keepUserWorkHint.empty() ? "" : " " + request.m_keepUserWorkHint));
}

// Converts the series into a new project at `places.project`; `qvgFile` is where it was made.
// Posts its progress.
KZ::Status Convert(const CreateProjectRequest& request, const CreateProjectPlan& plan, const Places& places,
                   const PostFunc& post, int pollMilliseconds, fs::path& qvgFile, std::string* sourceDataType) {
    std::string note;
    // The reader's reason tells the user what to mend (a signed series, say).
    KZ::Result<DataProvider> opened = OpenProjectReader(plan.m_fileType, request.m_referenceFile, plan.m_files,
                                                        request.m_timeSeries, plan.m_keepBits, &note);
    if (!opened) return opened.GetStatus();
    DataProvider provider = std::move(opened).Value();
    if (plan.m_keepBits != 0 && plan.m_keepBits != BitsOf(provider.GetDataType()))
        return KZ::Status::InvalidArgument("The bit depth \"" + request.m_bits + "\" does not match the images (" +
                                           ProjectIO::GetDataTypeAsString(provider.GetDataType()) +
                                           "); use \"8\" to reduce or leave it empty.");
    if (!note.empty()) post(note);
    const PhysicalVoxelSize physical = provider.GetPhysicalVoxelSize();
    if (sourceDataType) *sourceDataType = ProjectIO::GetDataTypeAsString(provider.GetDataType());
    // Built under a temporary name and synced whole before it is published: its metadata need
    // no syncs of their own meanwhile.
    KZ::Result<ProjectIO::Project> created = ProjectIO::CreateProject(places.staging, request.m_name, false, true);
    ProjectIO::Project project = created.ValueOr(ProjectIO::Project(nullptr));
    if (!project.IsEmpty()) qvgFile = project.GetPathToQvgFile();
    if (project.IsEmpty() || !fs::exists(qvgFile))
        return KZ::Status::IOError("The project \"" + request.m_name + "\" could not be created in \"" +
                                   request.m_directory + "\".");
    if (plan.m_reduce) {
        provider = ConvertTo8Bit(provider);
        post("Marked for downsampling to 8-bit.");
    }
    bool converted = false;
    std::string failure;
    {
        ConversionDriver driver(false);
        driver.SetInput(provider);
        driver.SetOutput(project);
        driver.StartAsynchronous();
        // Progress is posted whenever the whole percent changes; waiting on the driver keeps this
        // thread asleep in between.
        float last = 0.0f;
        for (float now = 0.0f; now < 100.0f; now = driver.WaitForProgress(now, pollMilliseconds)) {
            if (int(now) != int(last)) {
                last = now;
                post("Creating project: " + std::to_string(int(last)) + "% complete...");
            }
        }
        const KZ::Status outcome = driver.GetOutcome();
        converted = outcome.IsOk();
        failure = outcome.GetMessage();
    }
    provider = DataProvider();
    // The driver recorded the source's size.
    if (converted) KeepSourceVoxelSize(physical, plan, project, post);
    // Every block, the index and the metadata archive must have reached the disk.
    const bool written = project.Finish();
    if (!converted) return KZ::Status::Corrupt("Creating the project failed: " + failure);
    if (!written) return KZ::Status::IOError(k_notWrittenText);
    return KZ::Status::Ok();
}

KZ::Status ApplyVoxelSize(const CreateProjectPlan& plan, const fs::path& qvgFile) {
    if (!plan.m_hasVoxelSize) return KZ::Status::Ok();
    ProjectIO::Project project;
    if (const KZ::Status opened = ProjectIO::OpenProject(qvgFile, ProjectIO::OpenMode::ReadWrite, project);
        !opened.IsOk())
        return KZ::Status::IOError("Voxel size was not applied; the project could not be opened: " +
                                   KZ::UserMessage(opened));
    project.SetVoxelSize(plan.m_voxelSize);
    if (!project.Finish())
        return KZ::Status::IOError("Voxel size was not applied; the project's metadata could not be written.");
    return KZ::Status::Ok();
}

// Reads the new project back as a later reader will: its headers, index and root record, its
// metadata and voxel size. The root's voxels were just written by this run and are not read.
KZ::Status Verify(const CreateProjectPlan& plan, const fs::path& qvgFile) {
    const auto failed = [](std::string why) {
        return KZ::Status::Corrupt("Creating the project failed: " + why + ".");
    };
    ProjectIO::Project project;
    if (const KZ::Status opened = ProjectIO::OpenProject(qvgFile, ProjectIO::OpenMode::Inspect, project);
        !opened.IsOk()) {
        std::string why = "the new project does not open: " + KZ::UserMessage(opened);
        if (why.back() == '.') why.pop_back();
        return failed(why);
    }
    if (project.GetMetadataOrigin() != ProjectIO::MetadataOrigin::Archive)
        return failed("the new project's metadata did not read back");
    if (plan.m_hasVoxelSize && project.GetVoxelSize() != plan.m_voxelSize)
        return failed("the voxel size did not read back");
    return KZ::Status::Ok();
}

}  // namespace

CreateProjectRequest CreateProjectRequest::FromFields(const std::vector<std::string>& fields) {
    CreateProjectRequest request;
    std::string* targets[] = {&request.m_referenceFile, &request.m_directory, &request.m_name, &request.m_bits,
                              &request.m_voxelSize};
    for (size_t i = 0; i < 5 && i < fields.size(); ++i) *targets[i] = fields[i];
    return request;
}

KZ::Status PlanCreateProject(const CreateProjectRequest& request, CreateProjectPlan& plan, const PostFunc& post) {
    // Refused before anything is touched: "..", "/" or an absolute name would reach past the
    // target folder, and an empty one would name the folder itself.
    std::string reason;
    if (!ProjectIO::IsPlainProjectName(request.m_name, &reason))
        return KZ::Status::InvalidArgument("The project name \"" + request.m_name + "\" cannot be used: " + reason +
                                           ".");
    plan.m_reduce = request.m_bits == "8";
    plan.m_keepBits = 0;
    if (!request.m_bits.empty() && !plan.m_reduce) {
        const std::string& b = request.m_bits;
        int bits = 0;
        const auto result = std::from_chars(b.data(), b.data() + b.size(), bits);
        if (result.ec != std::errc() || result.ptr != b.data() + b.size() || b[0] == '0' || (bits != 16 && bits != 32))
            return KZ::Status::InvalidArgument("The bit depth \"" + b +
                                               "\" cannot be used: give \"8\" to reduce to 8 bits, or leave it empty.");
        plan.m_keepBits = bits;
    }
    if (!KZ::FileSystem::IsFile(request.m_referenceFile, KZ::Location::WorkingDir)) {
        // A folder is there but is not the one image the request names: say so.
        std::error_code error;
        const bool folder = fs::is_directory(request.m_referenceFile, error);
        return KZ::Status::NotFound("The file at \"" + request.m_referenceFile + "\" could not be found" +
                                    (folder ? ": it is a folder; give one image file of the series." : "."));
    }
    plan.m_hasVoxelSize = !request.m_voxelSize.empty();
    if (plan.m_hasVoxelSize) {
        const std::vector<std::string> parts = Split(request.m_voxelSize, ',');
        if (parts.size() < 3)
            return KZ::Status::InvalidArgument(
                "Voxel size was not applied; not enough comma-separated dimensions were found.");
        if (parts.size() > 3)
            return KZ::Status::InvalidArgument(
                "Voxel size was not applied; more than three comma-separated dimensions were found.");
        for (int i = 0; i < 3; ++i) {
            if (!ParseSize(parts[i], plan.m_voxelSize[i]))
                return KZ::Status::InvalidArgument("Voxel size was not applied; \"" + parts[i] +
                                                   "\" is not a number from " + Number(ProjectIO::k_minVoxelSize) +
                                                   " to " + Number(ProjectIO::k_maxVoxelSize) + ".");
        }
        if (std::string why; !ProjectIO::IsDrawableVoxelSize(plan.m_voxelSize, &why))
            return KZ::Status::InvalidArgument("Voxel size was not applied; " + why + ".");
        plan.m_voxelSizeParts = parts;
    }
    const Places places(request);
    if (!ProjectIO::IsReplaceableProjectFolder(places.directory, request.m_name, &reason, false))
        return KZ::Status::InvalidArgument("Nothing was changed: \"" + Show(places.target) +
                                           "\" cannot be replaced: " + reason + ".");
    if (IsWithin(request.m_referenceFile, places.target))
        return KZ::Status::InvalidArgument("Nothing was changed: \"" + Show(places.target) +
                                           "\" holds the images to convert.");
    DirectoryDescription description;
    description.InspectByReferenceFile(request.m_referenceFile);
    plan.m_fileType = description.GetFileType();
    if (request.m_anyReader && !HasProjectReader(plan.m_fileType)) return Unsupported(request.m_referenceFile);
    if (!request.m_anyReader && plan.m_fileType != DirectoryDescription::TIFF)
        return KZ::Status::NotSupported("The format of the specified files is not yet supported for project creation.");
    std::string seriesNote;
    plan.m_files = description.GetReferenceSeries(seriesNote);
    if (AnyWithin(plan.m_files, places.target))
        return KZ::Status::InvalidArgument("Nothing was changed: \"" + Show(places.target) +
                                           "\" holds the images to convert.");
    // The target's other files only now: a series inside it is the clearer reason.
    if (!ProjectIO::IsReplaceableProjectFolder(places.directory, request.m_name, &reason))
        return KZ::Status::InvalidArgument("Nothing was changed: \"" + Show(places.target) +
                                           "\" cannot be replaced: " + reason + ".");
    if (request.m_keepUserWork) {
        KZ::Status kept =
            RefuseUserWork(request, places.target, ProjectIO::DescribeUserWork(places.directory, request.m_name),
                           "Nothing was changed: ");
        if (!kept.IsOk()) return kept;
    }
    if (plan.m_files.empty()) {
        // Say why: a folder that cannot be listed is the usual cause.
        const fs::path reference(request.m_referenceFile);
        const fs::path folder = reference.has_parent_path() ? reference.parent_path() : fs::path(".");
        std::error_code error;
        fs::directory_iterator listing(folder, error);
        if (error)
            return KZ::Status::IOError("The folder \"" + Show(folder) +
                                       "\" of the images cannot be listed: " + error.message() + ".");
        return KZ::Status::NotFound("No file of the series of \"" + request.m_referenceFile + "\" was found.");
    }
    post("Found " + std::to_string(plan.m_files.size()) + " file(s) from which to create the project.");
    if (!seriesNote.empty()) post(seriesNote);
    if (const std::string missing = description.DescribeMissingNumbers(); !missing.empty()) post(missing);
    return KZ::Status::Ok();
}

KZ::Status BuildProject(const CreateProjectRequest& request, const CreateProjectPlan& plan, const PostFunc& post,
                        int pollMilliseconds, const ReleaseFunc& releaseTarget, std::string* sourceDataType) {
    const Places places(request);
    const std::string& name = request.m_name;
    // What an earlier run left when it was killed: only this run may touch it now.
    if (!ProjectIO::ClearEarlierStaging(places))
        return KZ::Status::InvalidArgument("Nothing was changed: \"" + Show(places.staging) +
                                           "\" is in the place of the project's staging folder and was not made by "
                                           "this command.");
    std::error_code error;
    if (!ProjectIO::MakeStaging(places)) {
        ProjectIO::RemoveStaging(places);
        return KZ::Status::IOError("The project cannot be created in \"" + request.m_directory +
                                   "\": the folder is not writable.");
    }
    // Every failure from here on leaves nothing of this run behind.
    const auto fail = [&](KZ::Status failure) {
        ProjectIO::RemoveStaging(places);
        return failure;
    };
    const auto failed = [&](const std::string& why) {
        return fail(KZ::Status::IOError("Creating the project failed: " + why + "."));
    };
    fs::path qvgFile;
    if (KZ::Status converted = Convert(request, plan, places, post, pollMilliseconds, qvgFile, sourceDataType);
        !converted.IsOk())
        return fail(std::move(converted));
    if (KZ::Status applied = ApplyVoxelSize(plan, qvgFile); !applied.IsOk()) return fail(std::move(applied));
    // The check only reads the new project: its files go to the disk meanwhile.
    bool synced = false;
    KZ::Status verified;
    {
        std::thread syncer;
        try {
            syncer = std::thread([&] { synced = ProjectIO::SyncTree(places.project); });
        } catch (const std::system_error&) {
            // No thread to be had: one after the other.
        }
        struct Join {
            std::thread& thread;
            ~Join() {
                if (thread.joinable()) thread.join();
            }
        } join{syncer};
        verified = Verify(plan, qvgFile);
        if (!syncer.joinable()) synced = ProjectIO::SyncTree(places.project);
    }
    if (!verified.IsOk()) return fail(std::move(verified));
    if (!synced) return fail(KZ::Status::IOError(k_notWrittenText));

    // The target may have changed while converting: look again right before replacing it.
    std::string reason;
    if (!ProjectIO::IsReplaceableProjectFolder(places.directory, name, &reason))
        return failed("\"" + Show(places.target) + "\" cannot be replaced: " + reason);
    const bool replace = fs::exists(places.target, error);
    // Work added to the old project while this run converted is kept too.
    const std::vector<std::string> replacedWork =
        replace ? ProjectIO::DescribeUserWork(places.directory, name) : std::vector<std::string>();
    if (KZ::Status kept = RefuseUserWork(request, places.target, replacedWork, "Creating the project failed: ");
        !kept.IsOk())
        return fail(std::move(kept));
    if (replace && releaseTarget) {
        if (const KZ::Status released = releaseTarget(); !released.IsOk()) {
            std::string why = KZ::UserMessage(released);
            if (!why.empty() && why.back() == '.') why.pop_back();
            return failed("the open project at \"" + Show(places.target) + "\" could not be closed (" + why +
                          "); nothing was replaced");
        }
    }
    if (ProjectIO::WasProjectFileOpened(places.target))
        return failed("the project at \"" + Show(places.target) + "\" is open in another program");
    if (replace) ProjectIO::SettleOldMetadata(places.target, name);
    std::string why;
    if (!ProjectIO::PublishProject(places.project, places.target, replace, why))
        return failed("the new project could not take the place of \"" + Show(places.target) + "\": " + why);
    // The swap itself: only the folder's own entries, never the other files it holds.
    ProjectIO::SyncFolder(places.directory);
    // The old project now lies in the staging folder; it goes with it.
    ProjectIO::RemoveStaging(places);
    if (!replacedWork.empty()) {
        const std::string text = "The project at \"" + Show(places.target) + "\" was replaced; it held " +
                                 ProjectIO::JoinPhrases(replacedWork) + ".";
        Print(LogWarning, "%s", text.c_str());
        if (request.m_sayReplacedWork) post(text);
    }
    // Said only now that the project stands under its name.
    post("Finished creating project.");
    if (plan.m_hasVoxelSize) {
        const auto& p = plan.m_voxelSizeParts;
        post(k_voxelSizeText + p[0] + ", " + p[1] + ", " + p[2] + ").");
    }
    return KZ::Status::Ok();
}

KZ::Status RunCreateProject(const CreateProjectRequest& request, const PostFunc& post) {
    CreateProjectPlan plan;
    if (KZ::Status planned = PlanCreateProject(request, plan, post); !planned.IsOk()) return planned;
    return RunPlannedCreateProject(request, plan, post);
}

fs::path NormalPath(const fs::path& path) {
    std::error_code error;
    const fs::path canonical = fs::weakly_canonical(fs::absolute(path, error), error);
    return (error ? path : canonical).lexically_normal();
}

VolumeLibrary::LibraryEntry CreatedProjectEntry(const CreateProjectRequest& request, const std::string& dataType) {
    VolumeLibrary::LibraryEntry entry;
    entry.name = request.m_name;
    entry.path = (NormalPath(request.m_directory) / request.m_name / (request.m_name + ".qvg")).string();
    entry.dataType = dataType;
    return entry;
}

std::string LibraryEntryText(const std::string& name, bool added) {
    return added ? "Added project \"" + name + "\" to library."
                 : "The project \"" + name + "\" was created but could not be added to the library.";
}

KZ::Status RunCreateProjectIntoLibrary(const CreateProjectRequest& request, VolumeLibrary& library,
                                       const PostFunc& post) {
    CreateProjectPlan plan;
    if (KZ::Status planned = PlanCreateProject(request, plan, post); !planned.IsOk()) return planned;
    std::string voxelSizeText;
    const PostFunc held = [&](const std::string& text) {
        if (text.rfind(k_voxelSizeText, 0) == 0)
            voxelSizeText = text;
        else
            post(text);
    };
    std::string dataType;
    if (KZ::Status built = RunPlannedCreateProject(request, plan, held, {}, &dataType); !built.IsOk()) return built;
    post(LibraryEntryText(request.m_name, library.PutEntry(CreatedProjectEntry(request, dataType), "", true)));
    if (!voxelSizeText.empty()) post(voxelSizeText);
    return KZ::Status::Ok();
}

KZ::Status RunPlannedCreateProject(const CreateProjectRequest& request, const CreateProjectPlan& plan,
                                   const PostFunc& post, const ReleaseFunc& releaseTarget,
                                   std::string* sourceDataType) {
    const Places places(request);
    std::error_code error;
    fs::create_directories(places.directory, error);
    if (!fs::is_directory(places.directory) || ::access(places.directory.c_str(), W_OK | X_OK) != 0)
        return KZ::Status::IOError("The project cannot be created in \"" + request.m_directory +
                                   "\": the folder is not writable.");
    // Held by one run from before the first change on disk to the end.
    const ProjectIO::FileLock lock(places.lock, LOCK_EX | LOCK_NB);
    if (!lock.Held()) {
        if (lock.Busy())
            return KZ::Status::IOError("Nothing was changed: another run is creating the project \"" + request.m_name +
                                       "\" in \"" + request.m_directory + "\".");
        if (lock.Foreign())
            return KZ::Status::InvalidArgument("Nothing was changed: \"" + Show(places.lock) +
                                               "\" is in the place of the project's lock file and was not made by "
                                               "this program; move it away first.");
        return KZ::Status::IOError("The project cannot be created in \"" + request.m_directory +
                                   "\": its lock file cannot be made.");
    }
    return BuildProject(request, plan, post, 250, releaseTarget, sourceDataType);
}

}  // namespace Ipc
