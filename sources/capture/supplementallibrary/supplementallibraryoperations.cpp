// The changes of the supplemental library: bringing files in, folders, removing, renaming,
// moving and renumbering. Each keeps the tables in step with the disk and the indices of the
// folders it touches consecutive, saves the index and rebuilds the slide deck.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>

#include "capture/imageoperations.h"
#include "capture/supplementallibrary/supplementalindex.h"
#include "capture/supplementallibrary/supplementallibrary.h"
#include "voxels/pngreader.h"
#include "voxels/raster.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"

namespace fs = std::filesystem;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// The link itself is looked at, not its target, so a dangling link still counts as an existing
// entry. A path whose status cannot be read counts as absent.
bool ExistsOnDisk(const fs::path& absolute) {
    std::error_code error;
    return fs::exists(fs::symlink_status(absolute, error));
}

// A link that points to a folder is no folder here, so the callers treat it as a single entry and
// do not walk into its target.
bool IsFolderOnDisk(const fs::path& absolute) {
    std::error_code error;
    return fs::is_directory(fs::symlink_status(absolute, error));
}

// The result is false in every case, so a bool operation can log and leave in one return.
// Operations that return a path put an empty path after it with the comma operator.
bool Refuse(const char* operation, const fs::path& p, const char* why) {
    Print(LogError, "Supplemental library: %s \"%s\": %s", operation, p.string().c_str(), why);
    PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
    return false;
}

bool IsEntry(const fs::path& p) {
    return SupplementalIndex::IsLibraryPath(p, SupplementalLibrary::k_folderName);
}

// Whether `inner` is `outer` or lies below it, as plain paths.
bool IsWithin(const fs::path& inner, const fs::path& outer) {
    // The comparison goes component by component, so "Lib/ab" is not within "Lib/a", which a test
    // on the text's beginning would claim. Equal paths count as within. Links and ".." are not
    // resolved, so a caller that may meet them has to canonicalise first.
    auto a = inner.begin();
    for (auto b = outer.begin(); b != outer.end(); ++a, ++b)
        if (a == inner.end() || *a != *b) return false;
    return true;
}

// A picture at most k_maxPictureSide on its longer side, rows bottom first; invalid when the
// file is no picture the PNG reader can decode.
Raster ReadPictureForLibrary(const fs::path& source) {
    // A failed open and a failed read both end as an invalid Raster, which AddFile turns into a
    // refusal.
    KZ::Result<DataProvider> opened = OpenPNGs({source.string()});
    if (!opened) return Raster();
    DataProvider reader = std::move(opened).Value();
    const glm::ivec3 size = reader.GetSize();
    Raster picture = reader.ReadBlock(glm::ivec3(0), size, 0);
    if (!picture.Valid()) return Raster();
    picture = picture.MirrorY();
    const int longer = std::max(size.x, size.y);
    if (longer <= SupplementalLibrary::k_maxPictureSide) return picture;
    // One factor for both sides keeps the proportions: a picture twice the limit on its longer
    // side gets 0.5. The lower bound of 1 matters for thin strips, where a height of 1 times 0.5
    // would truncate to 0 and leave no picture.
    const float factor = float(SupplementalLibrary::k_maxPictureSide) / float(longer);
    const glm::ivec2 scaled(std::max(1, int(float(size.x) * factor)), std::max(1, int(float(size.y) * factor)));
    const Raster::DataType type = picture.GetDataType();
    if (type == Raster::R8 || type == Raster::RGB8 || type == Raster::RGBA8) return Resize(picture, scaled);
    return picture.Resize(glm::ivec3(scaled, size.z));
}

}  // namespace

// Only the first 24 bytes are read, so an oversized picture is turned away before memory is spent
// on decoding it. AddFile depends on this and asks here before ReadPictureForLibrary. The text in
// `why` is set only when the result is false.
bool SupplementalLibrary::IsPictureWithinLimit(const fs::path& file, std::string& why) {
    // The signature, then the IHDR chunk: its length, its type, width and height big-endian.
    unsigned char header[24] = {};
    std::ifstream in(file, std::ios::binary);
    in.read(reinterpret_cast<char*>(header), sizeof(header));
    static const unsigned char k_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // A file that cannot be opened or is shorter than 24 bytes fails on the byte count. The chunk
    // type sits at offset 12, after the 8 signature bytes and the 4 bytes of chunk length; width
    // follows at 16 and height at 20.
    if (in.gcount() != std::streamsize(sizeof(header)) || std::memcmp(header, k_signature, 8) != 0 ||
        std::memcmp(header + 12, "IHDR", 4) != 0) {
        why = "the picture cannot be decoded (no PNG header)";
        return false;
    }
    // The bytes 00 00 07 80 give 7 * 256 + 128 = 1920. The result is 64 bits wide so that the
    // product of two 32-bit sides below cannot wrap round and slip under the limit.
    const auto big = [&header](int at) {
        return uint64_t(header[at]) << 24 | uint64_t(header[at + 1]) << 16 | uint64_t(header[at + 2]) << 8 |
               uint64_t(header[at + 3]);
    };
    if (big(16) * big(20) > k_maxPicturePixels) {
        why = "the picture has " + std::to_string(big(16)) + " x " + std::to_string(big(20)) +
              " pixels, more than the " + std::to_string(k_maxPicturePixels) + " a picture may have";
        return false;
    }
    return true;
}

