#pragma once
// The user's presentations: the ".qvp" files in "presentation" below the program-data folder.
// No index: the list is the folder's listing (subfolders are not entered). Library paths are
// "presentation/<title>.qvp"; titles are plain file names, so nothing is written, copied or
// deleted outside that folder. A taken title gets the next free name (Talk2, Talk3 ...).
// Frame thread and host; no lock.
#include <filesystem>
#include <string>
#include <vector>

#include "presentationfile/presentationfile.h"

class Raster;

class PresentationLibrary {
public:
    using PathList = std::vector<std::filesystem::path>;
    static constexpr const char* k_folderName = "presentation";

    // File kinds of supplementary files, by extension.
    enum FileFormat : int { Png = 0, Jpg = 1, Pdf = 2, Qvc = 3, Other = 4 };

    // Lists the folder again, creating it when it is missing.
    void ReloadLibrary();
    // Whether the list holds the folder's listing. Until a reload the lookups answer from an
    // empty list, and every change lists the folder first.
    bool IsLoaded() const { return m_listed; }
    PathList GetFiles() const { return m_files; }
    // Whether a listed file has this name (with extension).
    bool HasFile(const std::string& fileName) const;
    // The library path of the listed presentation with this stem; empty when none is.
    std::filesystem::path GetPathFromName(const std::string& name) const;
    // The listed presentation of that name (without extension); an empty record when none is
    // listed or it cannot be read (logged then).
    PresentationFile GetPresentationFile(const std::string& name) const;
    // Writes a new presentation under the title, or the next free name when it is taken; the
    // library path it got, or empty (logged) for a title that is no plain file name or a
    // failed write. The path is listed once.
    std::filesystem::path CreatePresentationFile(const std::string& title, const std::string& author,
                                                 const std::string& description, int minBuildNumber,
                                                 const std::vector<PresentationFile::NarrationProject>& projects,
                                                 const std::vector<PresentationFile::SupplementaryFile>& files,
                                                 const std::vector<PresentationFile::Narration>& narrations);
    // Copies a readable presentation file into the folder under its stem or the next free
    // one; the new library path or empty.
    std::filesystem::path ImportFile(const std::filesystem::path& source);
    // Copies a listed presentation out; false for one that is not listed or a failed copy.
    bool ExportPresentation(const std::filesystem::path& path, const std::filesystem::path& destination) const;
    // Deletes a listed presentation; a path that is not listed is left alone (false).
    bool RemoveFile(const std::filesystem::path& path);
    // The preview picture; empty when the file is missing, unreadable or has none.
    Raster GetThumbnailImage(const std::filesystem::path& path) const;
    // Replaces the preview through a new file renamed over the old; false (the file
    // unchanged) when it cannot be read or written.
    bool SetThumbnailImage(const std::filesystem::path& path, Raster raster);
    static int GetFileFormat(std::filesystem::path path);

private:
    void EnsureListed() {
        if (!m_listed) ReloadLibrary();
    }
    bool IsListed(const std::filesystem::path& path) const;
    std::filesystem::path FreeName(const std::string& stem) const;

    PathList m_files;
    bool m_listed = false;
};
