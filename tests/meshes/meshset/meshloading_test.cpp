// A project's stored meshes reach its mesh set through the mesh manager: names and boxes
// first, then the meshes one task each; damaged or missing records end their names with a
// warning; new meshes are saved in the background; colours, opacities and hands.
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "configsettings/configmanager.h"
#include "meshes/meshset/meshmanager.h"
#include "meshes/meshset/meshrecords.h"
#include "meshes/meshset/meshsession.h"
#include "meshes/meshset/meshset.h"
#include "meshes/meshset/surfacemesh.h"
#include "meshtestsupport.h"
#include "projectfileio/dbtestsupport.h"
#include "support/testsupport.h"

namespace {

using QvTest::Tetrahedron;

using Meta = std::array<int32_t, 2>;



// The session of a project: its manager, and shared values a test sets.
struct FakeSession : EmptyMeshSession {
    MeshManager* manager = nullptr;
    std::shared_ptr<MeshSet> set;
    // With this raised, the manager's Update reads the two opacities below from the session. Tests
    // that leave it false keep the opacities they loaded or set themselves.
    bool shared = false;
    std::map<std::string, float> tagOpacities;
    float globalOpacity = 1.0f;
    // Counts calls of GetMeshSet, which is how a test sees that the manager reached for the set to
    // refresh it.
    int refreshes = 0;
    MeshManager* GetMeshManager() override { return manager; }
    std::shared_ptr<MeshSet> GetMeshSet() override {
        ++refreshes;
        return set;
    }
    bool HasOpenedProject() override { return true; }
    bool IsWorldStateShared() override { return shared; }
    bool ReadSharedTagOpacities(std::map<std::string, float>& o) override {
        o = tagOpacities;
        return true;
    }
    bool ReadSharedGlobalOpacity(float& o) override {
        o = globalOpacity;
        return true;
    }
};

// Ties a manager, a fake session and an empty set to one scratch database. The test body plays the
// frame thread: it starts the background work, waits for it and calls Update itself.
class MeshLoadingTest : public ::testing::Test {
protected:
    // The session needs the manager and the set, and both of those hold the session, so the links
    // are made here by hand. A scratch database that did not open ends the test before anything
    // uses it.
    void SetUp() override {
        ASSERT_TRUE(m_scratch.Opened()) << m_scratch.Error();
        m_session.manager = m_manager.get();
        m_manager->SetSession(&m_session);
        m_set = std::make_shared<MeshSet>(false, &m_session);
        m_session.set = m_set;
    }
    ProjectIO::DBAccessor& Db() { return m_scratch.Db(); }
    // False both when no key can be built from the name and when nothing is stored under it.
    bool Has(const std::string& key) {
        std::string full, value;
        return Db().MakeExperimentKey(key, full) && Db().Get(full, value);
    }
    // Binds, announces and loads, then runs the frame thread's share until nothing is pending.
    void Load() {
        // The order matters. LoadTagOpacities binds the manager to the database, LoadMeshSet
        // announces the names, and LoadMeshes starts the tasks. Finished meshes then wait for
        // Update, so without that last call the set would stay empty.
        m_manager->LoadTagOpacities(Db());
        m_manager->LoadMeshSet(*m_set);
        m_manager->LoadMeshes(m_set);
        m_manager->WaitForTasks();
        m_manager->Update();
    }

