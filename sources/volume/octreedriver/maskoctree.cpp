/*
 * Stores painted mask blocks in one file of equal-sized records plus an index table, and rebuilds
 * the coarser blocks above them. PrepareMaskBlock comes before painting a node and
 * MarkMaskBlockUpdated after it; SaveUpdatedMaskBlocks then schedules the node,
 * GetNextMaskBlockToSave hands it out and SaveMaskBlock writes it, adding a record first if there
 * is none. DownSampleMaskBlocks comes after those saves, because it releases the finer blocks.
 * Functions ending in Locked expect m_fileMutex to be held; the mutex is not recursive, so they
 * must not call the public functions that take it.
 */
#include "volume/octreedriver/maskoctree.h"

#include <algorithm>
#include <system_error>

#include "kzframework/kzassert.h"
#include "projectfileio/record.h"

using ProjectIO::MaskFileState;

namespace {

KZ::FileHandle OpenOnDisk(const std::filesystem::path& path, KZ::IFile::MODE mode) {
    return KZ::OpenDiskFile(path, mode);
}

}  // namespace

// Does not touch the disk: the file is opened by OpenMaskOctree or by the first operation that
// needs it. The byte size of a block is fixed here, and every record in the file has this payload
// size.
MaskOctree::MaskOctree(std::filesystem::path path, const MaskOctreeLayout& layout, FileOpener opener)
    : m_path(std::move(path)),
      m_layout(layout),
      m_blockBytes(ProjectIO::MaskBlockBytes(layout.paddedBlockSize)),
      m_opener(opener ? std::move(opener) : FileOpener(OpenOnDisk)) {}

// Only flushes what was already written. Blocks still marked as edited are not saved here, since
// no holder is at hand; SaveEditedMaskBlocks has to run before.
MaskOctree::~MaskOctree() {
    std::lock_guard<std::mutex> lock(m_fileMutex);
    if (m_file.Valid()) m_file.Flush();
}

// ---- opening ------------------------------------------------------------------------------

MaskFileState MaskOctree::OpenMaskOctree() {
    std::lock_guard<std::mutex> lock(m_fileMutex);
    return OpenLocked();
}

// Resets all file state first, so a second open never mixes the old index with the new file.
// m_opened is set even when opening fails: a refused file stays refused, without a new attempt at
// each operation, until OpenMaskOctree is called again.
MaskFileState MaskOctree::OpenLocked() {
    m_opened = true;
    m_file = KZ::FileHandle();
    m_maskIndex = ProjectIO::Index();
    m_hasTable = false;
    m_fileEnd = 0;
    std::error_code error;
    // A missing file is no error: the handle stays empty and the first append creates the file.
    if (!std::filesystem::exists(m_path, error)) return m_state = MaskFileState::Missing;
    m_file = m_opener(m_path, KZ::IFile::FILE_READ_UPDATE);
    if (!m_file.Valid()) {
        Print(LogError, "Mask file %s cannot be opened for writing; masks will not be saved.", m_path.string().c_str());
        m_file = KZ::FileHandle();
        return m_state = MaskFileState::Refused;
    }
    ProjectIO::MaskFileContents contents;
    m_state = ProjectIO::ReadMaskFileIndex(m_file, contents);
    m_maskMagic = contents.firstHeader.magicInt;
    m_maskVersion = contents.firstHeader.version;
    m_maskMainHeader = contents.mainHeader;
    // The size of the whole file, not the end of the index that was found. After a recovery the
    // two can differ, and new data must go behind the leftover bytes.
    m_fileEnd = contents.fileSize;
    std::string why = contents.why;
    if (m_state != MaskFileState::Refused) {
        // Records of another block size or entries of another tree cannot be used or added to.
        const int64_t perFrame = ProjectIO::Index::BlockCountPerFrame(m_layout.treeK, m_layout.pyramidHeight);
        // The block size comes from the main header, so it is checked for a broken file as well.
        // The entry count is not, because a broken file gives no index to compare.
        if (contents.mainHeader.blockSize != m_layout.paddedBlockSize) {
            why = "its blocks have another size";
            m_state = MaskFileState::Refused;
        } else if (m_state != MaskFileState::Broken && contents.index.blockCountPerFrame != perFrame) {
            why = "it belongs to a block tree of another height";
            m_state = MaskFileState::Refused;
        }
    }
    switch (m_state) {
        // The path exists, so Missing from the reader also counts as a refusal here. Otherwise the
        // append code could take the file for one it may create.
        case MaskFileState::Missing:
        case MaskFileState::Refused:
            Print(LogError, "Mask file %s is left untouched and masks will not be saved: %s.", m_path.string().c_str(),
                  why.c_str());
            m_file = KZ::FileHandle();
            return m_state = MaskFileState::Refused;
        // The handle is kept while the index stays empty and m_hasTable false. The first append
        // then sizes an empty index and RepairLocked writes it at the end of the file.
        case MaskFileState::Broken:
            QVASSERT(false, "Qvk file is broken.");
            return m_state;
        case MaskFileState::Recovered:
            QVASSERT(false, "Qvk file is broken.");
            Print(LogWarning, "Using the last complete mask index of %s, which ends at %llu.", m_path.string().c_str(),
                  static_cast<unsigned long long>(contents.tableEnd));
            break;
        case MaskFileState::Complete: break;
    }
    m_maskIndex = std::move(contents.index);
    m_hasTable = true;
    return m_state;
}

