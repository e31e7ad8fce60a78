// Molecules: a downloader the host makes to fetch a structure by id or parse a local file
// (both calls block until the structure is loaded, failed or cancelled; Cancel, the state and
// the percentages may be asked from another thread), and the open project's molecules.
%{
#include <glm/mat4x4.hpp>
#include "meshes/molecules/moleculardownloader.h"
#include "scene/pdbmanager/pdbmanager.h"
#include "projectfileio/dbaccessor.h"
#include "projects/baseproject.h"
%}

class MolecularDownloader {
public:
    MolecularDownloader();
    ~MolecularDownloader();
    bool DownloadPDB(const std::string& id);
    bool LoadPDB(const std::string& path);
    void Cancel();
    int GetState() const;
    int GetDownloadPercentage() const;
    int GetParsingPercentage() const;
};

%nodefaultctor PDBManager;
class PDBManager {
public:
    ~PDBManager();
};

%extend PDBManager {
    PDBManager(Core* core) { return QvBindings::NewPDBManager(core); }
    glm::vec3 GetAtomColor(const Atom& atom) { return glm::vec3($self->GetAtomColor(atom)); }
    bool HasPDBs() { return $self->HasPDBs(); }
    void InjectDB(ProjectIO::DBAccessor db) { $self->InjectDB(db); }
    void SetTransform(const glm::mat4 transform) { $self->SetTransform(transform); }
    // Where the project shows its molecules (the project's placement; none: the identity).
    void Update(GeometryRenderer* renderer, BaseProject* project) {
        $self->Update(renderer, project ? project->GetMoleculePlacement() : MoleculePlacement());
    }
    void UpdateSynchronous(GeometryRenderer* renderer, BaseProject* project) {
        $self->UpdateSynchronous(renderer, project ? project->GetMoleculePlacement() : MoleculePlacement());
    }
}