    // Declared first and so destroyed last: the database outlives the manager, whose tasks read
    // and write it.
    QvTest::ScratchDatabase m_scratch;
    std::unique_ptr<MeshManager> m_manager = std::make_unique<MeshManager>();
    FakeSession m_session;
    std::shared_ptr<MeshSet> m_set;
};

TEST_F(MeshLoadingTest, StoredMeshesArriveAfterTheirNamesAndBoxes) {
    // Saved as b then a, so the sorted list expected below cannot come from the order of saving.
    // The offset of 5 moves the unit tetrahedron's lowest corner to (5, 5, 5), which makes its box
    // easy to recognise.
    ASSERT_TRUE(Tetrahedron("b_liver", glm::vec3(5.0f))->Save(Db(), glm::vec3(10, 20, 30), glm::mat4(1.0f)));
    ASSERT_TRUE(Tetrahedron("a_heart")->Save(Db(), glm::vec3(1, 2, 3), glm::mat4(1.0f)));
    Db().Delete("meshColors::b_liver");
    m_manager->LoadTagOpacities(Db());
    m_manager->LoadMeshSet(*m_set);
    // Before any geometry: both names in key order, with their boxes.
    EXPECT_EQ(m_set->GetPendingMeshNames(), (std::vector<std::string>{"a_heart", "b_liver"}));
    // The box is known while the set is still empty, so it comes from its own stored record and
    // not from decoded geometry.
    EXPECT_EQ(m_set->GetPendingBoundingBoxes()["b_liver"].min, glm::vec3(5.0f));
    EXPECT_TRUE(m_set->GetMeshes().empty());
    m_manager->LoadMeshes(m_set);
    m_manager->WaitForTasks();
    EXPECT_TRUE(m_set->GetMeshes().empty()) << "meshes reach the set on the frame thread only";
    m_manager->Update();
    EXPECT_TRUE(m_set->GetPendingMeshNames().empty());
    ASSERT_EQ(m_set->GetMeshes().size(), 2u);
    const auto liver = m_set->FindMesh("b_liver");
    ASSERT_TRUE(liver);
    // Four faces of three indices each.
    EXPECT_EQ(liver->GetIndexCount(), 12);
    EXPECT_EQ(liver->GetColor(), glm::vec3(220.0f / 255.0f)) << "no colour record: the loaded default";
    // Colours are stored on a scale of 0 to 255 and handed out divided by 255, so (1, 2, 3) comes
    // back as (1, 2, 3) / 255.
    EXPECT_EQ(m_set->FindMesh("a_heart")->GetColor(), glm::vec3(1, 2, 3) / 255.0f);
    EXPECT_EQ(liver->GetOpacity(), 1.0f);
}

TEST_F(MeshLoadingTest, MissingOrDamagedGeometryEndsItsNameAndSparesTheOthers) {
    ASSERT_TRUE(Tetrahedron("good")->Save(Db(), glm::vec3(1.0f), glm::mat4(1.0f)));
    ASSERT_TRUE(Tetrahedron("damaged")->Save(Db(), glm::vec3(1.0f), glm::mat4(1.0f)));
    auto record = Db().ReadExperimentValue("meshes::damaged", MeshRecords::MissingRecord());
    // A vertex takes 4 to 7 floats, so 9 makes the decoder refuse the record although its payloads
    // are intact.
    record.floatsPerVertex = 9;
    ASSERT_TRUE(Db().WriteExperimentValue("meshes::damaged", record));
    // Only the geometry of this mesh is deleted. Its colour and box records stay behind, so the
    // loader meets a mesh that is known in part but has nothing to decode.
    ASSERT_TRUE(Tetrahedron("gone")->Save(Db(), glm::vec3(1.0f), glm::mat4(1.0f)));
    Db().Delete("meshes::gone");
    Load();
    EXPECT_TRUE(m_set->GetPendingMeshNames().empty()) << "no placeholder stays for ever";
    // One bad record costs its own mesh and no other: of three stored names, one arrives.
    ASSERT_EQ(m_set->GetMeshes().size(), 1u);
    EXPECT_EQ(m_set->GetMeshes()[0]->GetName(), "good");
}

TEST_F(MeshLoadingTest, OldProjectsGetTheirCountsAndBoxesBackfilled) {
    ASSERT_TRUE(Tetrahedron("old", glm::vec3(2.0f))->Save(Db(), glm::vec3(1.0f), glm::mat4(1.0f)));
    // Without these two records the geometry record is the one left to announce the name, and no
    // box can be shown until the geometry has been decoded.
    Db().Delete("meshMeta::old");
    Db().Delete("meshBoundingBoxes::old");
    m_manager->LoadTagOpacities(Db());
    m_manager->LoadMeshSet(*m_set);
    EXPECT_EQ(m_set->GetPendingMeshNames(), std::vector<std::string>{"old"});
    EXPECT_TRUE(m_set->GetPendingBoundingBoxes().empty());
    m_manager->LoadMeshes(m_set);
    m_manager->WaitForTasks();
    m_manager->Update();
    ASSERT_EQ(m_set->GetMeshes().size(), 1u);
    // The load itself writes the records back. Four corners and four faces give {4, 4}; the
    // fallback {0, 0} would come back if nothing had been written.
    EXPECT_EQ(Db().ReadExperimentValue("meshMeta::old", Meta{0, 0}), (Meta{4, 4}));
    const auto box = Db().ReadExperimentValue("meshBoundingBoxes::old", ProjectIO::Box{});
    // The unit tetrahedron moved by 2 spans 2 to 3 on each axis.
    EXPECT_EQ(box.min, glm::vec3(2.0f));
    EXPECT_EQ(box.max, glm::vec3(3.0f));
}

TEST_F(MeshLoadingTest, SavingWritesTheNewMeshesAtTheEndAndResetsTheCount) {
    for (int i = 0; i < 5; ++i) {
        auto mesh = Tetrahedron("m" + std::to_string(i));
        // m0 to m2 count as already stored and m3 and m4 as new. The flag on the mesh decides what
        // is saved, while the flag given to OnMeshLoaded feeds the set's count, so both must
        // agree.
        mesh->SetNew(i >= 3);
        m_set->AddMesh(mesh);
        m_set->OnMeshLoaded(mesh->GetName(), i >= 3);
    }
    EXPECT_EQ(m_set->GetNewMeshCount(), 2u);
    m_manager->LoadTagOpacities(Db());
    // Set before the save is queued, so that the save finds the colour and stores it with the
    // mesh, unscaled.
    m_manager->SetNewMeshColor("m4", glm::vec3(9.0f));
    m_manager->QueueMeshSetTask(m_set);
    m_manager->WaitForTasks();
    EXPECT_FALSE(m_manager->IsBusy());
    EXPECT_EQ(m_set->GetNewMeshCount(), 0u);
    // The first three were never written to this database, so a record for one of them would mean
    // that the save ignored the flag.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Has("meshes::m" + std::to_string(i)), i >= 3) << i;
    EXPECT_EQ(Db().ReadExperimentValue("meshColors::m4", glm::vec3(0.0f)), glm::vec3(9.0f));
    // Saving clears the flag on the mesh as well as the count in the set; otherwise the next save
    // would write the mesh again.
    EXPECT_FALSE(m_set->GetMeshes()[4]->IsNew());
    // Nothing new: the last step still resets and frees the manager.
    m_manager->QueueMeshSetTask(m_set);
    m_manager->WaitForTasks();
    EXPECT_FALSE(m_manager->IsBusy());
}

TEST_F(MeshLoadingTest, DestroyingTheManagerMidLoadDropsTheMeshes) {
    // Many small meshes make it likely that tasks are still queued or running when the manager
    // goes.
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(Tetrahedron("t" + std::to_string(i))->Save(Db(), glm::vec3(1.0f), glm::mat4(1.0f)));
    m_manager->LoadTagOpacities(Db());
    m_manager->LoadMeshSet(*m_set);
    m_manager->LoadMeshes(m_set);
    // The destructor has to deal with unfinished tasks by itself. Update is not called in this
    // test, so nothing may have reached the set, however many meshes were already decoded.
    m_manager.reset();
    // The set still holds the session, which must not go on handing out a pointer to the destroyed
    // manager.
    m_session.manager = nullptr;
    EXPECT_TRUE(m_set->GetMeshes().empty());
}

TEST_F(MeshLoadingTest, DestroyingTheManagerMidSaveLeavesWholeRecordsOrNone) {
    for (int i = 0; i < 100; ++i) {
        auto mesh = Tetrahedron("s" + std::to_string(i));
        mesh->SetNew(true);
        m_set->AddMesh(mesh);
        m_set->OnMeshLoaded(mesh->GetName(), true);
    }
    m_manager->LoadTagOpacities(Db());
    m_manager->QueueMeshSetTask(m_set);
    // Destroyed straight after queueing, so the save may have got anywhere from no mesh to the
    // last one. The checks below accept each of these outcomes.
    m_manager.reset();
    m_session.manager = nullptr;
    // Every mesh that was written reads back whole.
    for (int i = 0; i < 100; ++i) {
        const auto record = Db().ReadExperimentValue("meshes::s" + std::to_string(i), MeshRecords::MissingRecord());
        // Absent is a valid outcome for a mesh the save did not reach. A record that exists but
        // was cut short would fail in Decode.
        if (MeshRecords::IsMissing(record)) continue;
        MeshRecords::Geometry geometry;
        std::string error;
        EXPECT_TRUE(MeshRecords::Decode(record, geometry, error)) << error;
    }
}

// The frame thread keeps asking for colours and tags, rebinds the project and hands loaded
// meshes over while loads and a save run on the workers (the ThreadSanitizer build checks the
// shared maps and the binding).
TEST_F(MeshLoadingTest, TheFrameThreadWorksWhileLoadsAndASaveRun) {
    constexpr int k_stored = 120, k_new = 20;
    Db().WriteExperimentValue("meshTags", std::vector<std::string>{"a", "b"});
    for (int i = 0; i < k_stored; ++i) {
        const std::string name = "t" + std::to_string(i);
        ASSERT_TRUE(Tetrahedron(name)->Save(Db(), glm::vec3(1.0f), glm::mat4(1.0f)));
        // Odd numbers get the tags a and c, even ones b and c. The tag c is not among the
        // project's tags stored above, so it exists on the meshes alone.
        Db().WriteExperimentValue(MeshRecords::k_specificTags + name, std::vector<std::string>{i % 2 ? "a" : "b", "c"});
    }
    for (int i = 0; i < k_new; ++i) {
        auto mesh = Tetrahedron("n" + std::to_string(i));
        mesh->SetNew(true);
        m_set->AddMesh(mesh);
        m_set->OnMeshLoaded(mesh->GetName(), true);
    }
    m_manager->LoadTagOpacities(Db());
    m_manager->LoadMeshSet(*m_set);
    m_manager->LoadMeshes(m_set);
    // Queued while the loads are still outstanding, so that reading and writing tasks overlap.
    m_manager->QueueMeshSetTask(m_set);
    // A time limit turns a load or save that never ends into failed checks below, rather than a
    // test that hangs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int round = 0; (!m_set->GetPendingMeshNames().empty() || m_manager->IsBusy()) &&
                        std::chrono::steady_clock::now() < deadline;
         ++round) {
        // Goes round the new meshes, so round 23 recolours n3. The save may be reading that same
        // colour at that moment.
        const std::string name = "n" + std::to_string(round % k_new);
        m_manager->SetNewMeshColor(name, glm::vec3(float(round % 200)));
        // Asking for a colour can also store the answer, so this is a write to the shared map as
        // well as a read. The loop runs over a copy of the list.
        for (const auto& mesh : m_set->GetMeshesCopy()) m_manager->GetMeshColor(mesh);
        EXPECT_GE(m_manager->GetTags().size(), 2u);
        // Binds the same database again every tenth round, while workers are using the binding.
        if (round % 10 == 0) m_manager->LoadTagOpacities(Db());
        m_manager->Update();
    }
    m_manager->WaitForTasks();
    // Tasks can finish after the loop's last Update, for instance when the deadline ended it, so
    // the results are collected once more before counting.
    m_manager->Update();
    EXPECT_TRUE(m_set->GetPendingMeshNames().empty());
    EXPECT_EQ(m_set->GetMeshes().size(), size_t(k_stored + k_new));
    EXPECT_EQ(m_set->GetNewMeshCount(), 0u);
    for (int i = 0; i < k_new; ++i) EXPECT_TRUE(Has("meshes::n" + std::to_string(i))) << i;
    const auto loaded = m_manager->GetMeshesByName();
    ASSERT_TRUE(loaded.count("t7"));
    // 7 is odd, so t7 was stored with a and c.
    EXPECT_EQ(m_manager->GetMeshSpecificTags(loaded.at("t7")), (std::vector<std::string>{"a", "c"}));
}