// Does not open the file: before the first use the answer is Missing, whether or not the file
// exists.
MaskFileState MaskOctree::GetFileState() {
    std::lock_guard<std::mutex> lock(m_fileMutex);
    return m_state;
}

uint32_t MaskOctree::GetMaskMagic() {
    std::lock_guard<std::mutex> lock(m_fileMutex);
    return m_maskMagic;
}

uint32_t MaskOctree::GetMaskVersion() {
    std::lock_guard<std::mutex> lock(m_fileMutex);
    return m_maskVersion;
}

ProjectIO::MainHeader MaskOctree::GetMaskMainHeader() {
    std::lock_guard<std::mutex> lock(m_fileMutex);
    return m_maskMainHeader;
}

// ---- index and records ----------------------------------------------------------------------

bool MaskOctree::SizeIndexLocked() {
    // One entry per node and frame: with 73 nodes per frame (1 + 8 + 64) and 10 frames, 730
    // entries are needed. A frame count below 1 counts as 1, and an index that is already longer
    // is left as it is.
    const int64_t perFrame = ProjectIO::Index::BlockCountPerFrame(m_layout.treeK, m_layout.pyramidHeight);
    const int64_t needed = perFrame * std::max(m_layout.frameCount, 1);
    if (m_maskIndex.blockCountPerFrame == perFrame && int64_t(m_maskIndex.offsets.size()) >= needed) return true;
    if (!m_maskIndex.Resize(m_layout.treeK, std::max(m_layout.frameCount, 1), m_layout.pyramidHeight)) return false;
    // The rasters and use stamps run parallel to the offsets, so they are brought to the same
    // length.
    m_maskIndex.rasters.resize(m_maskIndex.offsets.size());
    m_maskIndex.useStamps.resize(m_maskIndex.offsets.size(), ProjectIO::k_stampNotCached);
    return true;
}

// Returns -1 for anything outside the index, so callers can use a non-negative result as a
// subscript directly. The node is checked against the count per frame and not just the total, or a
// node id too large would land in another frame's entries.
int64_t MaskOctree::EntryLocked(int frame, int node) const {
    if (m_maskIndex.offsets.empty() || node < 0 || node >= m_maskIndex.blockCountPerFrame) return -1;
    const int64_t entry = m_maskIndex.GetEntry(frame, node);
    return m_maskIndex.Contains(entry) ? entry : -1;
}

bool MaskOctree::HasRecord(int frame, int node) {
    std::lock_guard<std::mutex> lock(m_fileMutex);
    EnsureOpenLocked();
    if (m_maskIndex.offsets.empty() || node < 0 || node >= m_maskIndex.blockCountPerFrame || frame < 0) return false;
    // With 73 nodes per frame, node 5 of frame 2 is entry 5 + 2 * 73 = 151. An offset of 0 marks a
    // block without a record; no record can start there because the headers do.
    const int64_t entry = int64_t(node) + int64_t(frame) * m_maskIndex.blockCountPerFrame;
    return m_maskIndex.Contains(entry) && m_maskIndex.offsets[size_t(entry)] != 0;
}

void MaskOctree::EnsureOpenLocked() {
    if (!m_opened) OpenLocked();
}

