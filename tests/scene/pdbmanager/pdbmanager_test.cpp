/*
 * Checks how PDBManager turns database records and cached molecule files into drawn geometry and
 * pickable atoms. A test writes cache files and adds "pdb::" records that name them; InjectDB then
 * loads the molecules and puts pick spheres into the ObjectScene. Update fills a GeometryRenderer
 * and reacts to the interaction switch, while UpdateSynchronous moves the pick spheres. Calls on
 * those spheres stand in for pointer events and change the molecule's flags and focus atom, which
 * decide the view the next Update draws. The last test runs Update on a second thread against the
 * frame thread's calls.
 */
#include "scene/pdbmanager/pdbmanager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "meshes/molecules/atomidentity.h"
#include "meshes/molecules/moleculefile.h"
#include "geometryrenderer/geometryrenderer.h"
#include "interactiveobject/interactiveobject.h"
#include "interactiveobject/objectscene.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "projectfileio/dbaccessor.h"
#include "support/expectassertion.h"
#include "support/testsupport.h"

namespace {

Atom MakeAtom(int serial, const char* name, const char* residue, int sequence, const char chain[2], glm::vec3 at,
              float radius) {
    Atom atom;
    // Stops at the terminator, so a name shorter than four characters such as "CA" leaves the
    // remaining places at Atom's defaults.
    for (int i = 0; i < 4 && name[i]; ++i) atom.name[i] = name[i];
    for (int i = 0; i < 3 && residue[i]; ++i) atom.residueName[i] = residue[i];
    atom.serial = serial;
    atom.residueSequence = sequence;
    atom.x = at.x;
    atom.y = at.y;
    atom.z = at.z;
    atom.chainId[0] = chain[0];
    atom.chainId[1] = chain[1];
    // The colour 10, 20, 30 is one that chain colouring gives for neither test chain, so a vertex
    // shows which colouring was in force.
    atom.element = {'C' | (' ' << 8), 10, 20, 30, radius};
    return atom;
}

// Chain "A ": ALA (N, CA, bonded) and GLY (N); chain "AB": one HOH oxygen. One molecule bond
// joins ALA's CA to GLY's N.
Molecule SmallMolecule() {
    Molecule molecule;
    Chain a;
    a.id[0] = 'A';
    const Atom n1 = MakeAtom(1, " N  ", "ALA", 1, "A ", {0, 0, 0}, 1.0f);
    // The one atom with radius 2, so that sizes that depend on the radius can be told from sizes
    // that do not.
    const Atom ca = MakeAtom(2, " CA ", "ALA", 1, "A ", {1, 0, 0}, 2.0f);
    const Atom n3 = MakeAtom(3, " N  ", "GLY", 2, "A ", {2, 0, 0}, 1.0f);
    Residue ala;
    ala.atoms = {n1, ca};
    ala.bonds = {{n1, ca}};
    Residue gly;
    gly.atoms = {n3};
    a.residues = {ala, gly};
    // The same atoms are listed per residue and per chain, yet the tests expect 4 atoms and 4 pick
    // spheres for the molecule, not a double count.
    a.atoms = {n1, ca, n3};
    Chain ab;
    ab.id[0] = 'A';
    ab.id[1] = 'B';
    const Atom o = MakeAtom(4, " O  ", "HOH", 3, "AB", {0, 5, 0}, 1.0f);
    Residue water;
    water.atoms = {o};
    ab.residues = {water};
    ab.atoms = {o};
    molecule.chains = {a, ab};
    molecule.bonds = {{ca, n3}};
    return molecule;
}

std::string CacheBytes(const Molecule& molecule) {
    KZ::FileHandle file(std::make_shared<KZ::MemoryFileAppenable>(), {});
    // EXPECT rather than ASSERT, because the fatal form returns without a value and compiles only
    // in void functions.
    EXPECT_TRUE(KZ::Write(file, molecule));
    // The explicit size keeps zero bytes in the binary data, where a plain C string conversion
    // would stop at the first.
    return std::string(static_cast<const char*>(file.GetPointerConst()), file.GetSize());
}

void WriteCache(const std::string& name, const std::string& bytes) {
    const std::filesystem::path path = KZ::FileSystem::GetAbsolutePath(name + ".bin", KZ::Location::ProgramData);
    std::filesystem::create_directories(path.parent_path());
    QvTest::WriteFileBytes(path, bytes);
}

class PDBManagerTest : public ::testing::Test {
protected:
    // Both switches are set again for each test because ConfigManager holds them outside the
    // fixture and some tests turn them off. ONE.bin is written here, but no record names it until
    // a test calls AddRecord, so a test starts with a cache file and no molecule to load.
    void SetUp() override {
        ConfigManager::SetBoolVariable("enablePDBInteraction", true);
        ConfigManager::SetBoolVariable("pdbChainColoring", true);
        m_db.SetPath((m_dir / "db").wstring());
        ASSERT_TRUE(m_db.Open({true, true}));
        WriteCache("ONE", CacheBytes(SmallMolecule()));
    }
    void AddRecord(const std::string& name) { ASSERT_TRUE(m_db.WriteExperimentValue("pdb::" + name, glm::mat4(1.0f))); }
    // Another project database holding the one record.
    ProjectIO::DBAccessor DatabaseWith(const std::string& folder, const std::string& name) {
        ProjectIO::DBAccessor db;
        db.SetPath((m_dir / folder).wstring());
        EXPECT_TRUE(db.Open({true, true}));
        EXPECT_TRUE(db.WriteExperimentValue("pdb::" + name, glm::mat4(1.0f)));
        return db;
    }

