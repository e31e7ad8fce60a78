// Projects through the exports: metadata written through the handle reads back through the
// implementation's metadata half and the other way round, two handles of one project share
// its store, the implementation's weak reference to itself, keys at the database's limit,
// argument checks, 64-bit cache sizes and a closed handle.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "storage/conversiondriver/maskprojectfixture.h"
#include "hostfixture.h"
#include "projectfileio/coordinateframe.h"
#include "projectfileio/dbaccessor.h"
#include "projectfileio/project.h"
#include "support/expectassertion.h"
#include "support/testsupport.h"

namespace {

namespace fs = std::filesystem;
using ImplPtr = std::shared_ptr<ProjectIO::ProjectImplInterface>;

// The stream is opened in binary so that two files compare byte for byte. A file that cannot be
// opened reads as an empty string, so the caller has to assert first that both files were written.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each test gets its own project "meta" in its own scratch directory. The fixture owns m_project
// only; m_impl and m_meta are borrowed addresses into the implementation that the handle keeps
// alive, and they are not deleted.
class ProjectExportsTest : public ExportHost {
protected:
    void SetUp() override {
        ExportHost::SetUp();
        void* folder = CSharp_new_path(m_dir.Path().string().c_str());
        m_project = CSharp_CreateProject__SWIG_1(folder, "meta");
        CSharp_delete_path(folder);
        ASSERT_NE(m_project, nullptr);
        // The raw address is taken out of the shared pointer, so it adds no reference. It stays
        // usable only while m_project or another handle holds the implementation.
        m_impl = Handle().GetImpl().get();
        ASSERT_NE(m_impl, nullptr);
        // The metadata exports receive a void*, which carries no type to adjust an address by. The
        // upcast has to be done once here, and its result used wherever a metadata export is
        // called.
        m_meta = CSharp_ProjectImplInterface_SWIGUpcast(m_impl);
    }
    void TearDown() override {
        // The project goes before the base fixture is torn down and before the scratch
        // directories, which are members and so are destroyed after TearDown.
        CSharp_delete_Project(m_project);
        ExportHost::TearDown();
    }
    ProjectIO::Project& Handle() { return *static_cast<ProjectIO::Project*>(m_project); }

    // Takes over the list: the strings are copied out and the list is deleted, so a caller must
    // not use it again. A null list gives an empty vector, so a test for emptiness accepts both
    // null and an empty list.
    static std::vector<std::string> TakeList(void* list) {
        std::vector<std::string> items;
        if (!list) return items;
        for (int i = 0; i < int(CSharp_StringList_size(list)); ++i) items.push_back(Text(CSharp_StringList_getitem(list, i)));
        CSharp_delete_StringList(list);
        return items;
    }

