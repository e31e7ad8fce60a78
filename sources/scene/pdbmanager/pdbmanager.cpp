/*
 * Loads molecules from cache files, draws them as spheres and cylinders, and turns pointer events
 * on pick spheres into a focused atom and residue. InjectDB builds a Loaded per usable record,
 * whose callbacks write the focus fields. Update copies those fields out, submits either a focus
 * view or the recorded full view, and leaves pick placements behind; UpdateSynchronous then moves
 * the spheres and draws the labels. Both passes work on a copy of the shared pointers, so a
 * molecule replaced meanwhile lives until the pass ends. Spheres, callbacks and placements are
 * matched by index alone and must walk the atoms in one order.
 */
#include "scene/pdbmanager/pdbmanager.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include <glm/geometric.hpp>

#include "configsettings/configmanager.h"
#include "meshes/molecules/atomidentity.h"
#include "meshes/molecules/moleculefile.h"
#include "geometryrenderer/geometryrenderer.h"
#include "interactiveobject/interactiveobject.h"
#include "interactiveobject/objectscene.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "rendering/kztextengine/kztextengine.h"
#include "rendering/kztextengine/labeltexturefactory.h"
#include "projectfileio/dbaccessor.h"

namespace {

constexpr const char* k_interactionVariable = "enablePDBInteraction";
constexpr const char* k_chainColoringVariable = "pdbChainColoring";
constexpr const char* k_recordPrefix = "pdb::";

struct PickPlacement {
    float radius = 0.0f;
    glm::mat4 rotation{1.0f};
    glm::vec3 position{0.0f};
};

// The focus state a drawing pass works from, copied out under the molecule's lock.
struct FocusView {
    // The residue, atom and text below are filled only when one of these two flags is set;
    // otherwise they stay default-constructed.
    bool hovered = false;
    bool pinned = false;
    Residue residue;
    Atom atom;
    std::string infoText;
};

// The vertices and End calls of one view, kept while its placement stays the same and
// handed to the renderer every frame.
struct RecordedView {
    struct Vertex {
        glm::vec3 position;
        float size;
        glm::ivec3 colour;
    };
    struct Run {
        uint32_t end;  // the run's vertices end here and begin where the previous run ended
        bool spheres;  // EndSpheres, else EndSkeletonCylinders
    };
    std::vector<Vertex> vertices;
    std::vector<Run> runs;

    void Clear() {
        vertices.clear();
        runs.clear();
    }
    // Closes a run at the current vertex count. Vertices pushed since the previous End belong to
    // this run, so spheres and cylinders must not be mixed between two calls.
    void End(bool spheres) { runs.push_back({uint32_t(vertices.size()), spheres}); }
    // Replays the runs with one cursor that carries on from run to run. With runs ending at 2, 4
    // and 9, vertices 0-1 and 2-3 become two cylinders if those runs are bonds, and 4-8 one batch
    // of spheres.
    void Submit(GeometryRenderer& renderer) const {
        size_t next = 0;
        for (const Run& run : runs) {
            for (; next < run.end; ++next) renderer.AddVertexRGB(vertices[next].position, vertices[next].size, vertices[next].colour);
            if (run.spheres)
                renderer.EndSpheres();
            else
                renderer.EndSkeletonCylinders();
        }
        renderer.SavePersistentCounts();
    }
};

// The fourth component 1 lets the matrix's translation act on the atom's position.
glm::vec3 Transformed(const glm::mat4& matrix, const Atom& atom) {
    return glm::vec3(matrix * glm::vec4(atom.x, atom.y, atom.z, 1.0f));
}

}  // namespace

struct PDBManager::Loaded {
    std::string name;
    // Chains, residues and bonds never change after loading; the focus fields do, under
    // focusMutex.
    Molecule molecule;
    // One sphere per residue atom, in chain, residue, atom order. The index into this list is the
    // only link between a sphere, its callbacks and its entry in picks.
    std::vector<std::shared_ptr<InteractiveSphere>> spheres;
    mutable std::mutex focusMutex;

    // The full view and what it was made for; only Update (one at a time) touches them.
    RecordedView fullView;
    bool hasFullView = false;
    glm::mat4 fullFor{0.0f};
    float fullScale = 0.0f;
    bool fullByChain = false;

