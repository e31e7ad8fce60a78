#pragma once
// The molecules stored with a project ("pdb::NAME" records naming cache files), drawn every
// frame as atom spheres and bond cylinders, with one pick sphere per residue atom in the
// scene group "PDB". Hovering or selecting an atom focuses it and its residue; the label pass
// then shows the atom's identity beside it.
//
// Threads: Update runs in the project's background fill, UpdateSynchronous and InjectDB on
// the frame thread, the pick callbacks wherever pointer events are reported. One mutex
// guards the molecule list and each molecule's own mutex its focus state; pick spheres are
// moved only by UpdateSynchronous, which takes over what Update computed. One Update runs at
// a time (the project keeps one fill outstanding); it keeps each molecule's recorded full view.
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "meshes/molecules/molecule.h"

class GeometryRenderer;
class InteractiveSphere;
class LabelTextureFactory;
class ObjectScene;
namespace ProjectIO {
class DBAccessor;
}

// Where the project shows its molecules, taken on the frame thread.
struct MoleculePlacement {
    glm::mat4 meshSet{1.0f};  // the project's mesh-set transform: molecules are drawn in its space
    glm::mat4 model{1.0f};    // the project's model matrix (position, rotation, scale)
    float scale = 1.0f;       // the project transformation's scale
};

class PDBManager {
public:
    static constexpr const char* k_group = "PDB";

    // Either may be null: then no pick spheres or no labels.
    PDBManager(ObjectScene* scene, LabelTextureFactory* labels);
    ~PDBManager();
    PDBManager(const PDBManager&) = delete;
    PDBManager& operator=(const PDBManager&) = delete;

    // The scene and label factory are going away first: the pick spheres leave the scene and
    // neither is reached again. Frame thread.
    void DetachScene();

    bool HasPDBs() const;
    size_t GetMoleculeCount() const;
    void SetTransform(const glm::mat4& transform);
    glm::ivec3 GetAtomColor(const Atom& atom) const;

    // Loads the molecules named by the database's "pdb::" records, replacing those loaded
    // before. A name that is no plain file name, a missing or damaged cache file skips its
    // record with a log line.
    void InjectDB(const ProjectIO::DBAccessor& database);
    // Draws every molecule (focused ones in the focus view) and keeps the "PDB" group in step
    // with "enablePDBInteraction"; returns that variable.
    bool Update(GeometryRenderer* renderer, const MoleculePlacement& placement);
    // Moves the pick spheres to where the last Update placed them, then draws the label of
    // each focused molecule.
    void UpdateSynchronous(GeometryRenderer* renderer, const MoleculePlacement& placement);

    // The pick spheres of molecule `index`, residue atoms in chain, residue, atom order.
    std::vector<std::shared_ptr<InteractiveSphere>> GetPickSpheres(size_t index) const;
    // A copy of molecule `index` with its focus state (an empty molecule past the end).
    Molecule GetMolecule(size_t index) const;

private:
    struct Loaded;

    static std::shared_ptr<Loaded> Load(const std::string& name);
    static void BindCallbacks(const std::shared_ptr<Loaded>& loaded);
    void AddToScene(const std::vector<std::shared_ptr<Loaded>>& molecules) const;

    ObjectScene* m_scene;
    LabelTextureFactory* m_labels;
    float m_sphereScale = 0.3f;
    float m_bondScale = 0.1f;

    mutable std::mutex m_mutex;  // guards the members below
    std::vector<std::shared_ptr<Loaded>> m_molecules;
    glm::mat4 m_transform{1.0f};
    bool m_interactionEnabled = false;
    bool m_chainColoring = false;
};