// Brings a copy of a file or a whole folder to the top of the library and leaves the source where
// it is. The result is the new library path, which may carry another name than the source, or an
// empty path when the source was refused.
fs::path SupplementalLibrary::AddFile(const fs::path& source) {
    Lock lock(m_mutex);
    if (!EnsureLoaded()) return {};
    std::error_code error;
    // A path that ends in a slash has an empty filename and so offers no name for the library
    // entry.
    if (source.filename().empty() || !fs::exists(source, error))
        return Refuse("add", source, "there is no such file or folder"), fs::path();
    const fs::path top = Absolute(k_folderName);
    // Both sides are canonicalised, so a source that reaches the library through a link or ".." is
    // recognised too. The weak form also works while the library folder does not exist yet; it is
    // made further down.
    if (IsWithin(fs::weakly_canonical(source, error), fs::weakly_canonical(top, error)))
        return Refuse("add", source, "it is already in the library"), fs::path();
    const SupplementalFileFormat kind = GetFileFormat(source);
    // A name already taken gets the next free one: nothing in the library is replaced.
    const fs::path destination = FreeName(k_folderName, source.filename());
    // Counted before the entry is written or registered, so the count is the next free index: with
    // entries at 0, 1 and 2 the new one gets 3.
    const size_t count = Siblings(destination).size();
    fs::create_directories(top, error);
    // A PNG file is decoded, shrunk if need be and written anew, while everything else is copied
    // as it is. The test for a regular file keeps a folder out of the decoder whatever its name.
    if (kind == PNG && fs::is_regular_file(source, error)) {
        if (std::string why; !IsPictureWithinLimit(source, why)) return Refuse("add", source, why.c_str()), fs::path();
        const Raster picture = ReadPictureForLibrary(source);
        if (!picture.Valid()) return Refuse("add", source, "the picture cannot be decoded"), fs::path();
        if (!WritePngFile(picture, Absolute(destination).string(), KZ::Location::WorkingDir, false))
            return Refuse("add", source, "the picture cannot be written"), fs::path();
    } else {
        // Links inside a folder are left out, so that a link loop cannot make the copy endless.
        fs::copy(source, Absolute(destination),
                 fs::copy_options::recursive | fs::copy_options::skip_symlinks, error);
        if (error) {
            // A copy that stopped halfway is taken away again, since nothing has been registered
            // for it yet.
            fs::remove_all(Absolute(destination), error);
            return Refuse("add", source, "it cannot be copied"), fs::path();
        }
    }
    // What now lies on the disk decides between folder and file, not the format derived from the
    // name.
    if (IsFolderOnDisk(Absolute(destination))) {
        // Its contents are numbered in listing order, as a scan of the library would.
        m_folders.push_back(destination);
        ScanFolder(Absolute(destination));
    } else
        m_files[kind].push_back(destination);
    m_indices[destination] = int(count);
    SaveLibrary();
    RebuildActiveList();
    m_activeDirectoryDirty = true;
    return destination;
}

// Takes an absolute disk path, unlike its neighbours, and makes the folder itself. The new folder
// is empty and brings no files, so the active list is not rebuilt here.
bool SupplementalLibrary::AddFolder(const fs::path& folder) {
    Lock lock(m_mutex);
    if (!EnsureLoaded()) return false;
    // Taken relative to the parent of the library folder, so that the result starts with the
    // library folder's own name: with the library at /data/Lib, /data/Lib/a/../Trip becomes
    // Lib/Trip.
    const fs::path libraryPath = folder.lexically_normal().lexically_relative(Absolute(k_folderName).parent_path());
    if (!folder.is_absolute() || !IsEntry(libraryPath)) return Refuse("add folder", folder, "it is not inside the library");
    if (ExistsOnDisk(folder)) return Refuse("add folder", folder, "it exists already");
    if (!IsFolderOnDisk(folder.parent_path())) return Refuse("add folder", folder, "its parent folder is missing");
    const size_t count = Siblings(libraryPath).size();
    // The disk is asked again after the call, so that only a folder that is really there gets
    // registered.
    if (!KZ::FileSystem::MkDir(folder) || !IsFolderOnDisk(folder)) return Refuse("add folder", folder, "it cannot be made");
    m_indices[libraryPath] = int(count);
    m_folders.push_back(libraryPath);
    return SaveLibrary();
}

