// The mesh, tag, review and molecule operations of a project on a scratch database,
// including the background OBJ import and export polled to the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

#include "kzframework/stringencoding.h"
#include "metatestsupport.h"
#include "projectfileio/dbvalues.h"
#include "support/expectassertion.h"

namespace {

using QvTest::ReadFileBytes;
using QvTest::WriteFileBytes;

// Each test gets its own folder and project, so names such as "a" or "tri" can be reused across
// tests. The tests call the project directly; PollToEnd is the one shared step, needed after every
// background import or export before its results are read.
class ProjectMetaMeshesTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test works on a project
    // that did not open.
    void SetUp() override { ASSERT_TRUE(m_project.Opened()); }
    std::string File(const std::string& name) { return (m_dir / name).string(); }
    // Polls the job's percentage until it reports 100 (then the job is released).
    bool PollToEnd(float* last = nullptr) {
        // The limit turns a job that never finishes into a failed test instead of a hanging run.
        // The steady clock is not affected by changes to the system time.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            const float percentage = m_project.GetMeshIOPercentage();
            // Stored before the comparison, so the caller also sees the final 100 and, after a
            // timeout, the percentage at which the job stood.
            if (last) *last = percentage;
            if (percentage >= 100.0f) return true;
            std::this_thread::yield();
        }
        return false;
    }

    // Members are built in the order of declaration and destroyed in reverse. The folder must stay
    // above the project, whose path is derived from it and which has to be gone before the folder
    // is.
    QvTest::ScratchDir m_dir;
    QvTest::MetaProject m_project{m_dir / "db"};
};

// Three vertices and one face, hence the size pair {3, 1} wherever this text is imported. The
// leading comment line checks that the reader skips such lines.
const char* k_triangle = "# one triangle\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

TEST_F(ProjectMetaMeshesTest, ObjImportAndExportRunInTheBackgroundAndArePolledTo100) {
    auto& p = m_project;
    // Without any job the percentage is 0, not 100, so a caller cannot mistake "nothing started"
    // for "finished".
    EXPECT_EQ(p.GetMeshIOPercentage(), 0.0f);
    EXPECT_EQ(p.GetMeshIOItemizedProgress(), std::make_pair(0, 0));
    WriteFileBytes(m_dir / "tri.obj", k_triangle);
    // The upper-case extension must be recognised and stripped like the lower-case one, giving the
    // mesh name "B". Four vertices and two faces tell its entry apart from the triangle's.
    WriteFileBytes(m_dir / "B.OBJ", "v 0 0 0\nv 2 0 0\nv 0 2 0\nv 2 2 0\nf 1 2 3\nf 2 4 3\n");
    // The paths arrive as one text with a path per line. A Windows line break is used here and a
    // bare newline below, so both separators are covered.
    ASSERT_TRUE(p.ImportMeshOBJs("default", File("tri.obj") + "\r\n" + File("B.OBJ")));
    float last = 0.0f;
    ASSERT_TRUE(PollToEnd(&last));
    EXPECT_EQ(last, 100.0f);
    EXPECT_EQ(p.GetMeshIOPercentage(), 0.0f);  // released after reporting 100
    EXPECT_EQ(p.GetMeshIOName(), "");
    const std::map<std::string, std::pair<int, int>> sizes{{"B", {4, 2}}, {"tri", {3, 1}}};
    EXPECT_EQ(p.GetMeshNamesAndSizes("default"), sizes);

    // Names and paths are matched by position: "tri" goes to the first path, "B" to the second. A
    // foreign extension is replaced, so tri-out.stl is written as tri-out.obj, while b-out has no
    // extension and keeps its name.
    ASSERT_TRUE(p.ExportMeshOBJs("default", "tri\nB", File("tri-out.stl") + "\n" + File("b-out")));
    ASSERT_TRUE(PollToEnd());
    EXPECT_EQ(ReadFileBytes(m_dir / "tri-out.obj"), "v 0.000000 0.000000 0.000000\nv 1.000000 0.000000 0.000000\n"
                                                    "v 0.000000 1.000000 0.000000\nf 1 2 3\n");
    // Compares the text from the first face line on. The indices still start at 1 and the faces
    // keep their order from the import.
    EXPECT_EQ(ReadFileBytes(m_dir / "b-out").substr(ReadFileBytes(m_dir / "b-out").find("f ")), "f 1 2 3\nf 2 4 3\n");

    // The progress texts of a finished job, read before the release.
    ASSERT_TRUE(p.ExportMeshOBJs("default", "tri", File("again.stl")));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // This wait must not ask for the percentage: the call that returns 100 releases the job, and
    // the item counts and name would be gone before they could be compared. The name shown is the
    // requested one, still ending in .stl.
    while (p.GetMeshIOItemizedProgress() != std::make_pair(1, 1) || p.GetMeshIOName() != "again.stl") {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        std::this_thread::yield();
    }
    // Collects the 100 that the loop above left untouched and so releases the job before the next
    // one starts.
    ASSERT_TRUE(PollToEnd());

    // The synchronous import, and an empty path from a trailing line break.
    WriteFileBytes(m_dir / "c.obj", k_triangle);
    EXPECT_TRUE(p.ImportMeshOBJsSync("default", {(m_dir / "c.obj").wstring()}));
    EXPECT_EQ(p.GetMeshNamesAndSizes("default").count("c"), 1u);
    // The trailing newline leaves an empty second entry. It must neither make the start fail nor
    // keep the job from reaching 100.
    ASSERT_TRUE(p.ImportMeshOBJs("default", File("c.obj") + "\n"));
    ASSERT_TRUE(PollToEnd());
}