// Replaces only the handle. The index, the file end and the state stay as they are, so they must
// already describe what is on disk.
void MaskOctree::ReopenLocked() {
    m_file = m_opener(m_path, KZ::IFile::FILE_READ_UPDATE);
    if (!m_file.Valid()) m_file = KZ::FileHandle();
}

bool MaskOctree::CreateFileLocked() {
    // The first version of the file (headers and an empty index) is made under another name
    // and renamed, so the file never exists without an index.
    std::filesystem::path temporary = m_path;
    temporary += ".tmp";
    ProjectIO::Index empty;
    empty.Resize(m_layout.treeK, std::max(m_layout.frameCount, 1), m_layout.pyramidHeight);
    // The empty index lies where the first record will go. The first append writes a new index
    // further back and then puts its record over this one.
    empty.indexOffset = ProjectIO::k_firstRecordOffset;
    ProjectIO::FirstHeader first{ProjectIO::IO_MAGIC_INT_MASK, ProjectIO::IO_VERSION};
    ProjectIO::MainHeader main;
    main.blockSize = m_layout.paddedBlockSize;
    main.frameCount = m_layout.frameCount;
    main.pyramidHeight = m_layout.pyramidHeight;
    main.channels = ProjectIO::SingleChannel;
    main.dataType = ProjectIO::UINT16;
    bool ok;
    {
        // The handle lives in its own scope so that it is gone before the file is renamed. The
        // flush comes before HasFailed, so that an error in writing out buffered data is still
        // seen.
        KZ::FileHandle file = m_opener(temporary, KZ::IFile::FILE_WRITE_UPDATE);
        ok = file.Valid() && ProjectIO::ProjectBlockContainer::WriteFirstHeader(file, first) &&
             ProjectIO::ProjectBlockContainer::WriteMainHeader(file, main) &&
             file.Write(ProjectIO::ProjectBlockContainer::EncodeIndexTable(empty).data(),
                        ProjectIO::ProjectBlockContainer::EncodeIndexTable(empty).size());
        if (file.Valid()) file.Flush();
        ok = ok && !file.HasFailed();
    }
    std::error_code error;
    if (ok) std::filesystem::rename(temporary, m_path, error);
    if (!ok || error) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    // The members change only once the renamed file is open for update, so a failed creation
    // leaves the old index and state in place.
    ReopenLocked();
    if (!m_file.Valid()) return false;
    m_maskMagic = first.magicInt;
    m_maskVersion = first.version;
    m_maskMainHeader = main;
    m_fileEnd = m_file.GetSize();
    m_hasTable = true;
    m_state = MaskFileState::Complete;
    m_maskIndex = std::move(empty);
    m_maskIndex.rasters.resize(m_maskIndex.offsets.size());
    m_maskIndex.useStamps.resize(m_maskIndex.offsets.size(), ProjectIO::k_stampNotCached);
    return true;
}

// The caller puts the new record's offset into the index beforehand and takes it back on failure;
// only indexOffset is restored here.
bool MaskOctree::WriteIndexLocked(uint64_t table) {
    const uint64_t previous = m_maskIndex.indexOffset;
    m_maskIndex.indexOffset = table;
    const std::string bytes = ProjectIO::ProjectBlockContainer::EncodeIndexTable(m_maskIndex);
    m_file.Seek(table);
    const bool ok = m_file.Write(bytes.data(), bytes.size());
    m_file.Flush();
    if (!ok || m_file.HasFailed()) {
        // The index in use is untouched: forget the new one and drop what was written of it.
        m_maskIndex.indexOffset = previous;
        m_file = KZ::FileHandle();
        std::error_code error;
        // m_fileEnd still holds the old end, since it moves only after a successful write. The
        // failed handle is dropped before the cut, so it holds nothing for the part that goes
        // away.
        std::filesystem::resize_file(m_path, m_fileEnd, error);
        ReopenLocked();
        return false;
    }
    m_fileEnd = table + bytes.size();
    m_hasTable = true;
    return true;
}

bool MaskOctree::RepairLocked() {
    // The index that was read (or an empty one) goes to the end, behind whatever an
    // interrupted write left there, so the file ends with a sound index again.
    if (!m_file.Valid() || !WriteIndexLocked(m_fileEnd)) return false;
    Print(LogInfo, "Mask file %s repaired: its index was written anew at its end.", m_path.string().c_str());
    // With the state Complete, later appends skip the repair.
    m_state = MaskFileState::Complete;
    return true;
}