    // Pick placements handed from Update to UpdateSynchronous, and what they were made for.
    std::mutex pickMutex;
    std::vector<PickPlacement> picks;
    // Set when Update stores new placements and cleared once the spheres have been moved. hasPicks
    // stays set after that, so Update can still tell that picksFor and picksScale describe real
    // placements.
    bool picksPending = false;
    bool hasPicks = false;
    glm::mat4 picksFor{0.0f};
    float picksScale = 0.0f;

    // Copies the focus in one locked step, so that atom, residue and text come from the same
    // event. An unfocused molecule costs only the two flags, since the residue copy is skipped.
    FocusView TakeFocus() const {
        std::lock_guard<std::mutex> lock(focusMutex);
        FocusView view;
        view.hovered = molecule.hovered;
        view.pinned = molecule.pinned;
        if (view.hovered || view.pinned) {
            view.residue = molecule.focusResidue;
            view.atom = molecule.focusAtom;
            view.infoText = molecule.infoText;
        }
        return view;
    }
    void ClearFlags() {
        std::lock_guard<std::mutex> lock(focusMutex);
        molecule.pinned = false;
        molecule.hovered = false;
    }
};

// Reading both settings here lets an InjectDB that comes before the first Update register its
// spheres; that Update then sees no change of the setting and does not add them a second time.
PDBManager::PDBManager(ObjectScene* scene, LabelTextureFactory* labels)
    : m_scene(scene),
      m_labels(labels),
      m_interactionEnabled(ConfigManager::GetBoolVariable(k_interactionVariable)),
      m_chainColoring(ConfigManager::GetBoolVariable(k_chainColoringVariable)) {}

PDBManager::~PDBManager() {
    if (m_scene) m_scene->ClearGroup(k_group);
}

// The null members are what later calls test: AddToScene, Update and the destructor leave the
// scene alone, and UpdateSynchronous returns before its labels.
void PDBManager::DetachScene() {
    if (m_scene) m_scene->ClearGroup(k_group);
    m_scene = nullptr;
    m_labels = nullptr;
}

bool PDBManager::HasPDBs() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_molecules.empty();
}

size_t PDBManager::GetMoleculeCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_molecules.size();
}

void PDBManager::SetTransform(const glm::mat4& transform) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_transform = transform;
}

// Uses the colouring mode stored by the constructor or the latest Update, not the setting's
// present value.
glm::ivec3 PDBManager::GetAtomColor(const Atom& atom) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return AtomColor(atom, m_chainColoring);
}

// Returns null for every failure after logging it, so that the caller can drop one record and go
// on with the next.
std::shared_ptr<PDBManager::Loaded> PDBManager::Load(const std::string& name) {
    // The name becomes part of a file path below, so it is checked before any file access.
    if (!IsSafeMoleculeName(name)) {
        Print(LogWarning, "The molecule record \"%s\" names no plain file; it is skipped", name.c_str());
        return nullptr;
    }
    const std::string fileName = name + ".bin";
    if (!KZ::FileSystem::IsFile(fileName, KZ::Location::ProgramData)) {
        Print(LogWarning, "The molecule %s has no cache file %s; it is skipped", name.c_str(), fileName.c_str());
        return nullptr;
    }
    const KZ::FileHandle disk = KZ::FileSystem::OpenFile(fileName, KZ::IFile::FILE_READ, KZ::Location::ProgramData);
    if (!disk.Valid()) {
        Print(LogWarning, "The cache file %s of the molecule %s does not open; it is skipped", fileName.c_str(),
              name.c_str());
        return nullptr;
    }
    Print(LogInfo, "Deserializing %s. File size is %d", name.c_str(), int(disk.GetSize()));
    // One read of the whole file; the records are then taken from memory.
    const std::string bytes = disk.ReadAll();
    // This file reads straight from the memory of `bytes`, which therefore has to be declared
    // first and stay unchanged until the reading is done.
    const KZ::FileHandle file(new KZ::MemoryFileNoCopy(bytes.data(), bytes.size()), fileName);
    auto loaded = std::make_shared<Loaded>();
    loaded->name = name;
    // A short read shows up as a size that differs from the file's and is refused before any
    // parsing.
    if (bytes.size() != disk.GetSize() || !KZ::Read(file, loaded->molecule)) {
        Print(LogWarning, "The cache file %s of the molecule %s is damaged; it is skipped", fileName.c_str(),
              name.c_str());
        return nullptr;
    }
    loaded->molecule.pinned = false;
    // This order fixes the sphere indices; BindCallbacks and the pick loop in Update repeat the
    // same nesting.
    for (const Chain& chain : loaded->molecule.chains)
        for (const Residue& residue : chain.residues)
            for (size_t a = 0; a < residue.atoms.size(); ++a) loaded->spheres.push_back(std::make_shared<InteractiveSphere>());
    BindCallbacks(loaded);
    return loaded;
}

