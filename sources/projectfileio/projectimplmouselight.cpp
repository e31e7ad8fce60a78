// Opening a MouseLight tile set from its description, the tile layout and the tile reads.
#include "projectfileio/projectimplmouselight.h"

#include <json/json.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include <glm/gtc/matrix_transform.hpp>

#include "kzframework/kzassert.h"
#include "kzframework/jsontext.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "kzframework/stringencoding.h"
#include "projectfileio/metadataarchive.h"
#include "taskmanager/task.h"
#include "taskmanager/taskmanager.h"

namespace ProjectIO {

namespace fs = std::filesystem;

namespace {

// Deeper trees than this cannot be held by a block index.
constexpr int k_maxLevels = 9;
constexpr int32_t k_minTileReaders = 4;

// Returns false only with `problem` filled in. A key that is absent or null leaves `out` as it
// was, so the member initialisers act as the defaults. For example [0.25, 0.25, 1] is taken, while
// [0.25, 0.25] is refused because of its size.
bool ReadVec3(const Json::Value& root, const char* key, glm::vec3& out, std::string& problem) {
    const Json::Value& v = root[key];
    if (v.isNull()) return true;  // absent keys keep their defaults
    if (!v.isArray() || v.size() != 3 || !v[0].isNumeric() || !v[1].isNumeric() || !v[2].isNumeric()) {
        problem = std::string("\"") + key + "\" is not an array of three numbers";
        return false;
    }
    out = glm::vec3(v[0].asFloat(), v[1].asFloat(), v[2].asFloat());
    return true;
}

// A path from the description must stay inside the tile folder: relative, without "..".
bool StaysInside(const std::string& text) {
    // A std::string can carry a NUL in its middle, but C file calls stop at it, so the path
    // checked here and the path opened would differ.
    if (text.empty() || text.find('\0') != std::string::npos) return false;
    const fs::path path(text);
    // Joining a folder with an absolute path using the / operator drops the folder altogether, so
    // such a path would escape `m_folder` without any "..".
    if (path.is_absolute() || path.has_root_name() || path.has_root_directory()) return false;
    // Whole components are compared: "a..b/x.tif" passes, while "sub/../x.tif" is refused even
    // though it would end up inside the folder.
    for (const fs::path& part : path)
        if (part == "..") return false;
    return true;
}

// Whether the file a path names, links resolved, lies inside the folder (links resolved too):
// a tile folder or file that links elsewhere is no part of the tile set.
bool ResolvesInside(const fs::path& path, const fs::path& folder) {
    std::error_code error;
    // weakly_canonical() resolves the part of a path that exists and keeps the rest, so a tile
    // that is merely missing is no error here; the import that follows finds that out.
    const fs::path base = fs::weakly_canonical(folder, error);
    if (error) return false;
    const fs::path target = fs::weakly_canonical(path, error);
    if (error) return false;
    auto t = target.begin();
    for (auto b = base.begin(); b != base.end(); ++b, ++t) {
        if (b->empty()) continue;
        // Comparing by component rather than by text prefix keeps "/data/set2" from counting as
        // inside "/data/set". A target that ends before the base does is outside too.
        if (t == target.end() || *t != *b) return false;
    }
    return true;
}

// The depth of the deepest digit folder chain below `folder`, looking no deeper than `want`.
int TileFolderDepth(const fs::path& folder, int want) {
    // `want` falls by one with each level, which bounds the recursion even if folders link back to
    // a parent.
    if (want <= 0) return 0;
    int best = 0;
    std::error_code error;
    for (int d = 1; d <= 8 && best < want; ++d) {
        const fs::path child = folder / std::to_string(d);
        // One full chain is enough, so sparse trees pass. With `want` 2 and only the folder "1/3"
        // present, child "1" yields 1 + 1 = 2 and the loop stops without looking at "2" to "8".
        if (fs::is_directory(child, error)) best = std::max(best, 1 + TileFolderDepth(child, want - 1));
    }
    return best;
}

}  // namespace

ProjectImplMouselight::ProjectImplMouselight() : ProjectImplInPlace(70) {
    // Tile reads mostly wait on the disk: even a machine with few cores reads several at once.
    m_pool->SetWorkerCount(std::max(m_pool->GetWorkerCount(), k_minTileReaders));
}

std::shared_ptr<ProjectImplMouselight> ProjectImplMouselight::Create() { return Adopt(new ProjectImplMouselight()); }

ProjectImplMouselight::~ProjectImplMouselight() {
    // Called here and not left to a base destructor: by then `m_folder`, `m_missing` and the other
    // members of this class would be destroyed, and virtual calls would no longer reach its
    // overrides.
    Close();
    m_status = PS_INVALID;
}

// Must run before OpenDatabase(), which needs these paths. For the folder /data/brain and the name
// "transform" the metadata goes to /data/brain/.transform_meta, beside the tiles.
void ProjectImplMouselight::SetPaths(const fs::path& folder, const std::string& name) {
    fs::path absolute = KZ::FileSystem::GetAbsolutePath(folder, KZ::Location::WorkingDir);
    std::error_code error;
    if (absolute.empty()) absolute = fs::absolute(folder, error);
    m_folder = absolute;
    m_projectFolder = StringEncoding::BytesToWide(absolute.native());
    m_projectName = name;
    m_archivePath = StringEncoding::BytesToWide(MetadataArchive::ArchivePathFor(absolute, name).native());
    m_dbAccessor.SetPath(StringEncoding::BytesToWide((absolute / ("." + name + "_meta")).native()));
}

// Each check runs only while `problem` is still empty, so the first fault found is the one
// reported. All refusals return before OpenDatabase(), but members such as `m_folder` and
// `m_height` may already have changed by then.
bool ProjectImplMouselight::Open(const fs::path& descriptionFile) {
    const std::string shown = descriptionFile.string();
    std::error_code error;
    // Checked before it is opened: a FIFO in its place would block the open for ever.
    if (!fs::is_regular_file(descriptionFile, error)) {
        Print(LogError, "Missing file: %s", shown.c_str());
        PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
        return false;
    }
    std::ifstream in(descriptionFile, std::ios::binary);
    if (!in) {
        Print(LogError, "Missing file: %s", shown.c_str());
        PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
        return false;
    }
    // A description is a few lines; a file far larger is no description.
    constexpr uintmax_t k_maxDescriptionBytes = 16 << 20;
    // The size is checked before any of the text is read into memory; the limit of 16 << 20 is
    // 16,777,216 bytes.
    const uintmax_t bytes = fs::file_size(descriptionFile, error);
    std::string text;
    if (!error && bytes <= k_maxDescriptionBytes)
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    Json::Value root;
    std::string errors = error || bytes > k_maxDescriptionBytes ? "the file is larger than a description" : "";
    // The top level has to be an object before the lookups below, since JsonCpp does not allow a
    // lookup by key on an array or a number.
    if (!errors.empty() || !KZ::ParseJsonText(text, root, &errors) || !root.isObject()) {
        Print(LogError, "Error parsing json file\n");
        Print(LogError, "%s is not a MouseLight description: %s", shown.c_str(),
              errors.empty() ? "the top level is not an object" : errors.c_str());
        return false;
    }
    // A bare file name such as "set.json" has an empty parent path, which stands for the current
    // folder.
    const fs::path folder = descriptionFile.parent_path().empty() ? fs::path(".") : descriptionFile.parent_path();
    SetPaths(folder, descriptionFile.stem().string());

    std::string problem;
    // The value of this chain is not used: && merely stops at the first bad vector, and `problem`
    // carries the outcome.
    ReadVec3(root, "voxelsize_used_um", m_voxelSize, problem) && ReadVec3(root, "origin_um", m_origin, problem) &&
        ReadVec3(root, "swc_offset_um", m_skeletonOffset, problem);
    // An absent key gives a null value. For "levels" that means 0, a root tile alone, and for
    // "swc" no skeleton; "block_filename" has no default and is refused.
    const Json::Value& levels = root["levels"];
    const Json::Value& tile = root["block_filename"];
    const Json::Value& swc = root["swc"];
    if (problem.empty() && !levels.isNull() && !levels.isIntegral()) problem = "\"levels\" is not an integer";
    if (problem.empty() && !tile.isString()) problem = "\"block_filename\" is missing or not a text";
    if (problem.empty() && !swc.isNull() && !swc.isString()) problem = "\"swc\" is not a text";
    if (problem.empty()) {
        m_height = levels.isNull() ? 0 : levels.asInt();
        m_tileName = tile.asString();
        if (m_height < 0 || m_height > k_maxLevels)
            problem = "\"levels\" " + std::to_string(m_height) + " is outside 0.." + std::to_string(k_maxLevels);
        else if (!StaysInside(m_tileName))
            problem = "\"block_filename\" \"" + m_tileName + "\" leaves the tile folder";
        else if (swc.isString() && !swc.asString().empty() && !StaysInside(swc.asString()))
            problem = "\"swc\" \"" + swc.asString() + "\" leaves the tile folder";
    }
    if (problem.empty() && swc.isString() && !swc.asString().empty()) {
        m_skeletonPath = m_folder / swc.asString();
        // A skeleton file that does not exist is accepted and its path kept; the link test applies
        // only to one that is there.
        if (fs::exists(m_skeletonPath, error) && !ResolvesInside(m_skeletonPath, m_folder))
            problem = "\"swc\" \"" + swc.asString() + "\" links outside the tile folder";
    }
    if (problem.empty()) {
        // The search goes no deeper than `m_height`, so extra folders below are ignored. With
        // "levels" 3 and folders only down to "1/4" the depth is 2 and the set is refused.
        const int depth = TileFolderDepth(m_folder, m_height);
        if (depth < m_height)
            problem = "\"levels\" is " + std::to_string(m_height) + " but the tile folders end at depth " +
                      std::to_string(depth);
    }
    Raster rootTile;
    // Tested before Import(), so that a root tile linked from elsewhere is not even opened.
    if (problem.empty() && !ResolvesInside(TilePath(0), m_folder))
        problem = "the root tile " + TilePath(0).string() + " links outside the tile folder";
    if (problem.empty() && !rootTile.Import(TilePath(0).string()))
        problem = "the root tile " + TilePath(0).string() + " cannot be read";
    if (!problem.empty()) {
        Print(LogError, "The MouseLight tile set %s cannot be opened: %s.", shown.c_str(), problem.c_str());
        return false;
    }
    // The root tile sets the measure for the whole set: ReadTask() turns away tiles whose
    // dimensions or byte count differ from these.
    m_blockSize = rootTile.GetSize();
    RasterTypeToDataTypeAndChannel(rootTile.GetDataType(), m_dataType, m_channels);
    m_blockBytes = Raster::ComputeDataSize(rootTile.GetDataType(), m_blockSize);

    const bool opened = OpenDatabase();
    QVASSERT(opened, "Can not open DB in %s", m_folder.string().c_str());
    SetExperiment(GetCurrentExperiment());
    // Needs the open database. GetVoxelSize() prefers the stored value from here on, so each
    // successful opening refreshes it from the description.
    m_dbAccessor.WriteValue("voxelSize", m_voxelSize);
    CreateIndex();
    return m_status.load() == PS_VALID;
}

void ProjectImplMouselight::CreateIndex() {
    // ReadyForBlocks() is false in this state, so the tree is not offered for use while it is
    // being built, nor after a failed build.
    m_status = PS_INVALID;
    // The arguments agree with GetTreeK(), GetFrameCount() and GetPyramidHeight(). A height of 2
    // gives 1 + 8 + 64 = 73 nodes.
    if (!BuildIndex(8, 1, m_height)) {
        Print(LogError, "The block tree of %s cannot be held.", m_projectName.c_str());
        return;
    }
    m_status = PS_VALID;
}

std::string ProjectImplMouselight::TileFolder(int pyramidPath) {
    std::string folder;
    // The children of node n are 8n + 1 to 8n + 8, so this climbs from the tile to the root and
    // puts each digit in front. Path 10 gives digit 2, then parent 1 gives digit 1: "1/2". Path 0,
    // the root, gives an empty text.
    for (int p = pyramidPath; p > 0; p = (p - 1) / 8) {
        const std::string digit(1, char('0' + (p - 1) % 8 + 1));
        folder = folder.empty() ? digit : digit + "/" + folder;
    }
    return folder;
}

fs::path ProjectImplMouselight::TilePath(int pyramidPath) const {
    const std::string folder = TileFolder(pyramidPath);
    return (folder.empty() ? m_folder : m_folder / folder) / m_tileName;
}

void ProjectImplMouselight::ScheduleRead(int timepoint, int pyramidPath, std::function<bool()> stillWanted) {
    // The task captures this pointer along with the raw `this`, so the project lives at least as
    // long as a task that is queued or running.
    std::shared_ptr<ProjectImplInterface> keep = Lock();
    m_pool->AddTask(std::make_unique<Task>(
        [this, keep, timepoint, pyramidPath, stillWanted = std::move(stillWanted)] {
            ReadTask(timepoint, pyramidPath, stillWanted);
        },
        std::function<void()>(), "MouseLight tile read"));
}

// Every way out settles the load. ClearPending() is for reasons that may pass, Publish() for a
// good tile, and an entry in `m_missing` with a failed ticket for a tile that cannot be used.
void ProjectImplMouselight::ReadTask(int timepoint, int pyramidPath, const std::function<bool()>& stillWanted) {
    if (m_terminating) return ClearPending(timepoint, pyramidPath, "the project is closing");
    // An empty function counts as not wanted; calling one would throw std::bad_function_call.
    if (!stillWanted || !stillWanted()) return ClearPending(timepoint, pyramidPath, "the load was no longer wanted");
    // Asked for before the import, so a tile the budget refuses costs no disk read.
    MemoryReservation reservation = GetReserver().MakeReservation(2 * m_blockBytes);
    if (m_blockBytes > 0 && reservation.IsEmpty()) {
        // Tiles larger than the whole budget are not read; the tile stays askable.
        Print(LogError, "Tile %d of %s does not fit in the memory budget; it was not read.", pyramidPath,
              m_projectName.c_str());
        return ClearPending(timepoint, pyramidPath, "the memory budget refused the tile");
    }
    Raster raster;
    const fs::path tile = TilePath(pyramidPath);
    // Open() tests only the root tile for links, so each tile is tested here when its turn comes.
    const bool read = ResolvesInside(tile, m_folder) && raster.Import(tile.string());
    if (read && raster.Valid() && raster.GetSize() == m_blockSize &&
        Raster::ComputeDataSize(raster.GetDataType(), raster.GetSize()) == m_blockBytes) {
        raster.AssignMemoryReservation(reservation);
        Publish(timepoint, pyramidPath, raster);
        return;
    }
    // The load stays marked queued: an absent tile is not looked for again.
    std::lock_guard<std::mutex> cache(m_cacheLock);
    // Keyed by path alone, as there is a single frame. No method of this class takes a path out
    // again, so a tile file that appears later stays absent for this project object.
    m_missing.insert(pyramidPath);
    m_tickets.Fail(m_index.GetEntry(timepoint, pyramidPath), "the tile is missing or unreadable");
}

bool ProjectImplMouselight::DoesBlockExist(int pyramidPath) {
    std::lock_guard<std::mutex> cache(m_cacheLock);
    // A tile that was never tried counts as existing; only a failed read changes the answer.
    return m_missing.count(pyramidPath) == 0;
}

glm::vec3 ProjectImplMouselight::GetVoxelSize() {
    return m_dbAccessor.IsOpen() ? m_dbAccessor.ReadValue("voxelSize", glm::vec3(1.0f)) : m_voxelSize;
}

glm::mat4 ProjectImplMouselight::GetSWCTransform() {
    // The volume spans 2^height blocks along each axis. With blocks of 512, voxels of 0.25 and
    // height 2 the extent is 512 * 0.25 * 4 = 512, and half of it, negated, is -256. An origin of
    // 100 and no offset then give a shift of -356.
    const glm::vec3 halfExtent = glm::vec3(m_blockSize) * m_voxelSize * float(1 << m_height) * -0.5f;
    return glm::translate(glm::mat4(1.0f), halfExtent + m_skeletonOffset - m_origin);
}

}  // namespace ProjectIO