    // Members are destroyed in reverse order, so the project's directory goes before the home it
    // was created under.
    QvTest::ScratchHome m_home;
    QvTest::ScratchDir m_dir;
    void* m_project = nullptr;
    void* m_impl = nullptr;
    void* m_meta = nullptr;
};

// One side of the project: the facade's exports or those of the implementation's metadata.
struct Side {
    const char* name;
    // Chooses both the export and the handle passed to it: false means CSharp_Project_ with
    // m_project, true means CSharp_ProjectMeta_ with m_meta. The two must go together, because a
    // void* of the wrong kind would still compile.
    bool meta;
};
// The order matters: the test finds the other side by index, so the handle has to be at 0 and the
// metadata half at 1.
const Side k_sides[] = {{"handle", false}, {"metadata half", true}};

TEST_F(ProjectExportsTest, MetadataWrittenOnOneSideReadsBackOnTheOther) {
    for (const Side& writer : k_sides) {
        // For the writer "handle", meta is false and index 1 gives the metadata half as reader; in
        // the second pass index 0 gives the handle.
        const Side& reader = k_sides[writer.meta ? 0 : 1];
        SCOPED_TRACE(std::string("written through the ") + writer.name);
        void* w = writer.meta ? m_meta : m_project;
        void* r = reader.meta ? m_meta : m_project;
        const bool wm = writer.meta;
        const bool rm = reader.meta;
        // The name differs between the passes because the longer-named experiment survives the
        // first one. The first pass uses "xp" and "xp2", the second "exp" and "exp2", so neither
        // finds leftovers of the other under its names.
        const std::string exp = wm ? "exp" : "xp";
        // The shorter name is a prefix of the longer one. A lookup or deletion that matched keys
        // by their beginning alone would mix the two experiments, which the checks below would
        // show.
        const std::string exp2 = exp + "2";
        const std::string folder = (m_dir.Path() / exp).string();
        fs::create_directories(folder);

        // Experiments, one named as the start of the other.
        (wm ? CSharp_ProjectMeta_AddExperiment : CSharp_Project_AddExperiment)(w, exp.c_str());
        (wm ? CSharp_ProjectMeta_AddExperiment : CSharp_Project_AddExperiment)(w, exp2.c_str());
        (wm ? CSharp_ProjectMeta_SetExperiment : CSharp_Project_SetExperiment)(w, exp2.c_str());
        // The selection is kept in the shared store and not in the handle that made it, so the
        // side that selected nothing reports it too.
        EXPECT_EQ(Text((rm ? CSharp_ProjectMeta_GetCurrentExperiment : CSharp_Project_GetCurrentExperiment)(r)), exp2);

        // Labels, tags and DVID fields stay with their experiment.
        EXPECT_TRUE((wm ? CSharp_ProjectMeta_CreateLabel : CSharp_Project_CreateLabel)(w, exp.c_str(), "first"));
        EXPECT_TRUE((wm ? CSharp_ProjectMeta_CreateLabel : CSharp_Project_CreateLabel)(w, exp2.c_str(), "second"));
        EXPECT_TRUE((wm ? CSharp_ProjectMeta_CreateTag : CSharp_Project_CreateTag)(w, exp2.c_str(), "axon"));
        EXPECT_TRUE((wm ? CSharp_ProjectMeta_SetDVIDFields : CSharp_Project_SetDVIDFields)(w, exp.c_str(), "http://dvid:8000",
                                                                                            "a1b2", "uint8blk"));
        EXPECT_EQ(TakeList((rm ? CSharp_ProjectMeta_GetLabels : CSharp_Project_GetLabels)(r, exp.c_str())),
                  std::vector<std::string>{"first"});
        EXPECT_EQ(TakeList((rm ? CSharp_ProjectMeta_GetLabels : CSharp_Project_GetLabels)(r, exp2.c_str())),
                  std::vector<std::string>{"second"});
        EXPECT_EQ(TakeList((rm ? CSharp_ProjectMeta_GetTags : CSharp_Project_GetTags)(r, exp2.c_str())),
                  std::vector<std::string>{"axon"});
        // The tag went to the longer-named experiment only, so the shorter one must list none.
        EXPECT_TRUE(TakeList((rm ? CSharp_ProjectMeta_GetTags : CSharp_Project_GetTags)(r, exp.c_str())).empty());
        EXPECT_EQ(Text((rm ? CSharp_ProjectMeta_GetDVIDServer : CSharp_Project_GetDVIDServer)(r, exp.c_str())),
                  "http://dvid:8000");
        EXPECT_EQ(Text((rm ? CSharp_ProjectMeta_GetDVIDUUID : CSharp_Project_GetDVIDUUID)(r, exp.c_str())), "a1b2");
        EXPECT_EQ(Text((rm ? CSharp_ProjectMeta_GetDVIDDataTypeName : CSharp_Project_GetDVIDDataTypeName)(r, exp.c_str())),
                  "uint8blk");
        // A field that was never set reads back as empty text, which also shows that the other
        // experiment's server did not leak into this one.
        EXPECT_EQ(Text((rm ? CSharp_ProjectMeta_GetDVIDServer : CSharp_Project_GetDVIDServer)(r, exp2.c_str())), "");

        // The citation is the project's.
        const std::string citation = std::string("cite ") + writer.name + " \xce\xbc";
        (wm ? CSharp_ProjectMeta_SetCitation : CSharp_Project_SetCitation)(w, citation.c_str());
        // The text contains the writer's name, so the second pass cannot succeed on the value left
        // by the first. Its two last bytes are outside ASCII and must cross the exports unchanged.
        EXPECT_EQ(Text((rm ? CSharp_ProjectMeta_GetCitation : CSharp_Project_GetCitation)(r)), citation);

        // Cut planes as the scene stores them.
        Handle().SetExperiment(exp);
        // This call names no experiment, so the selection made just before decides where the
        // planes go. Until then the longer-named experiment was selected, and the read below asks
        // for the shorter one.
        Handle().GetDBAccessor().WriteExperimentValue("cutPlaneList",
                                                      std::vector<glm::vec4>{{0, 0, 1, -2}, {1, 0, 0, 3.5f}});
        void* planes = (rm ? CSharp_ProjectMeta_GetCutplanes : CSharp_Project_GetCutplanes)(r, exp.c_str());
        ASSERT_NE(planes, nullptr);
        EXPECT_EQ(CSharp_Vec4List_size(planes), 2u);
        CSharp_delete_Vec4List(planes);

        // Counting points: two series in, CSV and JSON out on one side, back in on the other.
        (wm ? CSharp_ProjectMeta_SetExperiment : CSharp_Project_SetExperiment)(w, exp.c_str());
        // Three points and one point make the count of 4 expected below. The import takes the
        // address of this local vector as its handle, and the test keeps ownership of it.
        std::vector<std::vector<glm::vec3>> lists{{{1, 2, 3}, {4, 5, 6}, {-7, 8, 0}}, {{10, 0, -1}}};
        EXPECT_TRUE((wm ? CSharp_ProjectMeta_ImportCountLists : CSharp_Project_ImportCountLists)(w, &lists));
        EXPECT_EQ((rm ? CSharp_ProjectMeta_GetNumberOfCounts : CSharp_Project_GetNumberOfCounts)(r, exp.c_str()), 4);
        // The import has no experiment argument and fills the selected one, so the other
        // experiment must still count 0.
        EXPECT_EQ((rm ? CSharp_ProjectMeta_GetNumberOfCounts : CSharp_Project_GetNumberOfCounts)(r, exp2.c_str()), 0);
        // Each format makes a full circle: the writer exports, the reader deletes, the writer sees
        // 0, the reader imports, the writer sees 4 again. The CSV pass thereby leaves the four
        // points that the JSON pass starts from.
        for (const char* format : {"csv", "json"}) {
            SCOPED_TRACE(format);
            const bool csv = std::string(format) == "csv";
            const std::string first = folder + "/counts." + format;
            const std::string again = folder + "/again." + format;
            // Returns the export function itself, chosen by side and format; the caller then
            // passes the matching handle. The import helper below works the same way.
            auto exportCounts = [csv](bool meta) { return meta ? (csv ? CSharp_ProjectMeta_ExportCountCSV : CSharp_ProjectMeta_ExportCountJSON)
                                                               : (csv ? CSharp_Project_ExportCountCSV : CSharp_Project_ExportCountJSON); };
            auto importCounts = [csv](bool meta) { return meta ? (csv ? CSharp_ProjectMeta_ImportCountCSV : CSharp_ProjectMeta_ImportCountJSON)
                                                               : (csv ? CSharp_Project_ImportCountCSV : CSharp_Project_ImportCountJSON); };
            // A fatal check, because the points are deleted next and this file is the only copy to
            // restore them from.
            ASSERT_TRUE(exportCounts(wm)(w, exp.c_str(), first.c_str()));
            (rm ? CSharp_ProjectMeta_DeleteCounts : CSharp_Project_DeleteCounts)(r, exp.c_str());
            EXPECT_EQ((wm ? CSharp_ProjectMeta_GetNumberOfCounts : CSharp_Project_GetNumberOfCounts)(w, exp.c_str()), 0);
            ASSERT_TRUE(importCounts(rm)(r, exp.c_str(), first.c_str()));
            EXPECT_EQ((wm ? CSharp_ProjectMeta_GetNumberOfCounts : CSharp_Project_GetNumberOfCounts)(w, exp.c_str()), 4);
            ASSERT_TRUE(exportCounts(rm)(r, exp.c_str(), again.c_str()));
            // The count alone would not notice changed coordinates. Exporting again from the
            // importing side and comparing the bytes does.
            EXPECT_EQ(ReadFile(again), ReadFile(first));
            // A missing file is answered with false. In the CSV pass the points must also survive
            // the failed import, since the JSON pass exports them next and expects four.
            EXPECT_FALSE(importCounts(rm)(r, exp.c_str(), (folder + "/missing.csv").c_str()));
        }

        // The coordinate frame set on one side is the store's, the frame of both sides' exports.
        ProjectIO::CoordinateFrame frame(glm::vec3(2.0f, 2.0f, 4.0f), glm::vec3(64.0f));
        frame.SetUnits(ProjectIO::CoordinateFrame::PhysicalUnits);
        frame.SetOrigin(ProjectIO::CoordinateFrame::BottomLeft);
        (wm ? CSharp_ProjectMeta_SetCoordinateFrame : CSharp_Project_SetCoordinateFrame)(w, &frame);
        // The cast is valid because m_meta is the upcast address. The frame is held by reference,
        // so the check after the second set reads the store's current frame without fetching it
        // again.
        const ProjectIO::CoordinateFrame& held = static_cast<ProjectIO::ProjectMeta*>(m_meta)->GetCoordinateFrame();
        EXPECT_EQ(held.GetUnits(), ProjectIO::CoordinateFrame::PhysicalUnits);
        EXPECT_EQ(held.GetOrigin(), ProjectIO::CoordinateFrame::BottomLeft);
        EXPECT_EQ(held.GetVoxelSize(), glm::vec3(2.0f, 2.0f, 4.0f));
        // Setting a default frame puts the store back, so the second pass cannot find the values
        // of the first and succeed without writing anything.
        ProjectIO::CoordinateFrame plain;
        (wm ? CSharp_ProjectMeta_SetCoordinateFrame : CSharp_Project_SetCoordinateFrame)(w, &plain);
        EXPECT_EQ(held.GetOrigin(), plain.GetOrigin());

        // Deleting the shorter-named experiment leaves the longer one whole.
        (wm ? CSharp_ProjectMeta_DeleteExperiment : CSharp_Project_DeleteExperiment)(w, exp.c_str());
        EXPECT_EQ(TakeList((rm ? CSharp_ProjectMeta_GetLabels : CSharp_Project_GetLabels)(r, exp2.c_str())),
                  std::vector<std::string>{"second"});
        EXPECT_EQ(TakeList((rm ? CSharp_ProjectMeta_GetTags : CSharp_Project_GetTags)(r, exp2.c_str())),
                  std::vector<std::string>{"axon"});
        {
            // An experiment that is gone is reported and answers nothing.
            QvTest::ExpectAssertion gone;
            // The braces end the expected assertion with this one call, so it cannot cover an
            // assertion raised elsewhere in the test.
            EXPECT_TRUE(TakeList((rm ? CSharp_ProjectMeta_GetLabels : CSharp_Project_GetLabels)(r, exp.c_str())).empty());
        }
    }
    // Neither the import of a missing file nor the question about a deleted experiment counts as a
    // wrong argument: both are answered without a report to the host.
    EXPECT_TRUE(TakeReports().empty());
}

TEST_F(ProjectExportsTest, TwoHandlesOfOneProjectShareItsStoreAndTheNameIsOneText) {
    // The returned project is only checked and not kept; the two handles under test come from
    // opening the folder by its path.
    ASSERT_FALSE(QvTest::MakePatternProject(m_dir.Path(), "opened", glm::ivec3(8), ProjectIO::UINT8, 1).IsEmpty());
    void* path = CSharp_new_path((m_dir / "opened").string().c_str());
    void* first = CSharp_OpenProject(path);
    void* second = CSharp_OpenProject(path);
    CSharp_delete_path(path);
    ASSERT_EQ(CSharp_Project_GetStatus(first), ProjectIO::PS_VALID);
    void* impl = static_cast<ProjectIO::Project*>(first)->GetImpl().get();
    // The path was opened twice, yet both handles must hold the same implementation object. Two
    // separate stores could not see each other's changes as the checks below require.
    EXPECT_EQ(static_cast<ProjectIO::Project*>(second)->GetImpl().get(), impl);
    void* meta = CSharp_ProjectImplInterface_SWIGUpcast(impl);
    // An upcast may move an address. Equality here means that the metadata base lies at the start
    // of the implementation object.
    EXPECT_EQ(meta, impl);
    CSharp_Project_AddExperiment(first, "shared");
    EXPECT_TRUE(CSharp_Project_CreateLabel(first, "shared", "seen"));
    EXPECT_EQ(TakeList(CSharp_Project_GetLabels(second, "shared")), std::vector<std::string>{"seen"});
    EXPECT_EQ(TakeList(CSharp_ProjectMeta_GetLabels(meta, "shared")), std::vector<std::string>{"seen"});
    // Selecting an experiment is the store's, for every handle.
    CSharp_ProjectMeta_SetExperiment(meta, "default");
    // The selection was made through the metadata half and is read through the second handle,
    // which took no part in it.
    EXPECT_EQ(Text(CSharp_Project_GetCurrentExperiment(second)), "default");
    const std::string name = Text(CSharp_Project_GetProjectName(second));
    EXPECT_EQ(name, "opened");
    EXPECT_EQ(Text(CSharp_ProjectMeta_GetProjectName(meta)), name);
    EXPECT_EQ(Text(CSharp_ProjectImplInterface_GetProjectName(impl)), name);
    // Deleting a handle does not close the project.
    CSharp_delete_Project(second);
    // The first handle still holds a reference, so the store answers. The borrowed impl and meta
    // addresses depend on that same reference and must not be used once the first handle is
    // deleted too.
    EXPECT_EQ(TakeList(CSharp_Project_GetLabels(first, "shared")), std::vector<std::string>{"seen"});
    CSharp_delete_Project(first);
}

TEST_F(ProjectExportsTest, AProjectThatDoesNotOpenIsAnEmptyHandleAndTheLogSaysWhy) {
    QvTest::WriteFileBytes(m_dir / "notes.txt", "not a project");
    struct Case {
        std::string path;
        std::string reason;
    };
    // One path names nothing and the other an existing plain file. Both fail to open, but for
    // different reasons, and the log must give the path together with the right one.
    const Case cases[] = {
        {(m_dir / "gone").string(), (m_dir / "gone").string() + " does not exist."},
        {(m_dir / "notes.txt").string(), (m_dir / "notes.txt").string() + " is not a project that can be opened."},
    };
    for (const Case& c : cases) {
        // A new recorder for each case, so that the message of an earlier case cannot satisfy this
        // one.
        QvTest::LogRecorder log;
        void* path = CSharp_new_path(c.path.c_str());
        void* project = CSharp_OpenProject(path);
        CSharp_delete_path(path);
        // Failure is not shown by a null result: the caller gets a handle without a project, asks
        // IsEmpty, and still has to delete it.
        ASSERT_NE(project, nullptr) << c.path;
        EXPECT_TRUE(static_cast<ProjectIO::Project*>(project)->IsEmpty()) << c.path;
        EXPECT_TRUE(log.Contains(c.reason)) << log.Text();
        CSharp_delete_Project(project);
    }
    // A project that does not open is an answer, not misuse of the export.
    EXPECT_TRUE(TakeReports().empty());
}

TEST_F(ProjectExportsTest, LockAnswersTheSharedPointerThatSetPointerLeft) {
    struct Case {
        const char* name;
        std::function<void*()> pointer;  // what SetPointer is given; null: nothing is set
        bool lockedIsTheProject;
        const char* report;
    };
    // A strong reference for the whole test. It supplies the pointers given back to the
    // implementation and keeps it alive while its reference to itself is empty.
    ImplPtr own = Handle().GetImpl();
    // The rows share one implementation, so their order matters. The null handle must leave the
    // pointer set by the row before it, and the empty pointer comes last because after it Lock has
    // no project to give.
    const Case cases[] = {
        {"as the engine made it", [] { return nullptr; }, true, nullptr},
        {"its own pointer again", [&] { return new ImplPtr(own); }, true, nullptr},
        {"a null handle", [] { return nullptr; }, true, "Attempt to dereference null ProjectIO::ProjectImplInterfacePtr"},
        {"an empty pointer", [] { return new ImplPtr(); }, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        void* given = c.pointer();
        // A null pointer means two things here: without an expected report nothing is called, as
        // in the first row, and with one the null itself is passed to SetPointer.
        if (given || c.report) CSharp_ProjectImplInterface_SetPointer(m_impl, given);
        // The holder is deleted before Lock is called, so Lock cannot depend on the caller's
        // holder still existing. Deleting null does nothing.
        delete static_cast<ImplPtr*>(given);
        const auto reports = TakeReports();
        if (c.report) {
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_EQ(reports[0].message, c.report);
        } else {
            EXPECT_TRUE(reports.empty());
        }
        // Lock returns a newly allocated shared pointer that the caller owns, hence the delete at
        // the end of the loop.
        void* locked = CSharp_ProjectImplInterface_Lock(m_impl);
        ASSERT_NE(locked, nullptr) << "an empty pointer is still a handle";
        auto* lockedPtr = static_cast<ImplPtr*>(locked);
        EXPECT_EQ(lockedPtr->get(), c.lockedIsTheProject ? m_impl : nullptr);
        if (c.lockedIsTheProject) {
            // A project made from the locked pointer shares the store.
            void* project = CSharp_new_Project__SWIG_1(locked);
            CSharp_Project_SetCitation(project, c.name);
            // The citation is the row's name, so each row needs its own write to reach the store
            // behind m_project.
            EXPECT_EQ(Text(CSharp_Project_GetCitation(m_project)), c.name);
            CSharp_delete_Project(project);
        }
        delete lockedPtr;
    }
    // The implementation's background reads need their own reference back.
    ImplPtr back(own);
    // A local holder is enough, because the implementation keeps only a weak reference; the strong
    // ones are in m_project and own.
    CSharp_ProjectImplInterface_SetPointer(m_impl, &back);
}

TEST_F(ProjectExportsTest, KeysAtTheDatabaseLimitAreRefusedWithoutCuttingThem) {
    // "::dirs::" and the name must fit 1023 bytes; a label's key is the experiment, "::",
    // "labels:: " and the label.
    const std::string fits(1023 - 8, 'e');
    const std::string over(1024 - 8, 'e');
    struct Case {
        const char* name;
        // Performs the write and tells whether it was kept, so false is the expected answer where
        // the key is too long.
        std::function<bool()> stored;
        bool expected;
    };
    // For "default" the key spends 7 + 2 + 9 = 18 bytes before the label. A label of 1005 bytes
    // therefore ends at 1023 and is stored, and one of 1006 needs 1024 and is refused. The tag of
    // 5000 bytes is kept, so its length does not count towards the key.
    const Case cases[] = {
        {"experiment of 1015 bytes", [&] { CSharp_Project_AddExperiment(m_project, fits.c_str());
                                           // Even an empty label needs 1015 + 11 = 1026 bytes
                                           // here, so the label is refused although the
                                           // experiment's own key of 8 + 1015 = 1023 bytes was
                                           // accepted.
                                           return CSharp_Project_CreateLabel(m_project, fits.c_str(), ""); }, false},
        {"experiment of 1016 bytes", [&] { CSharp_Project_AddExperiment(m_project, over.c_str());
                                           // The registration needs 8 + 1016 = 1024 bytes and is
                                           // refused, so the selection that follows must not take
                                           // effect either.
                                           CSharp_Project_SetExperiment(m_project, over.c_str());
                                           return Text(CSharp_Project_GetCurrentExperiment(m_project)) == over; }, false},
        {"label filling the key", [&] { return CSharp_Project_CreateLabel(m_project, "default", std::string(1023 - 18, 'l').c_str()); }, true},
        {"label one byte past", [&] { return CSharp_Project_CreateLabel(m_project, "default", std::string(1024 - 18, 'l').c_str()); }, false},
        {"tag past the key", [&] { return CSharp_ProjectMeta_CreateTag(m_meta, "default", std::string(5000, 't').c_str()) &&
                                          TakeList(CSharp_ProjectMeta_GetTags(m_meta, "default")).size() == 1; }, true},
    };
    for (const Case& c : cases) {
        QvTest::LogRecorder log;
        EXPECT_EQ(c.stored(), c.expected) << c.name;
        if (!c.expected) {
            // A refusal may not be silent. Either text will do, since a call can fail on the key
            // itself or on an experiment that was never registered.
            EXPECT_TRUE(log.Contains("refused") || log.Contains("does not exist")) << c.name << ": " << log.Text();
        }
    }
    // The experiment that fits was registered, and only its registration: its label key is
    // one byte past the limit ("::labels:: " after 1015 bytes), and nothing was cut to fit.
    ProjectIO::DBAccessor db = Handle().GetDBAccessor();
    const std::vector<std::string> dirs = db.GetDirectories();
    EXPECT_NE(std::find(dirs.begin(), dirs.end(), fits), dirs.end());
    EXPECT_EQ(std::find(dirs.begin(), dirs.end(), over), dirs.end());
    for (const std::string& dir : dirs) EXPECT_LE(dir.size(), fits.size());
    // Only the label that exactly fills the key is there; the one a byte longer left nothing
    // behind, not even a shortened form.
    EXPECT_EQ(TakeList(CSharp_Project_GetLabels(m_project, "default")).size(), 1u);
}

TEST_F(ProjectExportsTest, NullArgumentsAreReportedAndChangeNothing) {
    // A valid size and raster for the rows that test a different argument, so the report can be
    // tied to the null one. The rows capture them by reference, so both must outlive the loop.
    void* size = CSharp_new_ivec3(4, 4, 4);
    void* raster = CSharp_Raster_ConstructEmpty__SWIG_0(1, size);
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* message;
    };
    const int status = CSharp_Project_GetStatus(m_project);
    // The message depends on how the parameter is passed: "Attempt to dereference null" or "type
    // is null" for objects, "null string" for text. The first row passes two nulls and expects
    // only the raster's message, so checking stops at the first one.
    const Case cases[] = {
        {"AddBlock raster", [&] { EXPECT_FALSE(CSharp_Project_AddBlock(m_project, nullptr, 0, 0, nullptr, false)); },
         "Attempt to dereference null Raster"},
        {"AddBlock reservation", [&] { EXPECT_FALSE(CSharp_Project_AddBlock(m_project, raster, 0, 0, nullptr, false)); },
         "Attempt to dereference null MemoryReservation"},
        {"GetBlockSynchronous", [&] { EXPECT_EQ(CSharp_ProjectImplInterface_GetBlockSynchronous__SWIG_1(m_impl, 0, 0, nullptr), nullptr); },
         "Attempt to dereference null MemoryReservation"},
        {"Init", [&] { CSharp_Project_Init(m_project, 1, 1, nullptr, 1, 1); }, "Attempt to dereference null glm::ivec3"},
        {"GetMaskRaster text", [&] { EXPECT_EQ(CSharp_Project_GetMaskRaster(m_project, nullptr, size, 1), nullptr); }, "null string"},
        {"GetMaskRaster size", [&] { EXPECT_EQ(CSharp_Project_GetMaskRaster(m_project, "default", nullptr, 1), nullptr); },
         "glm::ivec3 const & type is null"},
        {"SetMaskRaster block size", [&] { EXPECT_FALSE(CSharp_ProjectMeta_SetMaskRaster(m_meta, raster, 1, "default", nullptr)); },
         "glm::ivec3 const & type is null"},
        {"SetPDB matrix", [&] { EXPECT_FALSE(CSharp_Project_SetPDB__SWIG_0(m_project, "default", "1abc", nullptr)); },
         "glm::mat4 const & type is null"},
        {"ImportCountLists", [&] { EXPECT_FALSE(CSharp_Project_ImportCountLists(m_project, nullptr)); },
         "std::vector< std::vector< glm::vec3 > > const & type is null"},
        {"ImportMeshOBJsSync", [&] { EXPECT_FALSE(CSharp_Project_ImportMeshOBJsSync(m_project, "default", nullptr)); },
         "std::vector< boost::filesystem::path > const & type is null"},
        {"ImportSWCGraph", [&] { EXPECT_FALSE(CSharp_ProjectMeta_ImportSWCGraph(m_meta, nullptr)); }, "SWCP::Graph const & type is null"},
        {"CopyShaderSettingsFromProject", [&] { CSharp_Project_CopyShaderSettingsFromProject(m_project, nullptr); },
         "ProjectIO::Project & type is null"},
        {"SetCoordinateFrame", [&] { CSharp_ProjectMeta_SetCoordinateFrame(m_meta, nullptr); },
         "ProjectIO::CoordinateFrame const & type is null"},
        {"ImportCountCSVFromVaa3D", [&] { EXPECT_FALSE(CSharp_Project_ImportCountCSVFromVaa3D(m_project, "default", "a.csv", nullptr)); },
         "Attempt to dereference null glm::vec3 const"},
        {"CreateLabel", [&] { EXPECT_FALSE(CSharp_Project_CreateLabel(m_project, "default", nullptr)); }, "null string"},
    };
    for (const Case& c : cases) {
        c.call();
        const auto reports = TakeReports();
        // Exactly one report for each call, and taking the reports empties the queue for the next
        // row.
        ASSERT_EQ(reports.size(), 1u) << c.name;
        EXPECT_EQ(reports[0].message, c.message) << c.name;
    }
    EXPECT_EQ(CSharp_Project_GetStatus(m_project), status) << "Init did not run";
    // SetPDB was refused for its missing matrix, so it must not have stored an entry under the
    // given name.
    EXPECT_TRUE(TakeList(CSharp_Project_GetPDBs(m_project, "default")).empty());
    CSharp_delete_Raster(raster);
    CSharp_delete_ivec3(size);
}

TEST_F(ProjectExportsTest, CacheSizesAreSixtyFourBitResultsAndThirtyTwoBitArguments) {
    // The largest value a 32-bit argument can hold. Read back as 64 bits it must stay 4294967295
    // and not be sign-extended.
    CSharp_Project_SetMaxCacheSize(m_project, 0xFFFFFFFFu);
    EXPECT_EQ(CSharp_Project_GetMaxCacheSize(m_project), 0xFFFFFFFFull);
    // A limit above 4 GiB set by the engine reads back whole.
    Handle().SetMaxCacheSize(6ull << 30);
    // 6 GiB is 6442450944. A result cut to 32 bits would be 2147483648, which is why the limit is
    // set directly on the engine's object and not through the 32-bit argument.
    EXPECT_EQ(CSharp_Project_GetMaxCacheSize(m_project), 6ull << 30);
    EXPECT_EQ(CSharp_ProjectImplInterface_GetMaxCacheSize(m_impl), 6ull << 30);
    EXPECT_EQ(CSharp_Project_GetCacheSize(m_project), Handle().GetCacheSize());
    EXPECT_TRUE(TakeReports().empty());
}

TEST_F(ProjectExportsTest, AClosedHandleAnswersZeroThroughEveryExport) {
    // The second handle has to be made before the close, because it is what keeps the store alive
    // afterwards. The locked pointer is needed only to construct it.
    void* locked = CSharp_ProjectImplInterface_Lock(m_impl);
    void* copy = CSharp_new_Project__SWIG_1(locked);
    delete static_cast<ImplPtr*>(locked);
    CSharp_Project_Close(m_project);
    // Started after the close, so it records only what the calls on the closed handle log.
    QvTest::LogRecorder log;
    EXPECT_EQ(CSharp_Project_GetStatus(m_project), ProjectIO::PS_INVALID);
    EXPECT_EQ(CSharp_Project_GetFrameCount(m_project), 0);
    EXPECT_FALSE(CSharp_Project_CreateLabel(m_project, "default", "late"));
    EXPECT_EQ(Text(CSharp_Project_GetProjectName(m_project)), "");
    void* block = CSharp_Project_GetBlock(m_project, 0, 0, true);
    // A closed handle still gives a raster object, only an invalid one, and the caller must delete
    // it as usual.
    ASSERT_NE(block, nullptr);
    EXPECT_FALSE(CSharp_Raster_Valid(block));
    CSharp_delete_Raster(block);
    EXPECT_TRUE(log.Contains("Project::GetStatus: the project handle is closed")) << log.Text();
    // Another handle of the store still reaches it.
    EXPECT_EQ(Text(CSharp_Project_GetProjectName(copy)), "meta");
    CSharp_delete_Project(copy);
}

}  // namespace