void PDBManager::BindCallbacks(const std::shared_ptr<Loaded>& loaded) {
    // The callbacks hold the molecule weakly: a sphere kept elsewhere outlives it harmlessly.
    const std::weak_ptr<Loaded> weak = loaded;
    // Runs on across all chains and residues. If the first residue has 3 atoms, the first atom of
    // the second one gets sphere 3.
    size_t next = 0;
    const std::vector<Chain>& chains = loaded->molecule.chains;
    for (size_t c = 0; c < chains.size(); ++c) {
        for (size_t r = 0; r < chains[c].residues.size(); ++r) {
            for (size_t a = 0; a < chains[c].residues[r].atoms.size(); ++a) {
                InteractiveSphere& sphere = *loaded->spheres[next++];
                // Focuses the atom and its residue; `pin` selects, else only while not pinned.
                auto focus = [weak, c, r, a](bool pin) {
                    const std::shared_ptr<Loaded> owner = weak.lock();
                    if (!owner) return;
                    std::lock_guard<std::mutex> lock(owner->focusMutex);
                    Molecule& molecule = owner->molecule;
                    // While an atom is pinned, hovering over others changes nothing, so the pinned
                    // atom keeps its view and label. A pin passes this test and replaces whatever
                    // had the focus.
                    if (!pin && molecule.pinned) return;
                    const Residue& residue = molecule.chains[c].residues[r];
                    // Hover and pin share this one set of focus fields. They hold copies, so a
                    // reader needs only the focus lock and no indices.
                    molecule.focusResidue = residue;
                    molecule.focusAtom = residue.atoms[a];
                    (pin ? molecule.pinned : molecule.hovered) = true;
                    molecule.infoText = FormatAtomInfo(residue.atoms[a]);
                };
                // Drops just the named flag. The focus fields keep their old contents, which
                // TakeFocus does not hand out once both flags are down.
                auto clear = [weak](bool Molecule::*flag) {
                    if (const std::shared_ptr<Loaded> owner = weak.lock()) {
                        std::lock_guard<std::mutex> lock(owner->focusMutex);
                        owner->molecule.*flag = false;
                    }
                };
                // The second to fifth event setters: hover, leave, select, release.
                sphere.SetOnHoverBegin([focus](bool) { focus(false); });
                sphere.SetOnHoverEnd([clear](bool) { clear(&Molecule::hovered); });
                sphere.SetOnRelease([focus] { focus(true); });
                sphere.SetOnSuperseded([clear] { clear(&Molecule::pinned); });
            }
        }
    }
}

void PDBManager::AddToScene(const std::vector<std::shared_ptr<Loaded>>& molecules) const {
    if (!m_scene) return;
    std::vector<ObjectScene::ObjectPtr> objects;
    for (const std::shared_ptr<Loaded>& loaded : molecules)
        objects.insert(objects.end(), loaded->spheres.begin(), loaded->spheres.end());
    if (!objects.empty()) m_scene->AddAll(std::move(objects), k_group);
}