TEST_F(ProjectMetaMeshesTest, ACancelledExportLeavesNoFile) {
    auto& p = m_project;
    std::string big;
    // The many vertices make the export long, so that the cancel has a chance to arrive while it
    // is still under way.
    for (int i = 0; i < 300000; ++i) big += "v " + std::to_string(i) + " 0 0\n";
    big += "f 1 2 3\n";
    WriteFileBytes(m_dir / "big.obj", big);
    ASSERT_TRUE(p.ImportMeshOBJsSync("default", {(m_dir / "big.obj").wstring()}));
    std::filesystem::create_directory(m_dir / "out");
    ASSERT_TRUE(p.ExportMeshOBJs("default", "big", File("out/big.obj")));
    p.CancelMeshIO();
    // A cancelled job also has to be polled to 100. That releases it, and only then is the folder
    // inspected, when no writer can still be adding or removing a file.
    ASSERT_TRUE(PollToEnd());
    EXPECT_TRUE(std::filesystem::is_empty(m_dir / "out"));
    // The next job runs to its end.
    ASSERT_TRUE(p.ExportMeshOBJs("default", "big", File("out/big.obj")));
    ASSERT_TRUE(PollToEnd());
    const std::string written = ReadFileBytes(m_dir / "out" / "big.obj");
    // 300000 vertex lines and one face line make 300001 line breaks. Together with the last eight
    // bytes this shows that the earlier cancel did not cut the second export short.
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 300001);
    EXPECT_EQ(written.substr(written.size() - 8), "f 1 2 3\n");
}