// Registers an entry that already lies on the disk at the top of the library; nothing is copied or
// converted, as AddFile would do.
bool SupplementalLibrary::AddPath(const fs::path& libraryPath) {
    Lock lock(m_mutex);
    if (!EnsureLoaded()) return false;
    if (!IsEntry(libraryPath) || libraryPath.parent_path() != k_folderName)
        return Refuse("register", libraryPath, "it is not a path at the top of the library");
    if (!ExistsOnDisk(Absolute(libraryPath))) return Refuse("register", libraryPath, "there is no such file");
    const SupplementalFileFormat kind = GetFileFormat(libraryPath);
    if (kind == FOLDER && IsFolderOnDisk(Absolute(libraryPath)))
        m_folders.push_back(libraryPath);
    else
        m_files[kind].push_back(libraryPath);
    // The entry is already in place and counted among its siblings, unlike in AddFile, hence the
    // minus one: four entries including this one give index 3. The lower bound keeps an empty list
    // from giving -1.
    m_indices[libraryPath] = std::max(0, int(Siblings(libraryPath).size()) - 1);
    SaveLibrary();
    RebuildActiveList();
    m_activeDirectoryDirty = true;
    return true;
}

bool SupplementalLibrary::RemoveFile(const fs::path& libraryPath) {
    Lock lock(m_mutex);
    if (!EnsureLoaded()) return false;
    // Only entries below the supplemental folder are ever deleted.
    if (!IsEntry(libraryPath)) return Refuse("remove", libraryPath, "it is not below the supplemental folder");
    const fs::path absolute = Absolute(libraryPath);
    if (!ExistsOnDisk(absolute)) return Refuse("remove", libraryPath, "there is no such file or folder");
    // Collected while the entry is still registered and on the disk; the list may contain the
    // entry itself, which the loop skips.
    const PathList siblings = Siblings(libraryPath);
    const auto found = m_indices.find(libraryPath);
    if (found != m_indices.end()) {
        const int removed = found->second;
        m_indices.erase(found);
        // Closes the gap: with indices 0, 1, 2, 3 and entry 1 removed, 2 becomes 1 and 3 becomes
        // 2. A sibling without an index is entered at 0.
        for (const fs::path& sibling : siblings) {
            if (sibling == libraryPath) continue;
            int& index = m_indices.try_emplace(sibling, 0).first->second;
            if (index > removed) --index;
        }
    }
    if (IsFolderOnDisk(absolute)) {
        Remove(m_folders, libraryPath, false);
        PathList folders, files;
        // The contents have to be listed before remove_all, because afterwards there is nothing
        // left to tell which table entries and indices belonged to the folder.
        ListFolderTree(absolute, folders, files);
        for (const fs::path& folder : folders) {
            Remove(m_folders, folder, false);
            m_indices.erase(folder);
        }
        for (const fs::path& file : files) {
            Remove(m_files[GetFileFormat(file)], file, false);
            m_indices.erase(file);
        }
    } else {
        Remove(m_files[GetFileFormat(libraryPath)], libraryPath, false);
        Remove(m_activeFiles, libraryPath, true);
    }
    std::error_code error;
    // A link is deleted itself and its target stays. If deletion fails, the tables have already
    // let go of the entry; the index is still saved and the caller learns of it through the
    // result.
    fs::remove_all(absolute, error);
    if (error) Print(LogError, "Supplemental library: \"%s\" could not be deleted: %s", libraryPath.string().c_str(),
                     error.message().c_str());
    SaveLibrary();
    RebuildActiveList();
    return !error;
}