// Reads all cache files into a local list before taking m_mutex, so that drawing passes are not
// held up by file access. Records that fail to load are left out, and the new list replaces the
// old one even when it is empty.
void PDBManager::InjectDB(const ProjectIO::DBAccessor& database) {
    char prefix[ProjectIO::DBAccessor::k_keyBufferSize];
    const int length = std::snprintf(prefix, sizeof(prefix), "%s::%s", database.GetCurrentExperiment().c_str(), k_recordPrefix);
    // snprintf returns the length the full text would need, so a value equal to the buffer size
    // already means a cut prefix. Searching with that could match other records; returning here
    // keeps the molecules loaded earlier.
    if (length < 0 || size_t(length) >= sizeof(prefix)) {
        Print(LogWarning, "The experiment name is too long for molecule records; no molecules are loaded");
        return;
    }
    std::vector<std::shared_ptr<Loaded>> molecules;
    for (const auto& [key, placement] : database.GetMatrices(prefix)) {
        (void)placement;  // stored with the record, not applied
        // The molecule's name is what follows the last colon: "exp::pdb::1abc" gives "1abc". A key
        // without a colon is taken whole.
        const size_t colon = key.rfind(':');
        if (auto loaded = Load(colon == std::string::npos ? key : key.substr(colon + 1)))
            molecules.push_back(std::move(loaded));
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // A second injection (the database re-read) replaces what the first loaded.
    if (m_scene && !m_molecules.empty()) m_scene->ClearGroup(k_group);
    m_molecules = std::move(molecules);
    if (m_interactionEnabled) AddToScene(m_molecules);
}

namespace {

// Records one view with the sizes and colours of its pass.
struct MoleculeDraw {
    // Held by reference, as is the matrix, so a MoleculeDraw must not outlive the view and
    // placement it was made with.
    RecordedView& view;
    const glm::mat4& M;
    float s;
    float sphereScale;
    float bondSize;
    bool byChain;
    // Atoms of one chain follow each other: its colour is mixed once per run of them.
    char chain[2] = {0, 0};
    glm::ivec3 chainColour{0};

    // The remembered colour serves as long as both characters of the chain id match. Atoms of
    // alternating chains still get the right colour, only with a new AtomColor call at each
    // change.
    glm::ivec3 Colour(const ::Atom& atom) {
        if (!byChain) return AtomColor(atom, false);
        if (atom.chainId[0] != chain[0] || atom.chainId[1] != chain[1]) {
            chain[0] = atom.chainId[0];
            chain[1] = atom.chainId[1];
            chainColour = AtomColor(atom, true);
        }
        return chainColour;
    }
    // Each bond is a run of its own with two vertices, one per end and each in its atom's colour.
    // As End takes in every open vertex, a pass has to record its bonds before its atoms or after
    // closing the sphere run.
    void Bond(const ::Bond& bond) {
        view.vertices.push_back({Transformed(M, bond.second), bondSize, Colour(bond.second)});
        view.vertices.push_back({Transformed(M, bond.first), bondSize, Colour(bond.first)});
        view.End(false);
    }
    // The size is the scaled element radius times the pass's factor. With s = 1, a radius of 2 and
    // a sphere scale of 0.3, that is 0.6 in the full view, 0.9 for a focused residue (1.5) and
    // 0.15 for the grey atoms (0.25).
    void Atom(const ::Atom& atom, float factor, const glm::ivec3& colour) {
        view.vertices.push_back({Transformed(M, atom), s * atom.element.radius * sphereScale * factor, colour});
    }
    void Atom(const ::Atom& atom) { Atom(atom, 1.0f, Colour(atom)); }
};

}  // namespace

bool PDBManager::Update(GeometryRenderer* renderer, const MoleculePlacement& placement) {
    const bool enabled = ConfigManager::GetBoolVariable(k_interactionVariable);
    const bool byChain = ConfigManager::GetBoolVariable(k_chainColoringVariable);
    std::vector<std::shared_ptr<Loaded>> molecules;
    bool wasEnabled;
    glm::mat4 transform;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_chainColoring = byChain;
        wasEnabled = m_interactionEnabled;
        m_interactionEnabled = enabled;
        molecules = m_molecules;
        transform = m_transform;
        // The group is touched only when the setting flips. Adding on every enabled pass would
        // register the same spheres again and again.
        if (!enabled && wasEnabled && m_scene) m_scene->ClearGroup(k_group);
        if (enabled && !wasEnabled) {
            // Flags left from before the setting was turned off would bring an old focus back.
            // This takes focusMutex inside m_mutex, so code holding a focusMutex must not go on to
            // lock m_mutex.
            for (const std::shared_ptr<Loaded>& loaded : molecules) loaded->ClearFlags();
            AddToScene(molecules);
        }
    }
    // Without a renderer the setting has still been followed and the pick group updated; only
    // drawing and pick placements are left out.
    if (!renderer) return enabled;

    const glm::mat4& M = placement.meshSet;
    // A direction of length 1 (three times 0.57735 squared is 1) whose fourth component 0 keeps
    // translations out. Its length after the matrices is the scale: a uniform 2 in M and 3 in the
    // transform give 6.
    const glm::vec4 v = M * transform * glm::vec4(0.57735f, 0.57735f, 0.57735f, 0.0f);
    // The drawing scale in project units; the renderer grows sizes with the model matrix
    // itself, while the pick spheres live in the room and take the project's scale too.
    const float drawScale = glm::length(glm::vec3(v));
    const float s = drawScale * placement.scale;
    const glm::mat4 P = placement.model * M;
    RecordedView focusView;

    for (const std::shared_ptr<Loaded>& loaded : molecules) {
        const Molecule& molecule = loaded->molecule;
        if (enabled) {
            // Chains and bonds may be read without a lock, but the focus fields can change at any
            // moment, so the rest of the branch uses this copy alone.
            const FocusView focus = loaded->TakeFocus();
            if (focus.hovered || focus.pinned) {
                // One buffer serves every focused molecule in turn; clearing it keeps the previous
                // one's vertices out.
                focusView.Clear();
                MoleculeDraw draw{focusView, M, drawScale, m_sphereScale, drawScale * m_bondScale, byChain};
                for (const ::Bond& bond : focus.residue.bonds) draw.Bond(bond);
                for (const ::Atom& atom : focus.residue.atoms) draw.Atom(atom, 1.5f, draw.Colour(atom));
                for (const Chain& chain : molecule.chains)
                    for (const ::Atom& atom : chain.atoms) draw.Atom(atom, 0.25f, glm::ivec3(100, 100, 100));
                focusView.End(true);
                focusView.Submit(*renderer);
                // Passes over the full view and the pick placements. Their recorded keys stay as
                // they are, so the first pass without focus compares them with the current
                // placement and renews them if needed.
                continue;
            }
        }
        // The full view is recorded again only when its placement or colouring has changed.
        if (!loaded->hasFullView || loaded->fullFor != M || loaded->fullScale != drawScale ||
            loaded->fullByChain != byChain) {
            RecordedView& view = loaded->fullView;
            view.Clear();
            MoleculeDraw draw{view, M, drawScale, m_sphereScale, drawScale * m_bondScale, byChain};
            for (const Chain& chain : molecule.chains) {
                for (const Residue& residue : chain.residues)
                    for (const ::Bond& bond : residue.bonds) draw.Bond(bond);
                for (const ::Atom& atom : chain.atoms) draw.Atom(atom);
                view.End(true);
            }
            // Bonds held by the molecule itself rather than by a residue come last, after the
            // final chain's spheres have been closed.
            for (const ::Bond& bond : molecule.bonds) draw.Bond(bond);
            loaded->hasFullView = true;
            loaded->fullFor = M;
            loaded->fullScale = drawScale;
            loaded->fullByChain = byChain;
        }
        loaded->fullView.Submit(*renderer);

        // Pick placements are made again only when the placement has changed.
        {
            // The lock is dropped again before the placements are computed, so the frame thread
            // does not wait for that work. Nothing is lost in between, as UpdateSynchronous clears
            // only picksPending and leaves the key alone.
            std::lock_guard<std::mutex> lock(loaded->pickMutex);
            if (loaded->hasPicks && loaded->picksScale == s && loaded->picksFor == P) continue;
        }
        std::vector<PickPlacement> picks;
        picks.reserve(loaded->spheres.size());
        glm::mat4 rotation = P;
        // Column 3 of a glm matrix is its translation; it is reset because each sphere receives
        // its position separately.
        rotation[3] = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
        // Follows the sphere order. The pick radius is four times the full view's sphere size,
        // with the project's scale on top: radius 2, s = 1 and sphere scale 0.3 give 2.4 against a
        // drawn 0.6.
        for (const Chain& chain : molecule.chains)
            for (const Residue& residue : chain.residues)
                for (const ::Atom& atom : residue.atoms)
                    picks.push_back({atom.element.radius * 4.0f * s * m_sphereScale, rotation,
                                     glm::vec3(P * glm::vec4(atom.x, atom.y, atom.z, 1.0f))});
        std::lock_guard<std::mutex> lock(loaded->pickMutex);
        // Replaces a set the frame thread has not taken yet, so it only ever applies the newest
        // placements.
        loaded->picks = std::move(picks);
        loaded->picksPending = true;
        loaded->hasPicks = true;
        loaded->picksFor = P;
        loaded->picksScale = s;
    }
    return enabled;
}

