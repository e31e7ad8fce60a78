#pragma once
// One presentation on disk: a header, tags, a preview picture, the projects, supplementary
// files and narrations it plays in turn, each narration with its recording and thumbnail;
// all little-endian, no magic, no checksum. Version 1 files carry no narration thumbnails.
#include <cstdint>
#include <string>
#include <vector>

#include "kzframework/kzfilesystem/kzfilehandle.h"

class Raster;

struct PresentationFile {
    static constexpr uint16_t k_currentVersion = 2;

    struct PresentationFileHeader {
        uint16_t formatVersion = 0;
        uint32_t minBuildNumber = 0;
        std::string title;
        std::string author;
        std::string creationDateString;
        std::string description;
    };
    struct NarrationProject {
        std::string name;
        // The key under which the volume library finds the project.
        std::string hash;
        std::string url;
    };
    struct SupplementaryFile {
        SupplementaryFile();
        std::string name;
        int32_t format = 0;
        KZ::FileHandle file;
    };
    struct Narration {
        Narration();
        std::string narrationName;
        int32_t narrationDurationSeconds = 0;
        // The recording stream, as a narration file carries it.
        KZ::FileHandle narrationRecording;
        // A serialised raster, or empty.
        KZ::FileHandle narrationThumbnail;
        // The thumbnail; empty when there is none or it cannot be read.
        Raster GetRaster() const;
    };

    PresentationFile();

    PresentationFileHeader header;
    std::vector<std::string> tags;
    // A serialised raster, or empty.
    KZ::FileHandle preview;
    std::vector<NarrationProject> projects;
    std::vector<SupplementaryFile> files;
    std::vector<Narration> narrations;
};

// Writes the record at the handle's position in its own version's layout; false (logged) when
// a write failed.
bool WritePresentationFileRecord(const KZ::FileHandle& file, const PresentationFile& record);
// Reads a whole record. Counts and sizes beyond the bytes left are refused before anything is
// allocated, and a truncated file is an error; on failure `record` is left unchanged.
bool ReadPresentationFileRecord(const KZ::FileHandle& file, PresentationFile& record);

// The record's bytes written to a new file beside `path` and renamed over it, so a failed
// write leaves the previous presentation whole.
bool WritePresentationFileReplacing(const std::filesystem::path& path, const PresentationFile& record);

// The current time in UTC as "%Y-%m-%dT%TZ".
std::string PresentationCreationDate();

// Writes "presentation/<title>.qvp" in the program-data folder as a version-2 record dated
// now, with no tags and an empty preview. The title must be a plain file name (checked by the
// library); false when it could not be written.
bool CreatePresentationFileOnDisk(const std::string& title, const std::string& author, const std::string& description,
                                  int minBuildNumber, const std::vector<PresentationFile::NarrationProject>& projects,
                                  const std::vector<PresentationFile::SupplementaryFile>& files,
                                  const std::vector<PresentationFile::Narration>& narrations);