// Changes the name or the folder of an entry, and everything below a folder follows. The entry
// keeps its index number, so a move to another folder needs MoveFilePath afterwards to renumber
// both folders.
bool SupplementalLibrary::RenameFile(const fs::path& from, const fs::path& to) {
    Lock lock(m_mutex);
    if (!EnsureLoaded()) return false;
    if (!IsEntry(from) || !IsEntry(to)) return Refuse("rename", from, "both paths must be below the supplemental folder");
    if (!ExistsOnDisk(Absolute(from))) return Refuse("rename", from, "there is no such file or folder");
    // Never over another entry: a rename that would replace one is refused.
    if (ExistsOnDisk(Absolute(to))) return Refuse("rename", to, "that name is taken");
    // Catches a target such as "Lib/a/b" for the folder "Lib/a".
    if (IsWithin(to, from)) return Refuse("rename", to, "a folder cannot move into itself");
    if (!IsFolderOnDisk(Absolute(to).parent_path())) return Refuse("rename", to, "its folder is missing");
    const bool folder = IsFolderOnDisk(Absolute(from));
    PathList folders, files;
    // Listed under the old names, which can no longer be walked once the disk rename is done.
    if (folder) ListFolderTree(Absolute(from), folders, files);
    if (!KZ::FileSystem::Rename(from, to, KZ::Location::ProgramData) || !ExistsOnDisk(Absolute(to)))
        return Refuse("rename", from, "the disk refused the rename");
    const std::string fromText = from.string();
    // Swaps the leading part only: renaming "Lib/a" to "Lib/b" turns "Lib/a/x.png" into "Lib/b"
    // plus "/x.png". It holds only for paths that begin with `from`.
    const auto renamed = [&](const fs::path& old) { return fs::path(to.string() + old.string().substr(fromText.size())); };
    // An entry without an index stays without one. The number is copied out first because erasing
    // ends the life of the iterator.
    const auto moveIndex = [&](const fs::path& old, const fs::path& now) {
        const auto found = m_indices.find(old);
        if (found == m_indices.end()) return;
        const int index = found->second;
        m_indices.erase(found);
        m_indices[now] = index;
    };
    if (folder) {
        for (const fs::path& sub : folders) {
            moveIndex(sub, renamed(sub));
            if (std::find(m_folders.begin(), m_folders.end(), sub) != m_folders.end()) {
                Remove(m_folders, sub, false);
                m_folders.push_back(renamed(sub));
            }
        }
        for (const fs::path& file : files) {
            PathList& list = m_files[GetFileFormat(file)];
            Remove(list, file, false);
            moveIndex(file, renamed(file));
            list.push_back(renamed(file));
        }
        moveIndex(from, to);
        Remove(m_folders, from, true);
        m_folders.push_back(to);
    } else {
        PathList& list = m_files[GetFileFormat(from)];
        Remove(list, from, true);
        list.push_back(to);
        moveIndex(from, to);
    }
    SaveLibrary();
    // An entry that came from another folder still carries its old number, which one of its new
    // siblings may hold too until MoveFilePath places it. The flag is therefore off for this one
    // rebuild and on again right after.
    m_settleSharedIndices = false;
    RebuildActiveList();
    m_settleSharedIndices = true;
    return true;
}

// The second half of a move: RenameFile has already changed the disk and the paths, and this call
// only renumbers. `index` is the wanted position in the target folder and is used as given.
bool SupplementalLibrary::MoveFilePath(const fs::path& from, const fs::path& to, int index) {
    Lock lock(m_mutex);
    if (!EnsureLoaded()) return false;
    if (!IsEntry(from) || !IsEntry(to)) return Refuse("move", from, "both paths must be below the supplemental folder");
    const auto entry = m_indices.find(to);
    if (entry == m_indices.end()) return Refuse("move", to, "it has no position (rename it first)");
    const int old = entry->second;
    // Closes the gap in the folder that was left: after entry 1 has gone, the indices 0, 2, 3
    // become 0, 1, 2.
    for (const fs::path& sibling : Siblings(from)) {
        if (sibling.filename() == from.filename()) continue;
        int& u = m_indices.try_emplace(sibling, 0).first->second;
        if (u > old) --u;
    }
    // Makes room in the target folder: for index 1, siblings at 0, 1, 2 become 0, 2, 3. The gap
    // above must be closed first, or a move within one folder would count from stale numbers.
    for (const fs::path& sibling : Siblings(to)) {
        if (sibling == to) continue;
        const auto found = m_indices.find(sibling);
        if (found != m_indices.end() && found->second >= index) ++found->second;
    }
    m_indices[to] = index;
    SaveLibrary();
    RebuildActiveList();
    return true;
}

// Moves an entry within its folder. The caller supplies the old index, which must be the entry's
// current one, as it decides which siblings shift.
bool SupplementalLibrary::UpdateIndex(int newIndex, int oldIndex, const fs::path& libraryPath) {
    Lock lock(m_mutex);
    if (!EnsureLoaded()) return false;
    if (!IsEntry(libraryPath)) return Refuse("renumber", libraryPath, "it is not below the supplemental folder");
    if (newIndex == oldIndex) return true;
    m_indices[libraryPath] = newIndex;
    for (const fs::path& sibling : Siblings(libraryPath)) {
        if (sibling == libraryPath) continue;
        int& u = m_indices.try_emplace(sibling, 0).first->second;
        // Only siblings between the two positions move. From 3 to 1, the entries at 1 and 2 go up
        // to 2 and 3; from 1 to 3, those at 2 and 3 go down to 1 and 2.
        if (newIndex <= u && u < oldIndex)
            ++u;
        else if (oldIndex < u && u <= newIndex)
            --u;
    }
    SaveLibrary();
    RebuildActiveList();
    return true;
}