void PDBManager::UpdateSynchronous(GeometryRenderer* renderer, const MoleculePlacement& placement) {
    std::vector<std::shared_ptr<Loaded>> molecules;
    bool enabled;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        molecules = m_molecules;
        enabled = m_interactionEnabled;
    }
    // Done before the test for interaction, so that placements computed while it is off still
    // reach the spheres and they are in place when they return to the scene.
    for (const std::shared_ptr<Loaded>& loaded : molecules) {
        std::lock_guard<std::mutex> lock(loaded->pickMutex);
        if (!loaded->picksPending) continue;
        for (size_t i = 0; i < loaded->picks.size() && i < loaded->spheres.size(); ++i) {
            const PickPlacement& pick = loaded->picks[i];
            loaded->spheres[i]->SetRadius(pick.radius);
            loaded->spheres[i]->SetTransform(pick.position, pick.rotation);
        }
        loaded->picksPending = false;
    }
    if (!enabled || !renderer || !m_labels) return;
    for (const std::shared_ptr<Loaded>& loaded : molecules) {
        const FocusView focus = loaded->TakeFocus();
        // A focus without text has nothing to measure or draw.
        if ((!focus.hovered && !focus.pinned) || focus.infoText.empty()) continue;
        KZ::TextEngine& text = KZ::TextEngine::GetInstance();
        const int32_t font = text.GetFontIndex("ScaleBar");
        const std::array<int32_t, 2> measured = text.MeasureText(focus.infoText, {255, 255, 255, 255}, font);
        const glm::ivec2 extent(measured[0], measured[1]);
        const KZ::TexturePtr texture =
            m_labels->GetLabelTexture(focus.infoText, glm::vec4(255.0f, 255.0f, 255.0f, 255.0f),
                                      glm::vec4(0.0f, 0.0f, 0.0f, 1.0f), font, extent, true);
        // The label starts at the atom's place in mesh-set space, the same space the drawn
        // vertices use, and is then raised by its text height: 40 pixels lift it by 2 units.
        glm::vec3 position = Transformed(placement.meshSet, focus.atom);
        position.z += 0.05f * float(extent.y);
        // 0.0005 room units a pixel; billboard sizes are the longer side in model units.
        const float roomToModel = placement.scale > 0.0f && std::isfinite(placement.scale) ? 1.0f / placement.scale : 1.0f;
        renderer->AddVertex(position, 0.0005f * float(std::max(extent.x, extent.y)) * roomToModel,
                            glm::ivec4(200, 200, 0, 255));
        renderer->SetBillboardTexture(texture, extent, extent / 2);
        renderer->EndBillboards();
    }
}

// The returned list shares ownership of the spheres, so they outlive a reload; their callbacks
// then find no molecule and do nothing.
std::vector<std::shared_ptr<InteractiveSphere>> PDBManager::GetPickSpheres(size_t index) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return index < m_molecules.size() ? m_molecules[index]->spheres : std::vector<std::shared_ptr<InteractiveSphere>>();
}

Molecule PDBManager::GetMolecule(size_t index) const {
    std::shared_ptr<Loaded> loaded;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (index >= m_molecules.size()) return Molecule();
        loaded = m_molecules[index];
    }
    // The list's mutex is already released here, so copying a large molecule holds up only the
    // users of its own focus state.
    std::lock_guard<std::mutex> lock(loaded->focusMutex);
    Molecule copy = loaded->molecule;
    // The copy carries the name from the project's record in place of whatever the cache file
    // held.
    copy.name = loaded->name;
    return copy;
}