bool MaskOctree::AppendLocked(int frame, int node) {
    if (m_blockBytes == 0) return false;
    // An existing file is read before anything is added to it.
    EnsureOpenLocked();
    // The index is sized before any repair, so that a repaired file gets a table with an entry for
    // every node and frame.
    if (m_state == MaskFileState::Refused || !SizeIndexLocked()) return false;
    const int64_t entry = EntryLocked(frame, node);
    if (entry < 0) return false;
    // Comes before the check for an existing record, because SaveMaskBlock writes into the file
    // after this returns true, even when nothing had to be added.
    if ((m_state == MaskFileState::Recovered || m_state == MaskFileState::Broken) && !RepairLocked()) return false;
    if (m_maskIndex.offsets[size_t(entry)] != 0) return true;
    // There is no handle either because the file does not exist yet or because an earlier reopen
    // failed. A new file gets an index of the same layout, so the entry computed above stays
    // valid.
    if (!m_file.Valid()) {
        std::error_code error;
        if (std::filesystem::exists(m_path, error))
            ReopenLocked();
        else if (CreateFileLocked())
            SizeIndexLocked();
        if (!m_file.Valid()) return false;
    }

    // 1. The new index, with the record where the index in use starts, is written past both
    //    the end of the file and the end of the new record; its trailer comes last.
    const uint64_t recordSize = m_blockBytes + ProjectIO::k_recordOverhead;
    const uint64_t record = m_hasTable ? m_maskIndex.indexOffset : m_fileEnd;
    // With the index in use at 1000, the file end at 1500 and a record of 300 bytes, the record
    // goes to 1000 and the new index to max(1500, 1300) = 1500. With a record of 800 bytes the
    // index goes to 1800, so the record never reaches into it.
    const uint64_t table = std::max(m_fileEnd, record + recordSize);
    // Set before the index is written, so that the table on disk already refers to the record; a
    // failed write sets it back to 0.
    m_maskIndex.offsets[size_t(entry)] = record;
    if (!WriteIndexLocked(table)) {
        m_maskIndex.offsets[size_t(entry)] = 0;
        return false;
    }
    Print(LogInfo, "Offset for block %lld set to %llu.", static_cast<long long>(entry),
          static_cast<unsigned long long>(record));

    // 2. The zero-filled record over the old index, which nothing refers to any more.
    if (m_zeroBlock.size() != m_blockBytes) m_zeroBlock.assign(size_t(m_blockBytes), 0);
    ProjectIO::BlockRecordHeader header;
    header.dataSize = int32_t(m_blockBytes);
    header.timepoint = frame;
    header.pyramidPath = node;
    header.flags = ProjectIO::k_recordFlagsRawMask;
    m_file.Seek(record);
    const bool ok = ProjectIO::WriteBlockRecord(m_file, header, m_zeroBlock.data()) && !m_file.HasFailed();
    if (!ok) {
        // The entry stays: the block reads as unreadable until its next save rewrites the record.
        ReopenLocked();
        return false;
    }
    return true;
}

bool MaskOctree::AppendMaskBlock(int frame, int node) {
    // Reports success although no record exists, so callers in demo mode must not count on finding
    // one afterwards.
    if (m_demoMode.load()) return true;
    std::lock_guard<std::mutex> lock(m_fileMutex);
    const bool ok = AppendLocked(frame, node);
    QVASSERT(ok, "Failed to append to mask file");
    return ok;
}

int64_t MaskOctree::GetOctreeBlockOffsetByID(int frame, int node) {
    std::lock_guard<std::mutex> lock(m_fileMutex);
    EnsureOpenLocked();
    const int64_t entry = EntryLocked(frame, node);
    const uint64_t offset = entry < 0 ? 0 : m_maskIndex.offsets[size_t(entry)];
    QVASSERT(offset != 0, "Mask block meta data is corrupted.");
    // The index stores where the record starts; the payload follows its header, hence the added
    // constant.
    return offset == 0 ? -1 : int64_t(offset + ProjectIO::k_maskPayloadOffset);
}

