#pragma once
// One narration on disk: a small header, the projects and supplementary files it shows, its
// recording stream and a preview picture, all little-endian with no padding or checksum.
#include <cstdint>
#include <string>
#include <vector>

#include "kzframework/kzfilesystem/kzfilehandle.h"

struct NarrationFile {
    struct NarrationFileHeader {
        uint16_t formatVersion = 1;
        uint32_t minBuildNumber = 0;
    };
    struct Narration {
        Narration();
        int32_t narrationDurationSeconds = 0;
        // Frames of time (double), length (int32) and update records.
        KZ::FileHandle recording;
    };

    NarrationFile();

    NarrationFileHeader header;
    std::vector<std::string> projectNames;
    std::vector<std::string> supplementaryFilePaths;
    Narration narration;
    // A serialised raster, or empty.
    KZ::FileHandle preview;
};

// A new, empty, growable in-memory file.
KZ::FileHandle NewMemoryFile();

// Writes the record at the handle's position; false when a write failed.
bool WriteNarrationFileRecord(const KZ::FileHandle& file, const NarrationFile& record);
// Reads a whole record. Counts and lengths beyond the bytes left are refused before anything
// is allocated, and a truncated file is an error; on failure `record` is left unchanged.
bool ReadNarrationFileRecord(const KZ::FileHandle& file, NarrationFile& record);

// The record's bytes, written to a new file beside `path` and renamed over it, so a failed
// write leaves the previous narration whole.
bool WriteNarrationFileReplacing(const std::filesystem::path& path, const NarrationFile& record);

// Writes "narration/<name>.qvn" in the program-data folder. False when it could not be written.
bool CreateNarrationFileOnDisk(int32_t buildNumber, const std::string& name, const KZ::FileHandle& recording,
                               int32_t durationSeconds, const std::vector<std::string>& projectNames,
                               const std::vector<std::string>& supplementaryFilePaths,
                               const KZ::FileHandle& preview);
// Rewrites the narration at `path` (relative to the program-data folder); the header travels
// unchanged.
bool UpdateNarrationFileOnDisk(const NarrationFile& record, const std::wstring& path);
