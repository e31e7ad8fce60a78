// Narrations as the host's narration screens reach them: the player (record, play, pause,
// stop, redub, feed microphone blocks), the record of one ".qvn" file and the narration
// library. The player and the library are the Core's own; the host passes notification
// objects (CSharpCallback) that the engine keeps without owning.
%{
#include "bindings/narrationexports.h"
#include "datalibraries/narrationlibrary.h"
#include "narration/narrationfile.h"
#include "narration/narrationplayer.h"
#include "presentationfile/presentationfile.h"
%}

struct NarrationFile {
    NarrationFile();
    ~NarrationFile();
    struct NarrationFileHeader {
        NarrationFileHeader();
        ~NarrationFileHeader();
        unsigned short formatVersion;
        int minBuildNumber;
    };
    struct Narration {
        Narration();
        ~Narration();
        int narrationDurationSeconds;
        KZ::FileHandle recording;
    };
    NarrationFileHeader header;
    std::vector< std::string > projectNames;
    std::vector< std::string > supplementaryFilePaths;
    Narration narration;
    KZ::FileHandle preview;
};

// The player's state codes (GetState): 0 idle, 1 recording, 2 playing, 3 paused, 4 stopped
// recording waiting for save or discard.
%nodefaultctor NarrationPlayer;
class NarrationPlayer {
public:
    ~NarrationPlayer();
    void RecordWithCountdown(const std::string& name);
    bool StopRecording();
    // False (logged) when there is no stopped recording or it could not be written.
    bool SaveRecording();
    void DiscardRecording();
    void RequireSupplementalFile(const std::string& path);
    static std::string GetTimeStampFilename();
    std::string GetCurrentRecordingName() const;
    bool Play(const std::string& name);
    bool RestoreState(const std::string& name);
    bool PausePlaying();
    bool ResumePlaying();
    bool StopPlaying();
    bool TrimRemaining();
    void SetNextTimeMultiplier(float factor);
    float GetNextTimeMultiplier() const;
    void SetFastForwardPressed(bool pressed);
    void SetIsPlayingAll(bool all);
    double GetElapsedSeconds() const;
    float GetPlaybackPercentage() const;
    int GetState() const;
    bool InterfacesShouldHide() const;
    bool GetIsRestoringState() const;
    void SetIsRestoringState(bool restoring);
    bool GetIsThirdPerson() const;
    bool GetHasAppliedViewerPosition() const;
    glm::vec3 GetLastViewerPosition() const;
    std::pair< bool, bool > GetAreMenusDirty() const;
    std::pair< bool, bool > GetHidePrompt() const;
    std::pair< bool, bool > GetShouldUpdateVolumeSlider() const;
    void SetShouldUpdateVolumeSlider(bool first, bool second);
    void SetIsRedubbingAudio(bool redubbing);
    bool GetIsRedubbingAudio() const;
    NarrationFile ReadNarrationFile(const std::string& name);
    std::vector< std::string > GetRecordingNames() const;
    int GetRecordingDurationSeconds(const std::string& name);
    std::vector< std::string > GetRecordingRequiredProjects(const std::string& name);
    std::vector< std::string > GetRecordingRequiredSupplementalFiles(const std::string& name);
    void SetNarrationPlayCallback(CSharpCallback* callback);
    void SetNarrationPlayingCallback(CSharpCallback* callback);
    void SetNarrationStopCallback(CSharpCallback* callback);
    void SetVolumeCallback(CSharpCallback* callback);
    void PerformVolumeCallback();
    const ProjectIO::DBAccessor& GetCurrentDBAccessor() const;
    void Update(float seconds);
};

%extend NarrationPlayer {
    // Serves the Core's session (its client, libraries, display and capture); with no Core a
    // player of its own that can neither record nor reach a library.
    NarrationPlayer(Core* core) { return QvBindings::NewNarrationPlayer(core); }
    void SetAreMenusDirty(const std::pair< bool, bool >& flags) { $self->SetAreMenusDirty(flags.first, flags.second); }
    void SetHidePrompt(const std::pair< bool, bool >& flags) { $self->SetHidePrompt(flags.first, flags.second); }
    void InjectDB(ProjectIO::DBAccessor accessor) { $self->InjectDB(accessor); }
    // A block longer than the player's audio buffer is refused, not cut.
    void UpdateAudioBuffer(const void* bytes, size_t count, double time) {
        QvBindings::UpdateAudioBuffer(*$self, bytes, count, time);
    }
    void RedubAudioBuffer(KZ::FileHandle payload, KZ::FileHandle redub, double time, int length) {
        $self->RedubAudioBuffer(payload, redub, time, length);
    }
    bool PlayPresentation(const PresentationFile::Narration& narration) {
        return $self->PlayPresentation(narration.narrationName, narration.narrationRecording);
    }
    // The base name of the video it records, or empty when it could not start.
    std::string RecordVideo() { return $self->RecordVideo(); }
    static size_t GetSerializedSize(const std::vector< std::string >& list) {
        return QvBindings::SerializedSize(list);
    }
    static size_t GetSerializedSize(const std::string& text) { return QvBindings::SerializedSize(text); }
}

class NarrationLibrary {
public:
    NarrationLibrary();
    ~NarrationLibrary();
    bool ReloadLibrary();
    std::vector< boost::filesystem::path > GetFiles() const;
    std::vector< boost::filesystem::path > GetFolders() const;
    std::vector< std::string > GetFileNames() const;
    int GetIndexByPath(const boost::filesystem::path& path);
    boost::filesystem::path GetPathFromFilename(const std::string& fileName) const;
    bool HasFile(const std::string& fileName) const;
    bool HasCollision(const std::string& name) const;
    void SetNarrationSavedCallback(CSharpCallback* callback);
    void SetNarrationStrSavedCallback(CSharpCallback* callback);
    void SetNarrationVRDeleteCallback(CSharpCallback* callback);
    void NarrationDeletedFromVR();
    bool CreateFolder(const boost::filesystem::path& absolutePath);
    bool RemoveFile(const boost::filesystem::path& path);
    bool RenameFile(const boost::filesystem::path& oldPath, const boost::filesystem::path& newPath);
    bool MoveFilePath(const boost::filesystem::path& oldPath, const boost::filesystem::path& newPath, int newIndex);
    bool UpdateIndex(int newIndex, int oldIndex, const boost::filesystem::path& path);
};

%extend NarrationLibrary {
    // The new narration's library path reaches the host through the saved callback.
    void CreateNarrationFile(int buildNumber, std::string& name, KZ::FileHandle recording, int durationSeconds,
                             std::vector< std::string > projectNames, std::vector< std::string > supplementaryFilePaths,
                             KZ::FileHandle preview) {
        $self->CreateNarrationFile(buildNumber, name, recording, durationSeconds, projectNames, supplementaryFilePaths,
                                   preview);
    }
    bool ImportFile(const boost::filesystem::path& source) { return !$self->ImportFile(source).empty(); }
    bool UpdateNarrationFile(NarrationFile record, const std::string& name) {
        return $self->UpdateNarrationFile(record, name);
    }
    Raster GetThumbnailImage(boost::filesystem::path& path) { return NarrationLibrary::GetThumbnailImage(path); }
    bool SetThumbnailImage(boost::filesystem::path& path, Raster raster) {
        return NarrationLibrary::SetThumbnailImage(path, raster);
    }
    // No library object is used: the copy goes through a library of the same folder.
    static bool ExportNarration(const boost::filesystem::path& path, const boost::filesystem::path& destination) {
        return QvBindings::ExportNarration(path, destination);
    }
}