Raster MaskOctree::GetMaskBlockFromFile(int frame, int node) {
    std::lock_guard<std::mutex> lock(m_fileMutex);
    EnsureOpenLocked();
    const int64_t entry = EntryLocked(frame, node);
    if (entry < 0 || !m_file.Valid()) return Raster();
    const uint64_t offset = m_maskIndex.offsets[size_t(entry)];
    // A block that was never stored gives an empty raster without a report; only a record that
    // fails to read is reported below. HasRecord tells the two cases apart.
    if (offset == 0) return Raster();
    ProjectIO::BlockRecordHeader record;
    std::string why;
    if (!ProjectIO::ReadMaskRecord(m_file, offset, frame, node, m_blockBytes, record, why)) {
        const long long at = static_cast<long long>(offset);
        if (record.dataSize == 0)
            QVASSERT(false, "Failed to read block %d at %lld", node, at);
        else
            QVASSERT(false, "Failed to read block %lld", at);
        return Raster();
    }
    return ProjectIO::MaskRecordRaster(record, m_layout.paddedBlockSize);
}

bool MaskOctree::SaveMaskBlock(int frame, int node, const Raster& raster) {
    if (m_demoMode.load()) return true;
    // Checked before the lock and before any append, so an unsuitable raster cannot leave a record
    // or an index behind.
    if (!raster.Valid() || raster.GetDataType() != Raster::R16 || raster.GetSize() != m_layout.paddedBlockSize ||
        raster.GetDataSize() != m_blockBytes) {
        Print(LogError, "Failed saving mask block %d", node);
        return false;
    }
    std::lock_guard<std::mutex> lock(m_fileMutex);
    if (!AppendLocked(frame, node)) {
        QVASSERT(false, "Failed to append to mask file");
        return false;
    }
    const int64_t entry = EntryLocked(frame, node);
    uint64_t offset = entry < 0 ? 0 : m_maskIndex.offsets[size_t(entry)];
    QVASSERT(offset != 0, "Mask block meta data is corrupted.");
    if (offset == 0 || !m_file.Valid()) return false;
    if (!IsRecordOfLocked(offset, frame, node)) {
        // Bytes that are not this block's record (damaged, or an append cut off) are left
        // alone: the block gets a new record.
        Print(LogWarning, "Mask block %d of frame %d had no sound record; it is stored anew.", node, frame);
        // With the entry at 0, AppendLocked takes the block for one without a record and makes a
        // new one where the index stands. The old bytes stay in the file, but the index no longer
        // points to them.
        m_maskIndex.offsets[size_t(entry)] = 0;
        if (!AppendLocked(frame, node)) {
            QVASSERT(false, "Failed to append to mask file");
            return false;
        }
        offset = m_maskIndex.offsets[size_t(entry)];
    }
    // The whole record (the same header again), so the payload is never written behind
    // bytes that say something else.
    ProjectIO::BlockRecordHeader header;
    header.dataSize = int32_t(m_blockBytes);
    header.timepoint = frame;
    header.pyramidPath = node;
    header.flags = ProjectIO::k_recordFlagsRawMask;
    // The record is overwritten in place. Its size is the same as before, so neither the
    // neighbouring records nor the index are touched.
    m_file.Seek(offset);
    const bool ok = ProjectIO::WriteBlockRecord(m_file, header, raster.GetBuffer().get()) && !m_file.HasFailed();
    if (!ok) {
        Print(LogError, "Failed saving mask block %d", node);
        // The index is still right after a failed write, so a new handle is enough for the next
        // save to try the same record again.
        ReopenLocked();
    }
    return ok;
}

// Compares the marker, payload size, frame and node; the fourth field is read but not compared,
// and the payload is not looked at. A stored size of -1 becomes 2^64 - 1 in the cast and so does
// not match. A read that runs past the end of the file also gives false.
bool MaskOctree::IsRecordOfLocked(uint64_t offset, int frame, int node) {
    // Read quietly: a damaged record is expected here and handled by the caller.
    m_file.Seek(offset);
    uint32_t marker = 0;
    int32_t fields[4] = {0, 0, 0, 0};
    if (!m_file.ReadUInt(marker) || !m_file.Read(fields, sizeof(fields))) return false;
    return marker == ProjectIO::k_blockStartMarker && uint64_t(fields[0]) == m_blockBytes && fields[1] == frame &&
           fields[2] == node;
}

// ---- blocks of the current frame ------------------------------------------------------------