TEST_F(MeshLoadingTest, TheFrameThreadRebindsWhileFileJobsRun) {
    constexpr int k_files = 30;
    QvTest::ScratchDir dir;
    std::vector<std::wstring> files, exports;
    std::vector<std::string> names;
    for (int i = 0; i < k_files; ++i) {
        const std::string name = "f" + std::to_string(i);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the import opens it. It holds four corners and two triangles, numbered
        // from 1 as the OBJ format requires.
        std::ofstream(dir / (name + ".obj")) << "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 2 3\nf 1 3 4\n";
        files.push_back((dir / (name + ".obj")).wstring());
        exports.push_back((dir / ("out_" + name + ".obj")).wstring());
        // An imported mesh is named after its file without the extension, so f0.obj is expected
        // under meshes::f0, and the export asks for it by that name.
        names.push_back(name);
    }
    // The frame thread binds the manager again while the file worker imports, then exports.
    auto rebindUntilTheJobEnds = [&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The percentage reaching 100 ends the loop, and the deadline ends it if the job stalls.
        // The percentage is not relied on for the job being over: the next Start call joins the
        // worker before results are checked.
        while (m_manager->GetIOPercentage() < 100.0f && std::chrono::steady_clock::now() < deadline)
            m_manager->LoadTagOpacities(Db());
    };
    // The import stores what it reads, so the manager needs a database before the job starts.
    m_manager->LoadTagOpacities(Db());
    m_manager->StartImport(files);
    rebindUntilTheJobEnds();
    m_manager->StartSaveMeshes(names, exports);  // joins the import first
    for (const std::string& name : names) EXPECT_TRUE(Has("meshes::" + name)) << name;
    rebindUntilTheJobEnds();
    // An empty import has no files to read. It is called because starting a job waits for the one
    // before, so the exported files are finished when they are looked for.
    m_manager->StartImport({});  // joins the export
    for (const std::wstring& file : exports) EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(MeshLoadingTest, OpacityFollowsTheGlobalAndTagOpacities) {
    Db().WriteExperimentValue("meshTags", std::vector<std::string>{"low", "high"});
    Db().WriteExperimentValue("tagOpacities::low", 0.3f);
    Db().WriteExperimentValue("tagOpacities::high", 0.9f);
    m_manager->LoadTagOpacities(Db());
    auto mesh = Tetrahedron("m");
    mesh->SetTagNames({"low", "high", "unknown"});
    struct Case {
        float global;
        bool highest;
        std::vector<std::string> tags;
        float expected;
    };
    // With tags low 0.3 and high 0.9, the setting picks 0.9 when raised and 0.3 when not; the
    // global 0.6 is the answer in neither case. An untagged mesh follows the global value, limited
    // to 1, so 1.5 gives 1. A tag with no stored opacity counts as 1, even under a global 0.5.
    for (const Case& c : {Case{0.6f, true, {"low", "high"}, 0.9f}, Case{0.6f, false, {"low", "high"}, 0.3f},
                          Case{1.5f, false, {}, 1.0f}, Case{0.5f, true, {"unknown"}, 1.0f}}) {
        ConfigManager::SetBoolVariable("useHighestMeshTagOpacity", c.highest);
        m_manager->SetSurfaceGlobalOpacity(c.global);
        mesh->SetTagNames(c.tags);
        EXPECT_FLOAT_EQ(m_manager->GetMeshOpacity(mesh), c.expected) << c.global << " " << c.highest;
    }
    EXPECT_EQ(m_manager->GetTagOpacities().at("unknown"), 1.0f) << "a tag without opacity is given 1";
    // Giving the unknown tag an opacity does not add it to the project's list of tags.
    EXPECT_EQ(m_manager->GetTags().size(), 2u);
}

TEST_F(MeshLoadingTest, SharedOpacitiesRefreshTheSetOnlyWhenTheyChangeAndNaNIsIgnored) {
    m_manager->LoadTagOpacities(Db());
    m_session.shared = true;
    // The fake's shared values start as no tags and 1, the same as the manager's own, so this
    // first Update finds no difference.
    m_manager->Update();
    EXPECT_EQ(m_session.refreshes, 0) << "equal values touch nothing";
    m_session.tagOpacities = {{"a", 0.5f}};
    m_manager->Update();
    EXPECT_EQ(m_session.refreshes, 1);
    // NaN compares unequal even to itself, so a plain comparison would see a change on each frame
    // and refresh the set without end. The entry for a is unchanged, so ignoring the NaNs leaves
    // nothing to do.
    m_session.globalOpacity = std::nanf("");
    m_session.tagOpacities = {{"a", 0.5f}, {"b", std::nanf("")}};
    m_manager->Update();
    EXPECT_EQ(m_session.refreshes, 1);
    EXPECT_EQ(m_manager->GetSurfaceGlobalOpacity(), 1.0f);
    EXPECT_EQ(m_manager->GetTagOpacities(), (std::map<std::string, float>{{"a", 0.5f}}));
}

TEST_F(MeshLoadingTest, ColoursHandsAndHighlight) {
    auto a = Tetrahedron("a"), b = Tetrahedron("b");
    EXPECT_EQ(m_manager->GetMeshColor(a), glm::vec3(0.8f));
    // Comes too late for this mesh: the question above already fixed its colour at the default
    // 0.8. For b the colour is set before anyone asks, so it is used, and as given, without
    // scaling.
    m_manager->SetNewMeshColor("a", glm::vec3(50.0f));
    EXPECT_EQ(m_manager->GetMeshColor(a), glm::vec3(0.8f)) << "the first answer was stored";
    m_manager->SetNewMeshColor("b", glm::vec3(50.0f));
    EXPECT_EQ(m_manager->GetMeshColor(b), glm::vec3(50.0f));

    m_manager->SetHandMesh(a, true);
    EXPECT_TRUE(a->IsHighlighted());
    // Null empties the hand, and the mesh it held loses its highlight. The second argument picks
    // the hand.
    m_manager->SetHandMesh(nullptr, true);
    EXPECT_FALSE(a->IsHighlighted());
    m_manager->SetHighlightedMesh(a);
    m_manager->SetHandMesh(a, false);
    // Update empties the hands, as the last two checks show, so a hand holds a mesh only until the
    // next frame unless it is set again. The mesh stays highlighted because it is also the
    // highlighted mesh.
    m_manager->Update();
    EXPECT_TRUE(a->IsHighlighted()) << "the highlighted mesh keeps its flag when the hand lets go";
    EXPECT_FALSE(m_manager->GetHandMesh(true));
    EXPECT_FALSE(m_manager->GetHandMesh(false));
}

TEST(MeshManagerSettings, ANewManagerResetsTheCreationSettingsAndSavesThem) {
    // Each creation setting is moved away from its default, so that a constructor which skipped
    // one would be noticed. The mask setting is raised as a control that has to survive.
    ConfigManager::SetBoolVariable("mcConnectedComponents", true);
    ConfigManager::SetBoolVariable("mcSimpl", true);
    ConfigManager::SetFloatVariable("mcDepth", 3.0f);
    ConfigManager::SetFloatVariable("mcSmoothness", 2.0f);
    ConfigManager::SetBoolVariable("mcSegmentation", true);
    ConfigManager::SetBoolVariable("mcHighestRes", true);
    ConfigManager::SetBoolVariable("positiveMask", true);
    { MeshManager manager; }
    // The defaults reached the file: changes made after it are undone by reading it again.
    ConfigManager::SetBoolVariable("mcHighestRes", true);
    ConfigManager::SetFloatVariable("mcDepth", 5.0f);
    // Reading the file again throws away the values just set in memory, so what the checks see is
    // what the constructor saved.
    ASSERT_TRUE(ConfigManager::LoadConfig());
    for (const char* name : {"mcConnectedComponents", "mcSimpl", "mcSegmentation", "mcHighestRes"})
        EXPECT_FALSE(ConfigManager::GetBoolVariable(name)) << name;
    EXPECT_EQ(ConfigManager::GetFloatVariable("mcDepth"), 0.0f);
    EXPECT_EQ(ConfigManager::GetFloatVariable("mcSmoothness"), 0.0f);
    EXPECT_TRUE(ConfigManager::GetBoolVariable("positiveMask")) << "only the creation settings are reset";
    // Both the memory and the file are put back, because the constructor's save also wrote this
    // test's raised mask setting.
    ConfigManager::SetBoolVariable("positiveMask", false);
    ConfigManager::SaveConfig();
}

TEST(MeshManagerSettings, TheSelectorsFlagsPackIntoOneByteEach) {
    MeshManager manager;
    EXPECT_EQ(manager.GetHandSelectionFlags(), 0x0101) << "both flags start raised";
    // A byte that is not zero counts as a raised flag and reads back as 1. In 0x2A00 the high byte
    // is 0x2A, whose lowest bit is clear, yet the result is 0x0100: the whole byte is tested, not
    // one bit.
    const struct {
        uint16_t in, out;
    } cases[] = {{0x0000, 0x0000}, {0x0001, 0x0001}, {0x0100, 0x0100}, {0x00FF, 0x0001}, {0x2A00, 0x0100}, {0xFFFF, 0x0101}};
    for (const auto& c : cases) {
        manager.SetHandSelectionFlags(c.in);
        EXPECT_EQ(manager.GetHandSelectionFlags(), c.out) << std::hex << c.in;
    }
    EXPECT_FALSE(manager.GetMeshLabelTexture());
    EXPECT_EQ(manager.GetMeshLabelSize(), glm::ivec2(0));
    manager.SetMeshLabelSize(glm::ivec2(128, 32));
    EXPECT_EQ(manager.GetMeshLabelSize(), glm::ivec2(128, 32));
}

}  // namespace
