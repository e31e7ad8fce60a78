// The data libraries as the host's library screens reach them: the volume library with its
// entries, folders and hashes; the supplemental library (pictures, session files, slide shows)
// and the manager that shows its active folder as slides; the Python and teleprompter script
// libraries. Every library the host uses is the Core's own unless it made one itself.
%{
#include "bindings/libraryexports.h"
#include "datalibraries/pythonscriptlibrary.h"
#include "capture/supplementallibrary/supplementallibrary.h"
#include "datalibraries/teleprompterscriptlibrary.h"
#include "datalibraries/volumelibrary.h"
#include "capture/supplementalfilemanager/supplementalfilemanager.h"
%}

class VolumeLibrary {
public:
    struct LibraryEntry {
        LibraryEntry();
        ~LibraryEntry();
        enum Type { DENSE = 0, SPARSE = 1 };
        VolumeLibrary::LibraryEntry::Type type;
        std::string path;
        std::string displayPath;
        std::string notes;
        std::string name;
        std::string voxelSize;
        std::string thumbnail;
        std::string creationDate;
        std::string dataType;
        int grade;
        bool mandatory;
        bool local;
    };
    VolumeLibrary();
    ~VolumeLibrary();
    bool ReloadLibrary();
    // False when the index could not be replaced; the old one then stays as it was.
    bool SaveLibrary();
    std::string GetFilePath();
    VolumeLibrary::LibraryEntry GetEntry(const std::string& name) const;
    VolumeLibrary::LibraryEntry GetEntryFromPath(const std::string& path) const;
    VolumeLibrary::LibraryEntry GetProjectByHash(const std::string& hash) const;
    std::string GetHashByProject(const std::string& name) const;
    std::vector< VolumeLibrary::LibraryEntry > GetLibraryEntries() const;
    bool HasEntry(const std::string& name) const;
    bool HasProjectFile(const std::string& path) const;
    bool PutEntry(const VolumeLibrary::LibraryEntry& entry, const std::string& hash = "", bool save = true);
    bool DeleteEntry(const std::string& name);
    std::string RenameEntry(const std::string& newName, const std::string& projectPath);
    VolumeLibrary::LibraryEntry CreateEntryFromPath(std::string path, std::string name, std::string folder = "",
                                                    bool synced = false);
    void AddFolder(const std::string& folder, bool synced = false, bool save = true);
    void DeleteFolder(const std::string& folder, bool deleteEntries = true, bool synced = false, bool save = true);
    void UpdateFolder(const std::string& oldFolder, const std::string& newFolder, bool synced = false);
    std::vector< std::string > GetFolders(bool synced = false) const;
    void SetRemoteProjectOpenedCallback(CSharpCallback* callback);
    void TriggerRemoteProjectOpenedCallback(const std::string& name);
};

%extend VolumeLibrary::LibraryEntry {
    // "dense", "sparse", or an empty text for any other value.
    static std::string GetTypeString(int type) { return QvBindings::LibraryEntryTypeString(type); }
}

%template(VolumeLibraryList) std::vector< VolumeLibrary::LibraryEntry >;

class SupplementalLibrary {
public:
    struct SupplementalFileEntry {
        SupplementalFileEntry();
        ~SupplementalFileEntry();
        boost::filesystem::path path;
        int index;
    };
    SupplementalLibrary();
    ~SupplementalLibrary();
    bool ReloadLibrary();
    std::vector< boost::filesystem::path > GetFolders() const;
    int GetIndexByPath(const boost::filesystem::path& path);
    std::vector< boost::filesystem::path > GetActiveFilesList() const;
    boost::filesystem::path GetActivePath() const;
    void SetActiveFilesList(const boost::filesystem::path& directory);
    bool GetIsActiveDirectoryDirty() const;
    void SetIsActiveDirectoryDirty(bool dirty);
    std::string GetPath(const std::string& fileName);
    bool HasFile(const std::string& fileName);
    bool AddFolder(const boost::filesystem::path& folder);
    bool AddPath(const boost::filesystem::path& libraryPath);
    bool RemoveFile(const boost::filesystem::path& libraryPath);
    bool RenameFile(const boost::filesystem::path& from, const boost::filesystem::path& to);
    bool MoveFilePath(const boost::filesystem::path& from, const boost::filesystem::path& to, int index);
    bool UpdateIndex(int newIndex, int oldIndex, const boost::filesystem::path& libraryPath);
    bool ExportSlideShow(const boost::filesystem::path& source, const boost::filesystem::path& destination);
    std::vector< boost::filesystem::path > ImportSlideShow(const boost::filesystem::path& archive);
};

%template(SupplementalFileMap) std::map< int, std::vector< boost::filesystem::path > >;

%extend SupplementalLibrary {
    // The library path of the copy, or empty when nothing was added.
    boost::filesystem::path AddFile(const boost::filesystem::path& source) { return $self->AddFile(source); }
    static int GetFileFormat(const boost::filesystem::path& path) {
        return static_cast<int>(SupplementalLibrary::GetFileFormat(path));
    }
    std::map< int, std::vector< boost::filesystem::path > > GetFiles() { return QvBindings::FilesByFormat(*$self); }
    std::map< int, boost::filesystem::path > GetIndexMap() { return QvBindings::PathsByIndex(*$self); }
}

%nodefaultctor SupplementalFileManager;
class SupplementalFileManager {
public:
    ~SupplementalFileManager();
    void SetDisplayImage(const boost::filesystem::path& path);
    void SetSlideIndex(int index);
    int GetSlideIndex() const;
    std::string GetDisplayImageName() const;
    void LaunchQVC(const boost::filesystem::path& path);
    void Update(float seconds);
};
%extend SupplementalFileManager {
    // Shows the Core's active supplemental folder; with no Core a manager that shows nothing.
    SupplementalFileManager(Core* core) { return QvBindings::NewSupplementalFileManager(core); }
}

// The script libraries keep one ordered list each; both answer the same list members.
%define QV_SCRIPT_LIBRARY_MEMBERS
    bool ReloadLibrary();
    std::vector< boost::filesystem::path > GetScriptNames() const;
    bool HasScript(const std::string& name) const;
    void DecreasePosition(const std::string& name);
    void IncreasePosition(const std::string& name);
    void RemoveScript(const std::string& name);
    bool GetIsDirty() const;
    void SetIsDirty(bool dirty);
%enddef

class PythonScriptLibrary {
public:
    PythonScriptLibrary();
    ~PythonScriptLibrary();
    QV_SCRIPT_LIBRARY_MEMBERS
    bool AddScript(const std::string& name, const std::string& path);
};

class TeleprompterScriptLibrary {
public:
    TeleprompterScriptLibrary();
    ~TeleprompterScriptLibrary();
    QV_SCRIPT_LIBRARY_MEMBERS
    std::string GetScript(const std::string& name) const;
    bool RenameScript(const std::string& oldName, const std::string& newName);
};

%extend TeleprompterScriptLibrary {
    // A null text is refused ("null string") and nothing is created or changed; an empty
    // text makes an empty script.
    bool CreateScript(const std::string& name, const char* text) { return QvBindings::CreateScript(*$self, name, text); }
    bool ReplaceScriptText(const std::string& name, const char* text) {
        return QvBindings::ReplaceScriptText(*$self, name, text);
    }
}