// A frame of 2-unit voxels over a volume of 10 voxels a side: a point and a length given in
// centred voxels, expressed in each origin and unit the setters choose, and back again.
TEST(CoordinateFrameExports, ConvertsPointsAndLengthsIntoTheChosenFrameAndBack) {
    using Frame = ProjectIO::CoordinateFrame;
    struct Case {
        int origin;
        int units;
        glm::vec3 point;  // (1, 2, 3) in centred voxels, in the frame
        float length;     // 3 voxels, in the frame's units
    };
    // Half of the 10 voxels is 5, so the bottom-left origin turns (1, 2, 3) into (6, 7, 8);
    // physical units then double that to (12, 14, 16). A length has no position, so only the unit
    // changes it: 3 voxels become 6 units whatever the origin.
    const Case cases[] = {
        {Frame::Center, Frame::Voxels, {1, 2, 3}, 3},
        {Frame::Center, Frame::PhysicalUnits, {2, 4, 6}, 6},
        {Frame::BottomLeft, Frame::Voxels, {6, 7, 8}, 3},
        {Frame::BottomLeft, Frame::PhysicalUnits, {12, 14, 16}, 6},
    };
    void* size = CSharp_new_vec3(2, 2, 2);
    void* extent = CSharp_new_vec3(10, 10, 10);
    void* frame = CSharp_new_CoordinateFrame__SWIG_1(size, extent);
    void* point = CSharp_new_vec3(1, 2, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE("origin " + std::to_string(c.origin) + ", units " + std::to_string(c.units));
        // One frame serves all rows, so each row sets both origin and units and nothing carries
        // over from the row before.
        CSharp_CoordinateFrame_SetOrigin(frame, c.origin);
        CSharp_CoordinateFrame_SetUnits(frame, c.units);
        // The last two arguments describe the frame the given point is in; the target is the
        // frame's own origin and units. The call back uses the same pair to say what to return to.
        void* there = CSharp_CoordinateFrame_ToCustomFrame__SWIG_0(frame, point, Frame::Center, Frame::Voxels);
        ASSERT_NE(there, nullptr);
        // Exact comparison is possible because the values are small whole numbers, which a float
        // holds without rounding.
        EXPECT_EQ(*static_cast<glm::vec3*>(there), c.point);
        void* back = CSharp_CoordinateFrame_FromCustomFrame__SWIG_0(frame, there, Frame::Center, Frame::Voxels);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(*static_cast<glm::vec3*>(back), glm::vec3(1, 2, 3));
        CSharp_delete_vec3(back);
        CSharp_delete_vec3(there);
        const float length = CSharp_CoordinateFrame_ToCustomFrame__SWIG_1(frame, 3.0f, Frame::Voxels);
        EXPECT_FLOAT_EQ(length, c.length);
        EXPECT_FLOAT_EQ(CSharp_CoordinateFrame_FromCustomFrame__SWIG_1(frame, length, Frame::Voxels), 3.0f);
    }
    CSharp_delete_vec3(point);
    CSharp_delete_CoordinateFrame(frame);
    CSharp_delete_vec3(extent);
    CSharp_delete_vec3(size);
}

