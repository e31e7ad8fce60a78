// The online services and records a host drives: state processors over recorded world-state
// records, the launch link, the Vaultra upload relay and the two sharing clients with their
// entry records and lists.
%{
#include "bindings/serviceexports.h"
#include "application/services/host/ddehandler.h"
#include "roommanager/roommanager.h"
#include "sharing/presentationsdatasupplier.h"
#include "sharing/sharingrecords.h"
#include "sharing/viewdatasupplier.h"
#include "statesync/istateprocessor.h"
#include "statesync/worldstate.h"
#include "vaultra/vaultrarelay.h"
%}

%feature("novaluewrapper") PresentationEntry;
%feature("novaluewrapper") ViewProject;

// ---- state processors -----------------------------------------------------------------------
// The engine's processors, one per record type, through their interface; the host reaches one
// by its type id from the register.
%nodefaultctor StateSync::IStateProcessor;
%nodefaultctor StateSync::IStateProcessorGlobal;
%nodefaultctor StateSync::IStateProcessorUser;
namespace StateSync {
class IStateProcessor {
public:
    virtual bool IsGlobalState() const = 0;
};
class IStateProcessorGlobal : public IStateProcessor {};
class IStateProcessorUser : public IStateProcessor {};
class StateProcessorRegister {
public:
    StateProcessorRegister();
    ~StateProcessorRegister();
    static std::string GetProcessorHash();
    // The processor of a record type; null for a type nobody registered.
    static const IStateProcessor* Find(unsigned int type);
};
}
// The register owns every processor a host can reach: a delete of one is refused (reported,
// nothing freed); null does nothing.
%extend StateSync::IStateProcessor {
    ~IStateProcessor() { QvBindings::RefuseProcessorDelete($self, "IStateProcessor"); }
    // Reads this type's payload (the file stands just behind the type id) and applies it; false,
    // the state unchanged, when the payload is cut short or impossible.
    bool UpdateState(StateSync::WorldState* state, KZ::FileHandle file) {
        return QvBindings::UpdateWithProcessor(*$self, state, file);
    }
}
%extend StateSync::IStateProcessorGlobal {
    ~IStateProcessorGlobal() { QvBindings::RefuseProcessorDelete($self, "IStateProcessorGlobal"); }
}
%extend StateSync::IStateProcessorUser {
    ~IStateProcessorUser() { QvBindings::RefuseProcessorDelete($self, "IStateProcessorUser"); }
}
%extend StateSync::StateProcessorRegister {
    // Reads one record (its 4-byte type, then the payload) from the file's position and applies
    // it; false for an unknown type or a payload cut short. With ignoreGlobal set, a record of
    // the room's global state is read and dropped.
    static bool ProcessState(StateSync::WorldState* state, KZ::FileHandle file, bool ignoreGlobal) {
        return QvBindings::ProcessStateRecord(state, file, ignoreGlobal);
    }
}

// ---- the launch link ------------------------------------------------------------------------
%extend DDEHandler {
    static bool Init() { return DDEHandler::Init(); }
    static void Free() { DDEHandler::Free(); }
    void SetVaultraLinkCallback(CSharpCallback* callback) { $self->SetVaultraLinkCallback(callback); }
    void SetVaultraCheckEnabled(bool enabled) { $self->SetVaultraCheckEnabled(enabled); }
    void CheckForVaultraLaunch() { $self->CheckForVaultraLaunch(); }
    void CheckForPrivateServerLaunch() { $self->CheckForPrivateServerLaunch(); }
}

// ---- uploads --------------------------------------------------------------------------------
class VaultraRelay {
public:
    VaultraRelay();
    ~VaultraRelay();
    // The address the upload is shown under; "" when it failed (the reason is logged).
    std::string HandleUpload(const std::string& category, const std::string& name, const std::string& thumbnail,
                             bool thumbnailReady, bool zipFolder, const std::string& path, const std::string& extra);
};
%extend VaultraRelay {
    // The room whose progress bar shows the upload; null shows none.
    void SetRoomManager(RoomManager* room) { QvBindings::SetUploadRoom(*$self, room); }
}

// ---- sharing --------------------------------------------------------------------------------
struct PresentationEntry {
    int32_t id;
    std::string title;
    std::string author;
    std::string creationDateString;
    std::string description;
    std::string dataURL;
    std::string thumbnailURL;
    bool published;
    float dataSizeMB;
};

struct ViewProject {
    int32_t id;
    std::string projectName;
    std::string dataURL;
    std::string thumbnailURL;
    std::string thumbnailData;
    std::string citation;
    float dataSizeMB;
    bool published;
};

%template(PresentationEntryList) std::vector< PresentationEntry >;
%template(ViewProjectList) std::vector< ViewProject >;

// Each call waits until the service answered or its time limit passed; false, an empty record
// or an empty text on failure (the reason is logged).
%define QV_SHARING_CLIENT(CLASS)
    CLASS();
    ~CLASS();
    bool CreateEntry(const std::string& hyperlink, const std::string& title, const std::string& author,
                     const std::string& description, const std::string& contact, const std::string& thumbnailUrl);
    bool DeleteEntry(int id);
    bool SetPublished(int id, bool published);
    std::string GetThumbnail(const std::string& url);
    int GetDownloadPercentage() const;
%enddef

class PresentationsDataSupplier {
public:
    QV_SHARING_CLIENT(PresentationsDataSupplier)
    PresentationEntry GetPresentation(int id);
    bool DownloadPresentation(const std::string& url, const boost::filesystem::path& destination);
};

class ViewDataSupplier {
public:
    QV_SHARING_CLIENT(ViewDataSupplier)
    ViewProject GetViewProject(int id);
    bool DownloadProject(const std::string& url, const boost::filesystem::path& destination);
};
