// The base project's placement, bounding-box fade and background geometry fill.
#include "projects/baseproject.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "configsettings/configmanager.h"
#include "projects/voxelproject/usercoordinateframetransformation.h"
#include "support/testsupport.h"
#include "taskmanager/taskmanager.h"

namespace {

// The smallest concrete project: it supplies what the tests need from a derived class, a
// transformation and a box of 10 x 20 x 40, and draws nothing. The base's own placement, fade and
// fill can then be driven by hand.
class PlainProject : public BaseProject {
public:
    explicit PlainProject(bool attached = false) : BaseProject(nullptr, attached) {
        m_transformation = std::make_unique<UserCoordinateFrameTransformation>();
        m_transformation->SetBoundingBox({glm::vec3(0.0f), glm::vec3(10.0f, 20.0f, 40.0f)});
    }
    // Runs while the object is still a whole PlainProject. Once this body ends, virtual calls no
    // longer reach the overrides, so the geometry has to be locked here and not later.
    ~PlainProject() override { LockGeometryForClosing(); }
    Type GetType() const override { return Type::Base; }
    void OnNonUIRender(int, bool, KZ::Camera&, KZ::DepthKey*) override {}
};

// Sets a boolean setting for one scope and puts the old value back, also when a failed ASSERT
// leaves the test early. The old value is read in the initialiser list, before the body overwrites
// it.
class ScopedBool {
public:
    ScopedBool(const char* name, bool value) : m_name(name), m_saved(ConfigManager::GetBoolVariable(name)) {
        ConfigManager::SetBoolVariable(name, value);
    }
    ~ScopedBool() { ConfigManager::SetBoolVariable(m_name, m_saved); }

private:
    // Kept as a pointer, not a copy: the name must outlive the object, as a string literal does.
    const char* m_name;
    bool m_saved;
};

}  // namespace

TEST(BaseProject, PlacementFallsBackToTheFitAndMovesAnAttachedProjectAside) {
    // Both have the same box and no default placement, so both get the same fit. What differs
    // below comes from the attached flag alone: 1.42 along x and nothing along z.
    PlainProject main, attached(true);
    main.ResetPositionInRoom();
    attached.ResetPositionInRoom();
    EXPECT_TRUE(main.GetIsTransformationDirty());
    const glm::vec3 p = main.GetTransformation()->GetPosition();
    EXPECT_NEAR(attached.GetTransformation()->GetPosition().x - p.x, 1.42f, 1e-5f);
    EXPECT_NEAR(attached.GetTransformation()->GetPosition().z, p.z, 1e-5f);

    // Once defaults are set, the next reset takes them instead of the fit.
    main.SetProjectDefaultScale(2.0f);
    main.SetProjectDefaultPosition(glm::vec3(1.0f, 2.0f, 3.0f));
    main.ResetPositionInRoom();
    EXPECT_FLOAT_EQ(main.GetTransformation()->GetScale(), 2.0f);
    EXPECT_EQ(main.GetTransformation()->GetPosition(), glm::vec3(1.0f, 2.0f, 3.0f));
}

TEST(BaseProject, TheBoundingBoxFadesOutOverFiveSeconds) {
    ScopedBool show("showBoundingBox", true);
    PlainProject project;
    project.FadeBoundingBox();
    project.SetBoundingBoxEnabled(false, glm::ivec4(1, 2, 3, 4));
    EXPECT_TRUE(project.GetIsBoundingBoxFading()) << "hiding is ignored while fading";
    // 49 steps of 0.1 make 4.9 s, just short of the five, so the box still shows.
    for (int i = 0; i < 49; ++i) project.Update(0.1f);
    EXPECT_TRUE(project.GetIsBoundingBoxEnabled());
    EXPECT_GT(project.GetBoundingBoxColor().a, 0);
    // Two steps, to 5.1 s: after one, the float sum of fifty 0.1s could fall on either side of 5.
    project.Update(0.1f);
    project.Update(0.1f);
    EXPECT_FALSE(project.GetIsBoundingBoxEnabled());
    EXPECT_EQ(project.GetBoundingBoxColor().a, 0);

    project.FadeBoundingBox();
    // Showing the box, unlike hiding it, ends a running fade and applies the given colour at once.
    project.SetBoundingBoxEnabled(true, glm::ivec4(1, 2, 3, 4));
    EXPECT_FALSE(project.GetIsBoundingBoxFading());
    EXPECT_TRUE(project.GetIsBoundingBoxEnabled());
    EXPECT_EQ(project.GetBoundingBoxColor(), glm::ivec4(1, 2, 3, 4));
    TaskManager::GetInstance().WaitUntilIdle();
}

TEST(BaseProject, RotationTurnsAboutTheProjectsOwnPosition) {
    PlainProject project;
    project.ResetPositionInRoom();
    const glm::vec3 before = project.GetTransformation()->GetPosition();
    project.SetRotateZ(true);
    project.Update(1.0f);
    EXPECT_NEAR(glm::length(project.GetTransformation()->GetPosition() - before), 0.0f, 1e-5f);
    const glm::mat4 R = project.GetTransformation()->GetRotation();
    // R[0][1] is column 0, row 1, the sine of a turn about z. One second gives -0.5 radians, so
    // about -0.479.
    EXPECT_NEAR(R[0][1], std::sin(-0.5f), 1e-4f);
    TaskManager::GetInstance().WaitUntilIdle();
}

// A project destroyed while its background fill is queued or running: the fill must not
// touch it afterwards (run under ThreadSanitizer by scripts/tsan-tests.sh).
TEST(BaseProject, DestroyDuringFillIsSafe) {
    // Each round takes one of three timings: destroy right after the first update, yield once
    // before it, or let one fill finish and start another. Many rounds are needed because the
    // overlap depends on the scheduler.
    for (int i = 0; i < 1000; ++i) {
        auto project = std::make_unique<PlainProject>();
        project->Update(0.016f);
        if (i % 3 == 1) std::this_thread::yield();
        if (i % 3 == 2) {
            // Wait (bounded) for the first fill so the second one races with the destruction.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (project->GetFinishedFillCount() == 0 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            project->Update(0.016f);
        }
        project.reset();
    }
    // Drains the tasks that outlived their projects, so that a late access happens inside this
    // test and not in a later one.
    TaskManager::GetInstance().WaitUntilIdle();
}