// File names are bytes: OBJ files in a folder named in UTF-8 or in Latin-1 are imported and
// exported at exactly those bytes by the background jobs and the synchronous import, under the
// C locale (where the C++ library cannot widen such names) and under UTF-8.
TEST_F(ProjectMetaMeshesTest, NonAsciiPathsKeepTheirBytesWhateverTheLocale) {
    auto& p = m_project;
    const std::string mesh = "s\xC3\xA4mple";
    const std::string triangleOut = "v 0.000000 0.000000 0.000000\nv 1.000000 0.000000 0.000000\n"
                                    "v 0.000000 1.000000 0.000000\nf 1 2 3\n";
    for (const char* locale : {"C", "C.UTF-8"}) {
        // The same folder name in two encodings: the first spells each accented letter with two
        // bytes, the second with one, which is not valid UTF-8.
        for (const std::string folderName : {"pr\xC3\xB8ve \xC3\xBC", "pr\xF8ve \xFC"}) {
            SCOPED_TRACE(std::string(locale) + " " + folderName);
            // The locale is part of the folder name, so the four rounds never share a folder and
            // the exact listing at the end of a round sees that round's files alone.
            const std::filesystem::path folder = m_dir / (folderName + " " + locale);
            ASSERT_TRUE(std::filesystem::create_directory(folder));
            QvTest::ScopedLocale scoped(locale);
            // The C locale exists on every system, so failing to set it is an error; only the
            // other one may be skipped.
            ASSERT_TRUE(scoped.Ok() || std::string(locale) != "C");
            if (!scoped.Ok()) continue;  // a system without C.UTF-8
            // Meshes of the previous round would otherwise still be in the project and break the
            // comparison with the complete map below.
            p.DeleteAllMeshes("default");
            WriteFileBytes(folder / (mesh + ".obj"), k_triangle);
            WriteFileBytes(folder / "\xE9t\xE9.obj", k_triangle);  // a Latin-1 file name as well

            ASSERT_TRUE(p.ImportMeshOBJs("default", (folder / (mesh + ".obj")).string() + "\n" + (folder / "\xE9t\xE9.obj").string()));
            ASSERT_TRUE(PollToEnd());
            const std::map<std::string, std::pair<int, int>> both{{mesh, {3, 1}}, {"\xE9t\xE9", {3, 1}}};
            EXPECT_EQ(p.GetMeshNamesAndSizes("default"), both);

            ASSERT_TRUE(p.ExportMeshOBJs("default", mesh + "\n\xE9t\xE9", (folder / "\xC3\xB6ut.obj").string() + "\n" +
                                                                             (folder / "\xF6ut2.obj").string()));
            ASSERT_TRUE(PollToEnd());
            EXPECT_EQ(ReadFileBytes(folder / "\xC3\xB6ut.obj"), triangleOut);
            EXPECT_EQ(ReadFileBytes(folder / "\xF6ut2.obj"), triangleOut);

            // The synchronous import takes wide text that carries the bytes.
            p.DeleteAllMeshes("default");
            EXPECT_TRUE(p.ImportMeshOBJsSync("default", {StringEncoding::BytesToWide((folder / "\xF6ut2.obj").native())}));
            EXPECT_EQ(p.GetMeshNamesAndSizes("default"), (std::map<std::string, std::pair<int, int>>{{"\xF6ut2", {3, 1}}}));

            // Comparing the whole listing, byte for byte, also catches an additional file written
            // under a converted name, which reading the expected files alone would miss.
            std::set<std::string> names;
            for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().native());
            const std::set<std::string> expected{mesh + ".obj", "\xE9t\xE9.obj", "\xC3\xB6ut.obj", "\xF6ut2.obj"};
            EXPECT_EQ(names, expected);
        }
    }
}