    // The mesh set scaled by 3, the project by 0.5: a drawing scale of 3, a room scale of 1.5.
    static MoleculePlacement Placement() {
        MoleculePlacement placement;
        placement.meshSet = glm::scale(glm::mat4(1.0f), glm::vec3(3.0f));
        placement.model = glm::translate(glm::mat4(1.0f), glm::vec3(10.0f, 0.0f, 0.0f));
        placement.scale = 0.5f;
        return placement;
    }

    QvTest::ScratchHome m_home;
    QvTest::ScratchDir m_dir;
    // Declared after m_dir and so destroyed before it: the database goes while its folder still
    // exists.
    ProjectIO::DBAccessor m_db;
    // The managers are locals of the test bodies and keep a pointer to this scene; as a fixture
    // member it outlives them.
    ObjectScene m_scene;
};

glm::ivec3 Colour(const GeometryVertex& vertex) { return {vertex.color[0], vertex.color[1], vertex.color[2]}; }

TEST(AtomIdentity, ColoursLabelsAndNames) {
    const Atom a = MakeAtom(7, " CA ", "ALA", 12, "A ", {}, 1.0f);
    EXPECT_EQ(AtomColor(a, true), glm::ivec3(220, 2, 213));
    EXPECT_EQ(AtomColor(MakeAtom(7, "CA", "ALA", 1, "AB", {}, 1.0f), true), glm::ivec3(135, 45, 162));
    EXPECT_EQ(AtomColor(a, false), glm::ivec3(10, 20, 30)) << "the element's colour";
    EXPECT_EQ(FormatAtomInfo(a), "Atom:  CA \nSerial: 7\nResidue: ALA \nSequence: 12\nChain: A ");

    // A single dot inside a name is accepted, but two in a row are refused wherever they stand, as
    // are both kinds of slash, control characters such as a tab, and the empty name.
    const struct {
        const char* name;
        bool safe;
    } names[] = {{"1ABC", true}, {"my.molecule", true}, {"", false}, {"..", false}, {"../ONE", false},
                 {"a/b", false}, {"a\\b", false}, {"x..y", false}, {"tab\there", false}};
    for (const auto& c : names) EXPECT_EQ(IsSafeMoleculeName(c.name), c.safe) << c.name;
}

TEST_F(PDBManagerTest, LoadsEachUsableRecordOnceAndSkipsTheRest) {
    WriteCache("TWO", CacheBytes(Molecule()));
    const std::string full = CacheBytes(SmallMolecule());
    // Half of a valid file: it opens and begins correctly, so the damage shows only while it is
    // being read.
    WriteCache("BROKEN", full.substr(0, full.size() / 2));
    // TWO is added before ONE, so finding ONE at index 0 later proves key order rather than
    // insertion order.
    for (const char* name : {"TWO", "ONE", "MISSING", "BROKEN", "../ONE", ".."}) AddRecord(name);
    // Put takes the whole key with the experiment in front, which allows an empty value here and a
    // record of another experiment below.
    ASSERT_TRUE(m_db.Put("default::pdb::EMPTY", ""));
    ASSERT_TRUE(m_db.Put("other::pdb::ONE", CacheBytes(Molecule()))) << "another experiment's record";

    QvTest::LogRecorder log;
    PDBManager manager(&m_scene, nullptr);
    EXPECT_FALSE(manager.HasPDBs());
    {
        QvTest::ExpectAssertion damaged;  // the cut cache file is reported as it is read
        manager.InjectDB(m_db);
    }
    ASSERT_EQ(manager.GetMoleculeCount(), 2u);
    EXPECT_EQ(manager.GetMolecule(0).name, "ONE") << "records in key order";
    EXPECT_EQ(manager.GetMolecule(1).name, "TWO");
    EXPECT_EQ(manager.GetMolecule(0).AtomCount(), 4u);
    EXPECT_TRUE(log.Contains("Deserializing ONE. File size is"));
    EXPECT_TRUE(log.Contains("MISSING has no cache file")) << log.Text();
    EXPECT_TRUE(log.Contains("BROKEN.bin of the molecule BROKEN is damaged")) << log.Text();
    EXPECT_TRUE(log.Contains("\"../ONE\" names no plain file")) << log.Text();
    EXPECT_EQ(m_scene.GetGroupSize(PDBManager::k_group), 4u) << "one pick sphere per residue atom";

    // Reading the database again replaces the molecules and their pick spheres.
    {
        // Needed a second time because BROKEN is read again on each InjectDB.
        QvTest::ExpectAssertion damaged;
        manager.InjectDB(m_db);
    }
    EXPECT_EQ(manager.GetMoleculeCount(), 2u);
    // Still 4 and not 8: the old spheres leave the scene before or as the new ones enter.
    EXPECT_EQ(m_scene.GetGroupSize(PDBManager::k_group), 4u);

    // The empty molecule draws nothing.
    GeometryRenderer renderer(0);
    PDBManager onlyEmpty(nullptr, nullptr);
    onlyEmpty.InjectDB(DatabaseWith("other", "TWO"));
    // A molecule without atoms still counts as loaded, so HasPDBs is no promise that Update will
    // draw something.
    ASSERT_TRUE(onlyEmpty.HasPDBs());
    onlyEmpty.Update(&renderer, Placement());
    EXPECT_EQ(renderer.GetVertexCount(), 0);

    // No cache file opens: no molecules.
    PDBManager none(nullptr, nullptr);
    none.InjectDB(DatabaseWith("missing", "MISSING"));
    EXPECT_FALSE(none.HasPDBs());
}

TEST_F(PDBManagerTest, FullViewDrawsChainsOfSpheresAndBondCylinders) {
    AddRecord("ONE");
    PDBManager manager(&m_scene, nullptr);
    manager.InjectDB(m_db);
    GeometryRenderer renderer(0);
    EXPECT_TRUE(manager.Update(&renderer, Placement()));

    // Drawing scale 3: bonds 0.3 thick, atoms 3 x radius x 0.3, positions scaled by 3.
    const float s = 3.0f * glm::length(glm::vec3(0.57735f));
    const std::vector<GeometryVertex>& v = renderer.GetVertices();
    // Fatal, since the loop below indexes both arrays by this count: ALA's bond, three atoms of
    // chain A, one of chain AB, then the molecule bond.
    ASSERT_EQ(v.size(), 2u + 3u + 1u + 2u);
    const struct {
        glm::vec3 position;
        float size;
        glm::ivec3 colour;
    } expected[] = {
        {{3, 0, 0}, s * 0.1f, {220, 2, 213}},        {{0, 0, 0}, s * 0.1f, {220, 2, 213}},  // ALA bond, second first
        {{0, 0, 0}, s * 0.3f, {220, 2, 213}},        {{3, 0, 0}, s * 0.6f, {220, 2, 213}},
        {{6, 0, 0}, s * 0.3f, {220, 2, 213}},        {{0, 15, 0}, s * 0.3f, {135, 45, 162}},  // chain AB
        {{6, 0, 0}, s * 0.1f, {220, 2, 213}},        {{3, 0, 0}, s * 0.1f, {220, 2, 213}},  // molecule bond
    };
    for (size_t i = 0; i < v.size(); ++i) {
        EXPECT_NEAR(glm::distance(v[i].position, expected[i].position), 0.0f, 1e-5f) << i;
        EXPECT_NEAR(v[i].size, expected[i].size, 1e-5f) << i;
        EXPECT_EQ(Colour(v[i]), expected[i].colour) << i;
    }
    EXPECT_EQ(renderer.GetSphereIndices(), (std::vector<uint32_t>{2, 3, 4, 5}));
    // Two indices per cylinder, one for each end: vertices 0 and 1 are the bond inside ALA, 6 and
    // 7 the one from CA to GLY.
    EXPECT_EQ(renderer.GetSkeletonCylinderIndices(), (std::vector<uint32_t>{0, 1, 6, 7}));
    EXPECT_EQ(renderer.GetPersistentSphereCount(), 4) << "kept for the frames until the next fill";
    EXPECT_EQ(renderer.GetPersistentCylinderCount(), 4);

    // Element colours once chain colouring is off.
    ConfigManager::SetBoolVariable("pdbChainColoring", false);
    GeometryRenderer elements(0);
    manager.Update(&elements, Placement());
    // Vertex 2 is the first sphere, as the ALA bond takes 0 and 1.
    EXPECT_EQ(Colour(elements.GetVertices()[2]), glm::ivec3(10, 20, 30));

    // The pick spheres follow once the frame thread takes the placements over: the room
    // scale 1.5 sizes them, the project model (a shift by 10) places them.
    const auto spheres = manager.GetPickSpheres(0);
    ASSERT_EQ(spheres.size(), 4u);
    EXPECT_EQ(spheres[1]->m_position, glm::vec3(0.0f)) << "not moved by the background pass";
    manager.UpdateSynchronous(&renderer, Placement());
    // CA at x = 1 becomes 1 x 3 + 10 = 13; the project scale of 0.5 does not enter the position.
    EXPECT_NEAR(glm::distance(spheres[1]->m_position, glm::vec3(13, 0, 0)), 0.0f, 1e-5f);
    // Atom radius 2 x 4 x project scale 0.5 x s x 0.3, about 3.6, twice the 1.8 at which the atom
    // is drawn.
    EXPECT_NEAR(spheres[1]->GetRadius(), 2.0f * 4.0f * 0.5f * s * 0.3f, 1e-5f);
    EXPECT_NEAR(glm::distance(spheres[3]->m_position, glm::vec3(10, 15, 0)), 0.0f, 1e-5f);
}

// What one Update draws: the focus view has one EndSpheres run with grey small atoms.
struct ViewSeen {
    bool focus;
    float firstSphereSize;
};
ViewSeen Draw(PDBManager& manager, const MoleculePlacement& placement) {
    GeometryRenderer renderer(0);
    manager.Update(&renderer, placement);
    const auto& spheres = renderer.GetSphereIndices();
    // The last sphere decides: grey 100, 100, 100 is neither a chain colour nor the element colour
    // of the test atoms, so it marks the focus view. With no spheres drawn the view counts as
    // unfocused and the size as 0.
    const bool grey = !spheres.empty() && Colour(renderer.GetVertices()[spheres.back()]) == glm::ivec3(100, 100, 100);
    return {grey, spheres.empty() ? 0.0f : renderer.GetVertices()[spheres.front()].size};
}

TEST_F(PDBManagerTest, PointerEventsFocusAtomsAndSwitchViews) {
    AddRecord("ONE");
    PDBManager manager(&m_scene, nullptr);
    manager.InjectDB(m_db);
    const auto spheres = manager.GetPickSpheres(0);
    ASSERT_EQ(spheres.size(), 4u);
    enum Event { Hover, Leave, Select, Release };
    // The rows form one sequence, each starting from the state the row before left. Sphere i
    // belongs to the atom with serial i + 1. Leaving or releasing clears a flag but keeps the
    // focus atom, and the flags belong to the molecule: the hover begun on sphere 3 is ended by
    // leaving sphere 2.
    const struct {
        Event event;
        size_t sphere;
        bool hovered, pinned;
        int64_t focusSerial;
    } steps[] = {
        {Hover, 0, true, false, 1},   {Leave, 0, false, false, 1},  {Select, 1, false, true, 2},
        {Hover, 2, false, true, 2},   // hovering while pinned changes nothing
        {Hover, 0, false, true, 2},  {Release, 1, false, false, 2}, {Hover, 3, true, false, 4},
        {Select, 2, true, true, 3},  {Release, 2, true, false, 3},  // release leaves hovered as it was
        {Leave, 2, false, false, 3},
    };
    const float s = 3.0f * glm::length(glm::vec3(0.57735f));
    for (const auto& step : steps) {
        InteractiveObject& sphere = *spheres[step.sphere];
        switch (step.event) {
            case Hover: sphere.OnHoverBegin(true); break;
            case Leave: sphere.OnHoverEnd(true); break;
            // OnRelease is the event that pins the atom, and OnSuperseded the one that lets it go,
            // despite the similar names in the table.
            case Select: sphere.OnRelease(); break;
            case Release: sphere.OnSuperseded(); break;
        }
        const Molecule molecule = manager.GetMolecule(0);
        const std::string at = "after event " + std::to_string(int(step.event)) + " on " + std::to_string(step.sphere);
        EXPECT_EQ(molecule.hovered, step.hovered) << at;
        EXPECT_EQ(molecule.pinned, step.pinned) << at;
        EXPECT_EQ(molecule.focusAtom.serial, step.focusSerial) << at;
        EXPECT_EQ(molecule.infoText, FormatAtomInfo(molecule.focusAtom)) << at;
        const ViewSeen seen = Draw(manager, Placement());
        EXPECT_EQ(seen.focus, step.hovered || step.pinned) << at;
        // The focus residue's first atom is drawn 1.5 times its size.
        if (seen.focus) {
            // The residue's first atom is measured, not the picked one: selecting CA (radius 2)
            // still gives ALA's N, 3 x 1 x 0.3 x 1.5 = 1.35.
            EXPECT_NEAR(seen.firstSphereSize, s * molecule.focusResidue.atoms[0].element.radius * 0.3f * 1.5f, 1e-5f) << at;
        }
    }
}

TEST_F(PDBManagerTest, InteractionSwitchRemovesAndRestoresThePickGroup) {
    AddRecord("ONE");
    PDBManager manager(&m_scene, nullptr);
    manager.InjectDB(m_db);
    ASSERT_EQ(m_scene.GetGroupSize(PDBManager::k_group), 4u);
    manager.GetPickSpheres(0)[0]->OnRelease();  // pinned

    ConfigManager::SetBoolVariable("enablePDBInteraction", false);
    GeometryRenderer renderer(0);
    // The switch is noticed inside Update, which takes the pick group out of the scene and returns
    // false.
    EXPECT_FALSE(manager.Update(&renderer, Placement()));
    EXPECT_EQ(m_scene.GetGroupSize(PDBManager::k_group), 0u);
    EXPECT_FALSE(Draw(manager, Placement()).focus) << "a flag left set shows no focus while interaction is off";
    EXPECT_TRUE(manager.GetMolecule(0).pinned);
    manager.UpdateSynchronous(&renderer, Placement());
    EXPECT_TRUE(renderer.GetBillboards().empty());

    ConfigManager::SetBoolVariable("enablePDBInteraction", true);
    EXPECT_TRUE(manager.Update(&renderer, Placement()));
    EXPECT_EQ(m_scene.GetGroupSize(PDBManager::k_group), 4u);
    EXPECT_FALSE(manager.GetMolecule(0).pinned) << "turning interaction on clears the flags";
    EXPECT_FALSE(Draw(manager, Placement()).focus);

    // A manager made while interaction is off adds no pick spheres until it is turned on.
    ConfigManager::SetBoolVariable("enablePDBInteraction", false);
    ObjectScene quiet;
    PDBManager later(&quiet, nullptr);
    later.InjectDB(m_db);
    EXPECT_EQ(quiet.GetGroupSize(PDBManager::k_group), 0u);
    ConfigManager::SetBoolVariable("enablePDBInteraction", true);
    // A null renderer is accepted here: Update still handles the switch and adds the pick spheres.
    later.Update(nullptr, Placement());
    EXPECT_EQ(quiet.GetGroupSize(PDBManager::k_group), 4u);
}

// The background fill draws while the frame thread re-reads the database, moves the pick
// spheres and delivers pointer events (run under ThreadSanitizer by scripts/tsan-tests.sh).
TEST_F(PDBManagerTest, BackgroundDrawingRacesNoFrameThreadWork) {
    AddRecord("ONE");
    PDBManager manager(&m_scene, nullptr);
    manager.InjectDB(m_db);
    std::atomic<bool> stop{false};
    std::atomic<int> drawn{0};
    std::thread fill([&] {
        // Each thread fills a renderer of its own, so the manager and its scene are what the two
        // threads share.
        GeometryRenderer renderer(0);
        while (!stop.load()) {
            renderer.Clear(false);
            manager.Update(&renderer, Placement());
            drawn.fetch_add(1);
        }
    });
    GeometryRenderer front(0);
    // Runs at least 200 rounds and goes on until 20 fills are done, so a slow start of the other
    // thread cannot end the test without overlap.
    for (int i = 0; i < 200 || drawn.load() < 20; ++i) {
        if (i % 50 == 0) manager.InjectDB(m_db);
        // Fetched anew each round because InjectDB replaces the spheres.
        const auto spheres = manager.GetPickSpheres(0);
        ASSERT_EQ(spheres.size(), 4u);
        // Hover and pin act on neighbouring spheres and overlap, with the index wrapping: round 3
        // hovers sphere 3 and pins sphere 0. Both are undone within the round.
        spheres[size_t(i) % 4]->OnHoverBegin(true);
        spheres[size_t(i + 1) % 4]->OnRelease();
        spheres[size_t(i) % 4]->OnHoverEnd(true);
        spheres[size_t(i + 1) % 4]->OnSuperseded();
        manager.UpdateSynchronous(&front, Placement());
        // Searches the scene at CA's placed position, adding a reader of the pick spheres to the
        // mix.
        m_scene.GetClosestObject(glm::vec3(13, 0, 0), 0.0f);
    }
    // Must come before join, since the fill loop ends only on this flag.
    stop.store(true);
    fill.join();
    EXPECT_EQ(manager.GetMoleculeCount(), 1u);
    EXPECT_EQ(m_scene.GetGroupSize(PDBManager::k_group), 4u);
}

}  // namespace
