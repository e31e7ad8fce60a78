// The colours and render settings of an open volume project reach the project made from its
// region through the export, as the engine's own copy puts them; the arguments a host can get
// wrong are reported.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bindings/hostfixture.h"
#include "projects/voxelproject/gl/projecttestsupport.h"
#include "storage/conversiondriver/projectextractorreader.h"
#include "volume/renderschemes/renderschemes.h"
#include "rendering/kzshader/kzshadermanager.h"
#include "projectfileio/dbaccessor.h"
#include "projects/voxelproject/voxelproject.h"
#include "projects/voxelproject/voxelprojectextractorsource.h"
#include "support/gltestsupport.h"
#include "support/testsupport.h"
#include "support/openedproject.h"

namespace {

// Sends the exports' argument reports into a static list, so a test can check which reports came
// as well as that none did.
class CopyColorsExport : public QvTest::GLTest {
protected:
    void SetUp() override {
        QvTest::GLTest::SetUp();
        QvTest::LoadShippedRenders();
        ASSERT_FALSE(RenderSchemes::GetRenders().empty());
        // One handler takes all three callback slots, so s_nulls keeps the messages in call order
        // but not which slot each came through.
        SWIGRegisterExceptionArgumentCallbacks_libQvistor(&OnNull, &OnNull, &OnNull);
        s_nulls.clear();
    }
    // The callbacks and the shader folder are process-wide, so both are put back here; otherwise a
    // later test would report into this fixture's list.
    void TearDown() override {
        QvBindings::ResetCallbacksForTest();
        KZ::ShaderManager::GetInstance().SetShaderFolder("");
        QvTest::GLTest::TearDown();
    }
    // Static because it is registered as a plain function pointer. A null message is stored as
    // "<null>", since a std::string must not be built from a null pointer.
    static void OnNull(const char* message, const char*) { s_nulls.push_back(message ? message : "<null>"); }
    static inline std::vector<std::string> s_nulls;
};

// Every value the region's project holds under its experiment, by key.
std::map<std::string, std::string> Texts(ProjectIO::Project project, const std::vector<std::string>& keys) {
    ProjectIO::DBAccessor db = project.GetDBAccessor();
    std::map<std::string, std::string> texts;
    // Each project is read under its own current experiment, while the map is keyed without it, so
    // the maps of two projects can be compared directly.
    for (const std::string& key : keys) texts[key] = db.GetString(db.GetCurrentExperiment() + "::" + key);
    return texts;
}

TEST_F(CopyColorsExport, TheRegionProjectGetsTheColoursAndRenderSettings) {
    QvTest::ScratchHome home;
    QvTest::ScratchDir dir;
    ASSERT_TRUE(QvTest::MakeProject(dir.Path(), "rgb", 3, 1));
    QvTest::RecordingSession session;
    VoxelProject project(&session, false);
    project.Init();
    project.ResetFrameHz();
    ASSERT_TRUE(project.OpenProjectFile((dir / "rgb" / "rgb.qvg").string().c_str(), false, true));
    ProjectIO::DBAccessor source = project.GetProjectFile().GetDBAccessor();
    const std::string sourceExperiment = source.GetCurrentExperiment();
    // Three different values, so the result shows which entries were taken and in what order.
    ASSERT_TRUE(ProjectIO::DBAccessor::PutIntList(source, (sourceExperiment + "::lorSwitch::").c_str(), {31, 32, 33}));
    RenderSchemes::Render* render = project.GetRenderSchemes()->GetCurrentRender();
    ASSERT_NE(render, nullptr);
    const std::string prefix = "renders2::" + render->GetName() + "::";
    std::vector<std::string> keys = {"lorSwitch::"};
    for (const auto& [name, text] : render->ToMap()) keys.push_back(prefix + name);

    ProjectIO::Project roi = QvTest::CreatedOrRefused(ProjectIO::CreateProject(dir.Path(), "roi"));
    ProjectIO::Project reference = QvTest::CreatedOrRefused(ProjectIO::CreateProject(dir.Path(), "reference"));
    // Indices into the source list, deliberately not ascending: 2 then 0 picks 33 then 31 from
    // {31, 32, 33}, so a copy that kept the source order would fail below.
    std::vector<int> kept = {2, 0};
    EXPECT_TRUE(CSharp_ProjectExtractorReader_CopyColorsToROIProject(&project, &roi, 2, &kept));
    // The engine's own copy with the same preset and list, into a second project, gives the
    // expected values.
    ASSERT_TRUE(ProjectExtractorReader::CopyColorsToROIProject(*MakeProjectExtractorSource(&project), reference, 2, kept));
    ProjectIO::DBAccessor roiDb = roi.GetDBAccessor();
    EXPECT_EQ(ProjectIO::DBAccessor::GetIntList(roiDb, (roiDb.GetCurrentExperiment() + "::lorSwitch::").c_str(), {}),
              (std::vector<int>{33, 31}));
    const auto copied = Texts(roi, keys);
    EXPECT_EQ(copied, Texts(reference, keys));
    int settings = 0;
    // Two projects that both received nothing would also compare equal, so this counts the
    // non-empty render settings; the prefix leaves out lorSwitch.
    for (const auto& [key, text] : copied) settings += key.starts_with(prefix) && !text.empty();
    EXPECT_GT(settings, 0) << "no render setting reached the region's project";
    EXPECT_TRUE(s_nulls.empty());

    // A null list or project is reported; no volume project, or a preset that does not
    // exist, is refused (logged).
    QvTest::LogRecorder log;
    EXPECT_FALSE(CSharp_ProjectExtractorReader_CopyColorsToROIProject(&project, &roi, 2, nullptr));
    EXPECT_FALSE(CSharp_ProjectExtractorReader_CopyColorsToROIProject(&project, nullptr, 2, &kept));
    // The list was empty until these two calls, so it must hold exactly their reports, in call
    // order.
    EXPECT_EQ(s_nulls, (std::vector<std::string>{"std::vector< int > const & type is null",
                                                 "Attempt to dereference null ProjectIO::Project"}));
    EXPECT_FALSE(CSharp_ProjectExtractorReader_CopyColorsToROIProject(nullptr, &roi, 2, &kept));
    EXPECT_TRUE(log.Contains("there is no volume project")) << log.Text();
    // The project, target and list are valid here, so only the preset number 14 can cause the
    // refusal.
    EXPECT_FALSE(CSharp_ProjectExtractorReader_CopyColorsToROIProject(&project, &roi, 14, &kept));
    EXPECT_TRUE(log.Contains("does not exist")) << log.Text();
}

}  // namespace