TEST_F(ProjectMetaMeshesTest, RenameHandlesSameNamesColonsAndMissingColours) {
    auto& p = m_project;
    WriteFileBytes(m_dir / "a.obj", k_triangle);
    ASSERT_TRUE(p.ImportMeshOBJsSync("default", {(m_dir / "a.obj").wstring()}));
    ASSERT_TRUE(p.Db().WriteExperimentValue("meshTransform::a", glm::mat4(2.0f)));
    // Where the geometry's blocks may be cut goes with the geometry.
    ASSERT_TRUE(p.Db().Put("default::meshParts::a", "cuts"));
    // The raw record is kept so that later checks can show a rename moves the geometry unchanged
    // rather than encoding it again.
    const std::string data = p.Stored("default::meshes::a");

    p.RenameMesh("default", "a", "a");  // nothing to do
    EXPECT_EQ(p.Stored("default::meshes::a"), data);
    // A name the record keys cannot hold is refused; the mesh stays where it was.
    p.RenameMesh("default", "a", std::string(237, 'x'));
    EXPECT_EQ(p.Stored("default::meshes::a"), data);
    EXPECT_FALSE(p.Has("default::meshes::" + std::string(237, 'x')));

    p.RenameMesh("default", "a", "cell:1");
    EXPECT_FALSE(p.Has("default::meshes::a"));
    EXPECT_FALSE(p.Has("default::meshTransform::a"));
    // The new name holds a single colon while the keys separate their parts with two, so the name
    // has to be taken as everything after the last separator, not split at each colon.
    EXPECT_EQ(p.Stored("default::meshes::cell:1"), data);
    EXPECT_FALSE(p.Has("default::meshParts::a"));
    EXPECT_EQ(p.Stored("default::meshParts::cell:1"), "cuts");
    EXPECT_FALSE(p.Has("default::meshColors::cell:1"));  // no colour was stored
    // The fallback is the identity matrix and the stored one has 2 on its diagonal, so a transform
    // lost in the rename would show up here.
    EXPECT_EQ(p.Db().ReadExperimentValue("meshTransform::cell:1", glm::mat4(1.0f)), glm::mat4(2.0f));
    // Names holding ':' are listed whole and can be renamed again.
    EXPECT_EQ(p.GetMeshNamesAndSizes("default").begin()->first, "cell:1");
    ASSERT_TRUE(p.SetMeshColor("default", "cell:1", 0x00FF8000));
    // The colour is given without its top byte and comes back with it filled: 0x00FF8000 becomes
    // 0xFFFF8000, which is -32768 as a signed int. The database holds the channels as 255, 128, 0.
    EXPECT_EQ(p.GetMeshColors("default").at("cell:1"), int(0xFFFF8000));
    p.RenameMesh("default", "cell:1", "b");
    EXPECT_EQ(p.GetMeshColors("default").at("b"), -32768);
    EXPECT_EQ(p.Db().ReadExperimentValue("meshColors::b", glm::vec3(0.0f)), glm::vec3(255, 128, 0));

    ASSERT_TRUE(p.RandomizeMeshColors("default"));
    // The fallback of -1 lies outside the accepted range, so a missing colour record fails the
    // check below.
    const glm::vec3 random = p.Db().ReadExperimentValue("meshColors::b", glm::vec3(-1.0f));
    EXPECT_TRUE(random.x >= 0 && random.x <= 255 && random.y >= 0 && random.z >= 0);

    EXPECT_EQ(p.Stored("default::meshParts::b"), "cuts");
    p.DeleteAllMeshes("default");
    EXPECT_TRUE(p.GetMeshNamesAndSizes("default").empty());
    EXPECT_FALSE(p.Has("default::meshParts::b"));
    EXPECT_TRUE(p.Has("default::meshTransform::b"));  // kept by the bulk delete
    // Deleting by name clears the leftover transform even though the mesh itself has already been
    // removed.
    p.DeleteMeshByName("default", "b");
    EXPECT_FALSE(p.Has("default::meshTransform::b"));
}

TEST_F(ProjectMetaMeshesTest, TagsOfTheProjectAndOfMeshes) {
    auto& p = m_project;
    EXPECT_TRUE(p.GetTags("default").empty());
    EXPECT_TRUE(p.CreateTag("default", "axon"));
    EXPECT_TRUE(p.CreateTag("default", "soma"));
    EXPECT_FALSE(p.CreateTag("default", "axon"));
    EXPECT_EQ(p.GetTags("default"), (std::vector<std::string>{"axon", "soma"}));

    // A tag must exist in the project before a mesh can take it, and the refusal leaves no empty
    // record behind.
    EXPECT_FALSE(p.AddTagToMesh("default", "unknown", "m"));
    EXPECT_FALSE(p.Has("default::meshSpecificTags::m"));
    EXPECT_TRUE(p.AddTagToMesh("default", "axon", "m"));
    // Adding a tag the mesh already has succeeds without storing it twice, unlike CreateTag, which
    // answers false for a duplicate.
    EXPECT_TRUE(p.AddTagToMesh("default", "axon", "m"));
    EXPECT_EQ(p.GetMeshTags("default", "m"), std::vector<std::string>{"axon"});

    p.SetTagOpacity("default", "axon", 0.25f);
    EXPECT_EQ(p.Db().ReadExperimentValue("tagOpacities::axon", 1.0f), 0.25f);
    EXPECT_FALSE(p.DeleteTag("default", "unknown"));
    EXPECT_TRUE(p.DeleteTag("default", "axon"));
    EXPECT_FALSE(p.Has("default::tagOpacities::axon"));
    EXPECT_EQ(p.GetTags("default"), std::vector<std::string>{"soma"});
    EXPECT_EQ(p.GetMeshTags("default", "m"), std::vector<std::string>{"axon"});  // stays on the mesh
    // The tag can still be taken off the mesh after the project has dropped it; a second removal
    // finds nothing and answers false.
    EXPECT_TRUE(p.RemoveTagFromMesh("default", "axon", "m"));
    EXPECT_FALSE(p.RemoveTagFromMesh("default", "axon", "m"));
    EXPECT_TRUE(p.GetMeshTags("default", "m").empty());
}