bool MaskOctree::PrepareMaskBlock(int node, MaskBlockHolder& holder) {
    if (holder.HoldsBlock(node)) return true;
    const int frame = GetFrame();
    {
        // The lock ends with this block because HasRecord and ReadMaskBlocks take it again.
        std::lock_guard<std::mutex> lock(m_fileMutex);
        EnsureOpenLocked();
        SizeIndexLocked();
    }
    if (HasRecord(frame, node)) {
        ReadMaskBlocks({node}, holder);
        // A stored block that cannot be read gives false and no zero block, so painting does not
        // start from zeros that a later save would write over the record.
        return holder.HoldsBlock(node);
    }
    holder.Hold(node, Raster::ConstructEmpty(Raster::R16, m_layout.paddedBlockSize));
    return true;
}

void MaskOctree::ReadMaskBlocks(const std::vector<int>& nodes, MaskBlockHolder& holder) {
    const int frame = GetFrame();
    for (int node : nodes) {
        if (!HasRecord(frame, node)) {
            QVASSERT(false, "Mask block meta data is corrupted.");
            continue;
        }
        const Raster raster = GetMaskBlockFromFile(frame, node);
        // A block that cannot be read leaves the holder as it was, so callers check HoldsBlock
        // afterwards.
        if (raster.Valid()) holder.Hold(node, raster);
    }
}

void MaskOctree::SetAsyncSave(AsyncSave save) {
    std::lock_guard<std::mutex> lock(m_maskSaveMutex);
    m_asyncSave = std::move(save);
}

// Must be called without m_fileMutex, which SaveMaskBlock takes. The raster is fetched here on the
// calling thread, so the save task never needs the holder, and the node may be released while the
// save is still under way.
void MaskOctree::SaveParent(int frame, int node, MaskBlockHolder& holder, bool async) {
    Raster raster = holder.Fetch(node);
    AsyncSave save;
    if (async) {
        // The callback is copied under the lock and called outside it, so it may itself use
        // functions that take m_maskSaveMutex. When none is set, the block is saved right here.
        std::lock_guard<std::mutex> lock(m_maskSaveMutex);
        save = m_asyncSave;
    }
    if (save) {
        save(frame, node, std::move(raster));
        return;
    }
    if (!SaveMaskBlock(frame, node, raster)) Print(LogInfo, "Failed saving mask block %d on closing project", node);
}

// Each pass turns a set of nodes into the set of their parents. With K = 8 the nodes 9, 12 and 20
// give the parents 1, 1 and 2, and these give the root 0. The nodes are expected to lie on one
// level, because the loop ends as soon as a pass has rebuilt the root.
void MaskOctree::DownSampleMaskBlocks(std::set<int> nodes, bool async, MaskBlockHolder& holder) {
    const int K = m_layout.treeK;
    const int frame = GetFrame();
    while (!nodes.empty()) {
        std::set<int> parents;
        for (int node : nodes)
            if (node > 0) parents.insert((node - 1) / K);
        for (int parent : parents) {
            if (!HasRecord(frame, parent)) {
                // A parent painted itself and not saved yet keeps its block.
                if (!holder.HoldsBlock(parent))
                    holder.Hold(parent, Raster::ConstructEmpty(Raster::R16, m_layout.paddedBlockSize));
                AppendMaskBlock(frame, parent);
            }
            // The stored parent is needed because children outside the set do not contribute:
            // their parts must come from the block as it was.
            if (!holder.HoldsBlock(parent)) ReadMaskBlocks({parent}, holder);
            // An unreadable parent is rebuilt from what is painted below it.
            if (!holder.HoldsBlock(parent))
                holder.Hold(parent, Raster::ConstructEmpty(Raster::R16, m_layout.paddedBlockSize));
            std::vector<int> children(static_cast<size_t>(K), 0);
            uint32_t bitMask = 0;
            for (int i = 0; i < K; ++i) {
                // The inverse of (node - 1) / K: child digit 3 of node 1 is 1 * 8 + 3 + 1 = 12. If
                // nodes 9 and 12 are in the set and held, parent 1 gets bits 0 and 3, a mask of 9.
                children[size_t(i)] = parent * K + i + 1;
                if (nodes.count(children[size_t(i)]) && holder.HoldsBlock(children[size_t(i)])) bitMask |= 1u << i;
            }
            holder.DownSample(parent, children, bitMask, K);
            // Released only after the down-sampling, which reads them. The parent stays held, as
            // it is a child in the next pass; the root is therefore still held at the end.
            for (int child : children)
                if (nodes.count(child)) holder.Release(child);
            SaveParent(frame, parent, holder, async);
        }
        if (parents.count(0)) break;
        nodes = std::move(parents);
    }
}