TEST_F(ProjectExportsTest, ANullPointIsReportedAndConvertsNothing) {
    void* frame = CSharp_new_CoordinateFrame__SWIG_0();
    EXPECT_EQ(CSharp_CoordinateFrame_ToCustomFrame__SWIG_0(frame, nullptr, 0, 0), nullptr);
    EXPECT_EQ(CSharp_CoordinateFrame_FromCustomFrame__SWIG_0(frame, nullptr, 0, 0), nullptr);
    // One report for each direction of the conversion; the default-built frame itself is valid, so
    // only the null point can cause them.
    EXPECT_EQ(TakeReportMessages(), (std::vector<std::string>{"glm::vec3 const & type is null", "glm::vec3 const & type is null"}));
    CSharp_delete_CoordinateFrame(frame);
}

// The accessor lists the project's experiment folders, as the metadata holds them now.
TEST_F(ProjectExportsTest, TheAccessorListsTheExperimentFolders) {
    CSharp_Project_AddExperiment(m_project, "second");
    CSharp_Project_AddExperiment(m_project, "third");
    void* accessor = CSharp_Project_GetDBAccessor(m_project);
    ASSERT_NE(accessor, nullptr);
    // The "default" folder exists without being added. The comparison covers the order of the list
    // as well as its contents.
    EXPECT_EQ(TakeList(CSharp_DBAccessor_GetDirectories(accessor)), (std::vector<std::string>{"default", "second", "third"}));
    // A copy shares the open database: a folder deleted later is gone from its list too.
    CSharp_Project_DeleteExperiment(m_project, "second");
    // The same accessor is asked again without being fetched anew, so its answer has to come from
    // the database and not from a list taken when it was made.
    EXPECT_EQ(TakeList(CSharp_DBAccessor_GetDirectories(accessor)), (std::vector<std::string>{"default", "third"}));
    CSharp_delete_DBAccessor(accessor);
}