TEST_F(ProjectMetaMeshesTest, ReviewJsonGoesInAndOut) {
    auto& p = m_project;
    EXPECT_EQ(p.GetNumberOfReviewedMeshes("default"), 0);
    EXPECT_FALSE(p.ExportMeshReviewJSON("default", File("none.json")));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "none.json"));

    WriteFileBytes(m_dir / "review.json",
                   "// graded by hand\n{\"meshReview\": [{\"grade\": \"Good\"}, {\"grade\": \"Bad\"}, {\"grade\": \"Maybe\"}]}");
    ASSERT_TRUE(p.ImportMeshReviewJSON("default", File("review.json")));
    // Of the three entries, "Good" and "Bad" count as reviewed and "Maybe" does not, though it is
    // stored all the same.
    EXPECT_EQ(p.GetNumberOfReviewedMeshes("default"), 2);
    const std::string stored = p.Stored("default::meshReview");
    // The text starts after the record's first four bytes. It is stored in compact form and
    // without the comment, whereas the export below writes it indented.
    EXPECT_EQ(stored.substr(4), "{\"meshReview\":[{\"grade\":\"Good\"},{\"grade\":\"Bad\"},{\"grade\":\"Maybe\"}]}\n");

    ASSERT_TRUE(p.ExportMeshReviewJSON("default", File("out.json")));
    EXPECT_EQ(ReadFileBytes(m_dir / "out.json"),
              "{\n   \"meshReview\" : [\n      {\n         \"grade\" : \"Good\"\n      },\n      {\n         \"grade\" : \"Bad\"\n"
              "      },\n      {\n         \"grade\" : \"Maybe\"\n      }\n   ]\n}\n");

    WriteFileBytes(m_dir / "broken.json", "{\"meshReview\": [");
    {
        QvTest::LogRecorder log;
        EXPECT_FALSE(p.ImportMeshReviewJSON("default", File("broken.json")));
        EXPECT_TRUE(log.Contains("Error parsing json file\n"));
    }
    EXPECT_EQ(p.Stored("default::meshReview"), stored);
    WriteFileBytes(m_dir / "other.json", "{\"somethingElse\": 1}");
    // Valid JSON without a "meshReview" member is accepted, but the stored review stays as it was.
    EXPECT_TRUE(p.ImportMeshReviewJSON("default", File("other.json")));
    EXPECT_EQ(p.Stored("default::meshReview"), stored);
    EXPECT_FALSE(p.ImportMeshReviewJSON("default", File("missing.json")));

    EXPECT_TRUE(p.DeleteMeshReview("default"));
    EXPECT_EQ(p.GetNumberOfReviewedMeshes("default"), 0);
}

TEST_F(ProjectMetaMeshesTest, MoleculePlacements) {
    QvTest::ExpectAssertion reported;  // bad input on purpose: the engine reports it
    auto& p = m_project;
    ASSERT_TRUE(p.SetPDB("default", "1abc", glm::mat4(1.0f)));
    ASSERT_TRUE(p.SetPDB("default", "2xyz", glm::mat4(3.0f)));
    // A placement is stored as the bare matrix: 16 floats of 4 bytes make 64.
    EXPECT_EQ(p.Stored("default::pdb::2xyz").size(), 64u);
    EXPECT_EQ(p.GetPDBs("default"), (std::vector<std::string>{"1abc", "2xyz"}));
    EXPECT_TRUE(p.DeletePDB("default", "1abc"));
    EXPECT_EQ(p.GetPDBs("default"), std::vector<std::string>{"2xyz"});
    QvTest::DialogScript dialogs;
    EXPECT_TRUE(p.GetPDBs("missing").empty());
    // The import is refused before a job starts, so the percentage stays 0 and nothing has to be
    // polled.
    EXPECT_FALSE(p.ImportMeshOBJs("missing", "a.obj"));
    EXPECT_EQ(p.GetMeshIOPercentage(), 0.0f);
}

}  // namespace