int MaskOctree::SaveEditedMaskBlocks(MaskBlockHolder& holder) {
    // Adds the nodes edited since the last scheduling to those already waiting, so the loop below
    // covers both.
    SaveUpdatedMaskBlocks(holder);
    int saved = 0;
    // Forced, so a save still marked as running does not end the loop early.
    for (int node = GetNextMaskBlockToSave(true); node >= 0; node = GetNextMaskBlockToSave(true)) {
        const Raster block = holder.Fetch(node);
        if (block.Valid() && SaveMaskBlock(GetFrame(), node, block)) {
            ++saved;
        } else {
            Print(LogError, "Failed saving mask block %d", node);
            // The node goes back to the edited set and not to the save set, so this loop does not
            // meet it again and ends even if every save fails.
            KeepMaskBlockEdited(node);
        }
        SetIsSavingMaskBlock(false);
    }
    std::set<int> edited = GetBlockIDsForDownSample();
    // Cleared before the rebuild, so the same nodes are not down-sampled a second time. The
    // rebuild is synchronous, so no save of a coarser block is left pending when this returns.
    ClearBlockIDsForDownSample();
    if (!edited.empty()) DownSampleMaskBlocks(std::move(edited), false, holder);
    return saved;
}

// ---- edited nodes ---------------------------------------------------------------------------

void MaskOctree::MarkMaskBlockUpdated(int node) {
    std::lock_guard<std::mutex> lock(m_maskSaveMutex);
    m_updatedMaskIDs.insert(node);
}

void MaskOctree::KeepMaskBlockEdited(int node) {
    std::lock_guard<std::mutex> lock(m_maskSaveMutex);
    m_updatedMaskIDs.insert(node);
    m_blockIDsForDownSample.erase(node);
}

// The edited set is emptied in any case: nodes that hold no block, and all nodes in demo mode, are
// dropped without being scheduled. A node that is edited again while it waits is still saved only
// once, because the targets are sets.
void MaskOctree::SaveUpdatedMaskBlocks(const MaskBlockHolder& holder) {
    std::lock_guard<std::mutex> lock(m_maskSaveMutex);
    if (!m_demoMode.load())
        for (int node : m_updatedMaskIDs)
            if (holder.HoldsBlock(node)) {
                m_maskBlocksToSave.insert(node);
                m_blockIDsForDownSample.insert(node);
            }
    m_updatedMaskIDs.clear();
}

// Gives the smallest id first. The node leaves the save set before it is written, so the caller
// has to call KeepMaskBlockEdited if the save fails, and SetIsSavingMaskBlock(false) in either
// case; otherwise unforced calls keep returning -1.
int MaskOctree::GetNextMaskBlockToSave(bool force) {
    std::lock_guard<std::mutex> lock(m_maskSaveMutex);
    if (m_maskBlocksToSave.empty() || (!force && m_isSavingMaskBlock)) return -1;
    const int node = *m_maskBlocksToSave.begin();
    m_maskBlocksToSave.erase(m_maskBlocksToSave.begin());
    m_isSavingMaskBlock = true;
    return node;
}

void MaskOctree::SetIsSavingMaskBlock(bool saving) {
    std::lock_guard<std::mutex> lock(m_maskSaveMutex);
    m_isSavingMaskBlock = saving;
}

bool MaskOctree::IsSavingMaskBlock() {
    std::lock_guard<std::mutex> lock(m_maskSaveMutex);
    return m_isSavingMaskBlock;
}

std::set<int> MaskOctree::GetUpdatedMaskIDs() {
    std::lock_guard<std::mutex> lock(m_maskSaveMutex);
    return m_updatedMaskIDs;
}

// Returns a copy, so the caller can go through it without the lock. Reading and clearing take the
// lock separately, so both belong on the thread that schedules, or a node added in between would
// be lost.
std::set<int> MaskOctree::GetBlockIDsForDownSample() {
    std::lock_guard<std::mutex> lock(m_maskSaveMutex);
    return m_blockIDsForDownSample;
}

void MaskOctree::ClearBlockIDsForDownSample() {
    std::lock_guard<std::mutex> lock(m_maskSaveMutex);
    m_blockIDsForDownSample.clear();
}
