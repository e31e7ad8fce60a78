#pragma once
// The TIFF reader: one multi-page file, a numbered series of single-page files, or a list
// of multi-page files (one per time frame), including ImageJ hyperstacks and OME-TIFF files
// (their planes ordered as the description says). Whole planes only.
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "voxels/ireader.h"

struct tiff;

class TIFFReader : public IReader {
public:
    struct TIFFDescriptor {
        ProjectIO::DataType m_dataType = ProjectIO::UINT8;
        int32_t m_channelCount = 0;
        int32_t m_pagesPerSlice = 0;
        bool m_hyperstack = false;
        bool m_minIsWhite = false;  // its samples are inverted as they are read, so that 0 is black
        bool m_palette = false;     // its indices are expanded to RGB through the page's colour map
        uint16_t m_colorSamples = 0;  // the samples a voxel gets from a pixel (3 for a palette)
        uint16_t m_bitsPerSample = 0;  // stored bits of a sample (of an index, for a palette)
        uint16_t m_orientation = 4;
        uint32_t m_width = 0;
        uint32_t m_height = 0;
        uint32_t m_depth = 0;  // pages at full resolution
        PhysicalVoxelSize m_physical;
        bool m_streamedStrips = false;  // compressed strips too large to decode for each band
        // Of a hyperstack: the page of channel c of slice z at z * m_pagesPerSlice + c.
        std::vector<uint32_t> m_planePages;
        // The directory of each page at full resolution, where the file also holds reduced
        // copies or masks; empty when every directory is such a page.
        std::vector<uint32_t> m_fullPages;

        // The directory of full-resolution page `page`; one the file lacks when out of range.
        uint32_t DirectoryOf(uint32_t page) const;

        // Channel count and pages per slice are left out: they follow the channel choice.
        bool operator==(const TIFFDescriptor& other) const;
    };

    // Kinds: 0 the file cannot be opened, 1 internal error, 2 missing tag, 3 wrong
    // compression, 4 wrong format.
    template <int Kind>
    class TIFFException : public std::exception {
    public:
        virtual ~TIFFException() = default;
        const char* what() const noexcept override { return m_message.c_str(); }
        virtual void Raise(const std::string& message) {
            m_message = message;
            throw *this;
        }
        virtual void Raise() { Raise("TIFFReader error"); }
        virtual const char* Message() const { return m_message.c_str(); }

    private:
        std::string m_message;
    };

    TIFFReader() = default;
    TIFFReader(const TIFFReader&) = delete;
    TIFFReader& operator=(const TIFFReader&) = delete;
    ~TIFFReader() override;

    // Ok, or why the (first) file cannot be used, naming it: IOError where it cannot be
    // opened (TIFFException kind 0 inside), NotSupported for a layout the reader does not
    // follow (kind 4), Corrupt otherwise. Nothing is raised.
    KZ::Status OpenFile(const std::string& path);
    KZ::Status OpenFiles(const std::vector<std::string>& paths, bool timeSeries);

    using IReader::ReadBlock;
    Raster ReadBlock(const glm::ivec3& offset, const glm::ivec3& size, int frame) override;
    glm::ivec3 GetSize() const override;
    int GetFrameCount() const override;
    // From the first file's resolution tags and ImageJ description.
    PhysicalVoxelSize GetPhysicalVoxelSize() override;
    ProjectIO::DataType GetDataType() const override;
    ProjectIO::Channels GetChannelsCount() const override;
    bool HasSupportOfArbitraryReads() const override { return false; }
    // Only the strips or tiles that hold the rows are read.
    Raster ReadRows(int firstRow, int rows, int z, int frame) override;
    // Uncompressed strips are read from the file straight into the spans' places.
    bool ReadRowsInto(int firstRow, int rows, int z, int frame, const std::vector<RowSpan>& spans) override;
    bool HasSupportOfRowReads() const override { return true; }
    // For pages of compressed strips of more than a few megabytes.
    bool ReadsRowsInOrder() const override;
    std::vector<std::string> GetChannelNames() override;
    void SetIncludedChannels(const std::vector<int>& channels) override;
    std::string GetLastError() const override;
    KZ::Status GetLastStatus() const override;

private:
    using Handle = std::pair<TIFFDescriptor, tiff*>;

    // A pooled handle of the file when there is one (preferably one whose decoder stands at
    // `row` of `page`), otherwise a newly opened one.
    Handle ReadTIFF(const std::string& path, int64_t page = -1, uint32_t row = 0);
    void ReturnHandle(Handle handle, const std::string& path);
    // Rows [firstRow, firstRow + rows) of plane z; `path` is the file it is read from, once
    // known.
    Raster ReadImagePlane(int z, int frame, uint32_t firstRow, uint32_t rows, std::string& path);
    // ReadImagePlane with what it raises kept as the last status (naming the file) and
    // turned into an empty raster.
    Raster ReadReported(int z, int frame, uint32_t firstRow, uint32_t rows);
    // The file of plane z of `frame` and what reading it needs of the reader's state, with the
    // channels read (all, where none were chosen).
    void LocatePlane(int z, int frame, std::string& path, TIFFDescriptor& first, bool& timeSeries,
                     std::vector<int>& included);
    // ReadRowsInto without a band of its own: false (nothing needs undoing) where the page is
    // not stored as plain rows, which are then read through a band.
    bool ScatterPlane(int z, int frame, uint32_t firstRow, uint32_t rows, const std::vector<RowSpan>& spans,
                      std::string& path);
    bool ScatterRows(tiff* handle, const std::vector<int>& samples, size_t voxelBytes, uint32_t firstRow, uint32_t rows,
                     const std::vector<RowSpan>& spans);
    // What an open raises as a status; `path` names the file where the message does not.
    static KZ::Status OpenStatus(const std::string& path, const std::function<void()>& open);
    // Runs a read, keeping what it raises as the last status (naming the file).
    bool Reported(const std::function<bool(std::string&)>& read);
    // Reads the page's rows from `firstRow` into the target's rows (as many as it has), with
    // MinIsWhite samples inverted.
    void Read(Raster& target, tiff* handle, int channelOffset, const std::vector<int>& samples, uint32_t firstRow);
    // Read's samples as the page stores them (palette indices expanded).
    void ReadSamples(Raster& target, tiff* handle, int channelOffset, const std::vector<int>& samples,
                     uint32_t firstRow);

    std::vector<std::string> m_files;
    bool m_timeSeries = false;
    TIFFDescriptor m_tiff;
    mutable std::mutex m_mutex;
    std::map<std::string, std::vector<Handle>> m_pool;
    // Of each multi-page file read: where its directories lie and which are pages at full
    // resolution, so that a handle opened later need not read every directory again.
    struct PageChain {
        std::vector<uint64_t> m_offsets;
        std::vector<uint32_t> m_fullPages;
    };
    std::map<std::string, PageChain> m_chains;
    KZ::Status m_lastStatus;
};

// Each raises nothing: a file that cannot be read gives the reason, naming it (and logs it).
KZ::Result<DataProvider> OpenTIFF(std::string path);
KZ::Result<DataProvider> OpenTIFFs(std::vector<std::string> paths, bool timeSeries);
