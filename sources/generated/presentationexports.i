// Presentations as the host's presentation screens reach them: the record of one ".qvp" file
// with its projects, supplementary files and narrations, the manager that plays them one
// narration after another, and the presentation library. The manager and the library are the
// Core's own; the manager keeps the host's notification objects without owning them.
%{
#include "bindings/fileexports.h"
#include "bindings/presentationexports.h"
#include "datalibraries/presentationlibrary.h"
#include "presentationfile/presentationfile.h"
#include "presentations/presentationmanager.h"
%}

struct PresentationFile {
    PresentationFile();
    ~PresentationFile();
    struct PresentationFileHeader {
        PresentationFileHeader();
        ~PresentationFileHeader();
        unsigned short formatVersion;
        unsigned int minBuildNumber;
        std::string title;
        std::string author;
        std::string creationDateString;
        std::string description;
    };
    struct NarrationProject {
        NarrationProject();
        ~NarrationProject();
        std::string name;
        std::string hash;
        std::string url;
    };
    struct SupplementaryFile {
        SupplementaryFile();
        ~SupplementaryFile();
        std::string name;
        int format;
        KZ::FileHandle file;
    };
    struct Narration {
        Narration();
        ~Narration();
        std::string narrationName;
        int narrationDurationSeconds;
        KZ::FileHandle narrationRecording;
        KZ::FileHandle narrationThumbnail;
        Raster GetRaster() const;
    };
    PresentationFileHeader header;
    std::vector< std::string > tags;
    KZ::FileHandle preview;
    std::vector< PresentationFile::NarrationProject > projects;
    std::vector< PresentationFile::SupplementaryFile > files;
    std::vector< PresentationFile::Narration > narrations;
};

%template(NarrationProjectList) std::vector< PresentationFile::NarrationProject >;
%template(SupplementaryFileList) std::vector< PresentationFile::SupplementaryFile >;
%template(NarrationsList) std::vector< PresentationFile::Narration >;

// State codes (GetState): 0 stopped, 1 playing.
%nodefaultctor PresentationManager;
class PresentationManager {
public:
    ~PresentationManager();
    bool PlayPresentation(const std::string& name, int startIndex = 0);
    void StopPlaying();
    void Update(float seconds);
    // The base name of the video it records, or empty when it could not start.
    std::string RecordVideo();
    std::vector< std::string > CheckProjects(const std::string& name);
    int GetPresentationDuration(const std::string& name) const;
    int GetCurrentPlayingPresentationDuration() const;
    float GetElapsedPresentationTime(const std::string& narrationName) const;
    int GetNarrationIndex() const;
    void SetNarrationIndex(int index);
    float GetElapsedSeconds() const;
    void SetElapsedSeconds(float seconds);
    int GetState() const;
    PresentationFile GetCurrentPresentation() const;
    boost::filesystem::path GetCurrentPresentationFilePath() const;
    void SetPlayPresentationCallback(CSharpCallback* callback);
    void SetStopPresentationCallback(CSharpCallback* callback);
    void SetUpdateHighlightedNarrationCallback(CSharpCallback* callback);
};

%extend PresentationManager {
    // Serves the Core's session; with no Core a manager that finds no presentation.
    PresentationManager(Core* core) { return QvBindings::NewPresentationManager(core); }
    bool PlayPresentation(boost::filesystem::path& path) { return $self->PlayPresentation(path); }
    PresentationFile ReadPresentationFile(boost::filesystem::path& path, int location) {
        return $self->ReadPresentationFile(path, QvBindings::CheckLocation(location));
    }
    PresentationFile ReadPresentationFile(boost::filesystem::path& path) {
        return $self->ReadPresentationFile(path, KZ::Location::Resources);
    }
    size_t GetCurrentNarrationsSize() const { return $self->GetCurrentPresentation().narrations.size(); }
}

class PresentationLibrary {
public:
    PresentationLibrary();
    ~PresentationLibrary();
    void ReloadLibrary();
    std::vector< boost::filesystem::path > GetFiles() const;
    bool HasFile(const std::string& fileName) const;
    PresentationFile GetPresentationFile(const std::string& name) const;
    bool RemoveFile(const boost::filesystem::path& path);
};

%extend PresentationLibrary {
    // The library path it got reaches the host through GetFiles; false when nothing was written.
    bool CreatePresentationFile(const std::string& title, const std::string& author, const std::string& description,
                                int minBuildNumber,
                                const std::vector< PresentationFile::NarrationProject >& projects,
                                const std::vector< PresentationFile::SupplementaryFile >& files,
                                const std::vector< PresentationFile::Narration >& narrations) {
        return !$self->CreatePresentationFile(title, author, description, minBuildNumber, projects, files, narrations)
                    .empty();
    }
    bool ImportFile(const boost::filesystem::path& source) { return !$self->ImportFile(source).empty(); }
    Raster GetThumbnailImage(boost::filesystem::path& path) { return $self->GetThumbnailImage(path); }
    bool SetThumbnailImage(boost::filesystem::path& path, Raster raster) { return $self->SetThumbnailImage(path, raster); }
    static int GetFileFormat(boost::filesystem::path path) { return PresentationLibrary::GetFileFormat(path); }
    // No library object is used: the copy goes through a fresh listing of the same folder.
    static bool ExportPresentation(const boost::filesystem::path& path, const boost::filesystem::path& destination) {
        return QvBindings::ExportPresentation(path, destination);
    }
}
