/*
 * Checks that placing a small raster into an already converted project changes the voxels its
 * transform covers and leaves the rest as they were. The fixture converts a synthetic volume to
 * disk and drops the handle. Place then opens the project again, writes one fragment and returns
 * the failure text, and CheckProject opens it once more and compares what is stored with the
 * synthetic values overlaid by the fragment. That order matters, because a handle that has just
 * done the conversion refuses fragments. The last test checks the box and translation helpers on
 * matrices alone, without a project.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>

#include <glm/gtc/matrix_transform.hpp>

#include "storage/conversiondriver/conversiondriver.h"
#include "storage/conversiondriver/fragmentgeometry.h"
#include "projectfileio/projectio.h"
#include "projectlevels.h"
#include "support/testsupport.h"
#include "syntheticsource.h"
#include "support/openedproject.h"

namespace {

using QvTest::FirstPyramidDifference;
using QvTest::SyntheticSource;

// A fragment whose voxel (x, y, z) holds a value no project voxel holds.
uint32_t FragmentValue(int x, int y, int z) { return 50000u + uint32_t(x + 100 * y + 7 * z); }

// Fills the raster row by row through GetScanLinePtr, so row padding does not matter. The default
// R16 matches the UINT16 project; the R8 variant serves as a fragment whose voxel format must be
// refused.
Raster MakeFragment(glm::ivec3 size, Raster::DataType type = Raster::R16) {
    Raster r = Raster::ConstructEmpty(type, size);
    const size_t bytes = r.GetBytesPerVoxel();
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x) {
                const uint32_t v = FragmentValue(x, y, z);
                // Copies the low bytes of v, which relies on a little-endian host. For R16 that is
                // two bytes, enough for the values here: voxel (19, 11, 4) gives 50000 + 19 + 1100
                // + 28 = 51147, below 65536.
                std::memcpy(r.GetScanLinePtr(y, z) + bytes * x, &v, std::min<size_t>(bytes, 4));
            }
    return r;
}

class ImageFragmentTest : public ::testing::Test {
protected:
    // A 64 x 64 x 16 project of 16 x 16 x 4 blocks (pyramid height 2), converted and closed.
    void SetUp() override {
        m_source = std::make_shared<SyntheticSource>(m_size, 1, ProjectIO::UINT16, true);
        ProjectIO::Project project = QvTest::CreatedOrRefused(ProjectIO::CreateProject(m_dir.Path(), "p"));
        ConversionDriver driver;
        // A 16 x 16 x 4 block holds 1024 voxels and fits this limit, while doubling any one side
        // would give 2048 and exceed it. The small blocks give the project coarser levels to
        // check.
        driver.SetMaxBlockVoxels(2000);
        driver.SetInput(DataProvider(m_source));
        driver.SetOutput(project);
        (void)driver.Start();
        ASSERT_FALSE(!driver.GetOutcome().IsOk()) << driver.GetOutcome().GetMessage();
    }

    uint32_t Base(int x, int y, int z) const { return m_source->Value(x, y, z, 0); }

    // Places the fragment into the reopened project; the failure text, empty on success.
    std::string Place(const Raster& fragment, const glm::mat4& transform, int frame = 0) {
        // A fresh handle for each placement, closed again on return, so that CheckProject
        // afterwards sees what reached the disk.
        ProjectIO::Project project = QvTest::OpenProjectLogged(m_dir / "p");
        EXPECT_EQ(project.GetStatus(), ProjectIO::PS_VALID);
        ConversionDriver driver;
        driver.SetOutput(project);
        (void)driver.AddImageFragment(fragment, transform, frame);
        // Progress must end at 100 for refused fragments too, since the refusal tests also come
        // through here.
        EXPECT_EQ(driver.GetPercentage(), 100.0f);
        return !driver.GetOutcome().IsOk() ? driver.GetOutcome().GetMessage() : std::string();
    }

    // Every level of the project as it is on disk against the base volume overlaid by
    // `landing`, which names the fragment voxel that a project voxel must hold.
    std::string CheckProject(const std::function<std::optional<glm::ivec3>(int, int, int)>& landing) {
        ProjectIO::Project project = QvTest::OpenProjectLogged(m_dir / "p");
        if (project.IsEmpty()) return "the project does not open";
        // Two doublings of a 16 x 16 x 4 block give 64 x 64 x 16, exactly the volume, so Base is
        // not asked for voxels beyond it.
        EXPECT_EQ(project.GetPyramidHeight(), 2);
        return FirstPyramidDifference(project, 0, [&](int x, int y, int z) {
            const auto f = landing(x, y, z);
            return f ? FragmentValue(f->x, f->y, f->z) : Base(x, y, z);
        });
    }

    QvTest::ScratchHome m_home;
    QvTest::ScratchDir m_dir;
    const glm::ivec3 m_size{64, 64, 16};
    // Shared with the DataProvider during conversion and kept afterwards, because Base reads the
    // expected values from it.
    std::shared_ptr<SyntheticSource> m_source;
};

// The range is half-open: for size (20, 12, 5), (19, 11, 4) is inside and (20, 0, 0) is not.
bool Inside(glm::ivec3 p, glm::ivec3 size) {
    return glm::all(glm::greaterThanEqual(p, glm::ivec3(0))) && glm::all(glm::lessThan(p, size));
}

TEST_F(ImageFragmentTest, PlacedFragmentsLandOnTheirVoxelsAndEveryCoarserLevelFollows) {
    struct Case {
        const char* name;
        glm::ivec3 size;
        glm::mat4 transform;
        // Project voxel -> fragment voxel.
        std::function<glm::ivec3(glm::ivec3)> toFragment;
    };
    // The turn maps a fragment cell with y in [0, 1) to x in (-1, 0], hence the extra -1 in the
    // mapping below. Project voxel (29, 8, 2) takes fragment voxel (0, 0, 0), and (28, 8, 2) takes
    // (0, 1, 0).
    const glm::vec3 t(30.0f, 8.0f, 2.0f);
    // The mappings are written out by hand instead of inverting the matrix, so they check the
    // transform independently. The clipped case leaves x 0 to 14, y 50 to 63 and z 14 to 15. In
    // the half-voxel case project x 40 has its centre at 40.5 and takes fragment x 0, while x 39
    // gives -1 and keeps its base value.
    const Case cases[] = {
        // Across the borders of leaves in every axis, copied without resampling.
        {"translation", {20, 12, 5}, glm::translate(glm::mat4(1.0f), glm::vec3(10, 20, 3)),
         [](glm::ivec3 p) { return p - glm::ivec3(10, 20, 3); }},
        // A quarter turn about z: fragment voxel (x, y) covers project voxel (t.x - 1 - y, t.y + x).
        {"quarter turn", {12, 20, 5}, glm::rotate(glm::translate(glm::mat4(1.0f), t), glm::radians(90.0f), glm::vec3(0, 0, 1)),
         [t](glm::ivec3 p) { return glm::ivec3(p.y - int(t.y), int(t.x) - 1 - p.x, p.z - int(t.z)); }},
        // Partly outside the project: only the inside part is written.
        {"clipped", {20, 20, 5}, glm::translate(glm::mat4(1.0f), glm::vec3(-5, 50, 14)),
         [](glm::ivec3 p) { return p - glm::ivec3(-5, 50, 14); }},
        // Half a voxel is resampled: each project voxel takes the fragment voxel under its centre.
        {"half-voxel shift", {9, 9, 3}, glm::translate(glm::mat4(1.0f), glm::vec3(40.5f, 40.0f, 8.0f)),
         [](glm::ivec3 p) { return glm::ivec3(int(std::floor(p.x + 0.5f - 40.5f)), p.y - 40, p.z - 8); }},
    };
    for (const Case& c : cases) {
        // Converts the project anew for each case, because CheckProject expects the base volume
        // plus a single fragment; one left by the previous case would count as a difference.
        SetUp();
        ASSERT_EQ(Place(MakeFragment(c.size), c.transform), "") << c.name;
        EXPECT_EQ(CheckProject([&](int x, int y, int z) -> std::optional<glm::ivec3> {
                      const glm::ivec3 f = c.toFragment(glm::ivec3(x, y, z));
                      if (!Inside(f, c.size)) return std::nullopt;
                      return f;
                  }),
                  "")
            << c.name;
    }
}

TEST_F(ImageFragmentTest, RefusedFragmentsLeaveTheProjectAsItWas) {
    const glm::mat4 shift = glm::translate(glm::mat4(1.0f), glm::vec3(4, 4, 4));
    glm::mat4 notFinite = shift;
    // glm matrices are indexed by column first, so [3][0] is the x translation.
    notFinite[3][0] = std::nanf("");
    struct Case {
        const char* name;
        Raster fragment;
        glm::mat4 transform;
        int frame;
        // Text that the failure message must contain, so a case refused for some other reason does
        // not pass.
        const char* why;
    };
    const Case cases[] = {
        {"voxel format", MakeFragment({8, 8, 2}, Raster::R8), shift, 0, "voxel format"},
        {"frame past the end", MakeFragment({8, 8, 2}), shift, 1, "frame 1"},
        {"negative frame", MakeFragment({8, 8, 2}), shift, -1, "frame -1"},
        {"flat placement", MakeFragment({8, 8, 2}), glm::scale(glm::mat4(1.0f), glm::vec3(1, 0, 1)), 0, "inverted"},
        {"not finite", MakeFragment({8, 8, 2}), notFinite, 0, "finite"},
        {"no voxels", Raster(), shift, 0, "no voxels"},
    };
    for (const Case& c : cases) {
        QvTest::LogRecorder log;
        const std::string failure = Place(c.fragment, c.transform, c.frame);
        EXPECT_NE(failure.find("was not written"), std::string::npos) << c.name << ": " << failure;
        EXPECT_NE(failure.find(c.why), std::string::npos) << c.name << ": " << failure;
    }
    // One comparison after all the refusals is enough: a voxel changed by any of them would still
    // differ from the base volume.
    EXPECT_EQ(CheckProject([](int, int, int) { return std::nullopt; }), "");

    // A fragment wholly outside is no error and writes nothing.
    EXPECT_EQ(Place(MakeFragment({8, 8, 2}), glm::translate(glm::mat4(1.0f), glm::vec3(64, 0, 0))), "");
    // The project's last x is 63, so a shift of 64 puts the fragment just past the border, the
    // closest it can be without touching.
    EXPECT_EQ(CheckProject([](int, int, int) { return std::nullopt; }), "");

    // The handle that has just converted the project cannot read blocks back yet.
    ProjectIO::Project fresh = QvTest::CreatedOrRefused(ProjectIO::CreateProject(m_dir.Path(), "fresh"));
    // One driver and one handle serve both the conversion and the placement, unlike in Place,
    // which opens the project again first.
    ConversionDriver driver;
    driver.SetInput(DataProvider(m_source));
    driver.SetOutput(fresh);
    (void)driver.Start();
    (void)driver.AddImageFragment(MakeFragment({8, 8, 2}), shift, 0);
    EXPECT_NE(driver.GetOutcome().GetMessage().find("open it again"), std::string::npos) << driver.GetOutcome().GetMessage();
}

// With pyramid height 0 the root is also the finest level, so the fragment goes straight into it
// and there is no parent to rebuild. The inner scopes let go of each handle before the project is
// opened again.
TEST_F(ImageFragmentTest, SingleBlockProjectRewritesOnlyItsRoot) {
    auto small = std::make_shared<SyntheticSource>(glm::ivec3(16, 12, 4), 1, ProjectIO::UINT16, true);
    {
        ProjectIO::Project project = QvTest::CreatedOrRefused(ProjectIO::CreateProject(m_dir.Path(), "one"));
        ConversionDriver driver;
        driver.SetInput(DataProvider(small));
        driver.SetOutput(project);
        (void)driver.Start();
        ASSERT_FALSE(!driver.GetOutcome().IsOk());
    }
    {
        ProjectIO::Project project = QvTest::OpenProjectLogged(m_dir / "one");
        ASSERT_EQ(project.GetPyramidHeight(), 0);
        ConversionDriver driver;
        driver.SetOutput(project);
        (void)driver.AddImageFragment(MakeFragment({4, 4, 2}), glm::translate(glm::mat4(1.0f), glm::vec3(2, 3, 1)), 0);
        ASSERT_FALSE(!driver.GetOutcome().IsOk()) << driver.GetOutcome().GetMessage();
    }
    ProjectIO::Project project = QvTest::OpenProjectLogged(m_dir / "one");
    EXPECT_EQ(FirstPyramidDifference(project, 0,
                                     [&](int x, int y, int z) {
                                         const glm::ivec3 f = glm::ivec3(x, y, z) - glm::ivec3(2, 3, 1);
                                         if (Inside(f, {4, 4, 2})) return FragmentValue(f.x, f.y, f.z);
                                         // A block may reach past the volume's 12 rows, and
                                         // whatever is stored there must stay zero. The bounds
                                         // check also keeps the source from being asked for voxels
                                         // it does not have.
                                         return x < 16 && y < 12 && z < 4 ? small->Value(x, y, z, 0) : 0u;
                                     }),
              "");
}

// Tests the geometry helpers directly, where a wrong box shows up as numbers and not as misplaced
// voxels.
TEST(FragmentGeometry, BoundsOfTurnedFragmentsAreClippedToTheProject) {
    const glm::ivec3 extent(64, 64, 16);
    const glm::mat4 turn = glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(5, 60, 0)), glm::radians(90.0f),
                                       glm::vec3(0, 0, 1));
    const Conversion::VoxelBox box = Conversion::FragmentBounds(turn, glm::ivec3(10, 20, 30), extent);
    // x from 5 - 20 (clamped to 0) to 5, y from 60 to 70 (clamped to 64), z all of it.
    EXPECT_EQ(box.m_min, glm::ivec3(0, 60, 0));
    // The upper corner is exclusive: a maximum x of 5 means the last voxel column covered is 4.
    EXPECT_EQ(box.m_max, glm::ivec3(5, 64, 16));
    // Ten voxels moved by -30 span x -30 to -20, wholly below 0, so clipping must give an empty
    // box.
    EXPECT_TRUE(Conversion::FragmentBounds(glm::translate(glm::mat4(1.0f), glm::vec3(-30, 0, 0)), glm::ivec3(10), extent)
                    .IsEmpty());
    EXPECT_TRUE(Conversion::IsWholeVoxelTranslation(glm::translate(glm::mat4(1.0f), glm::vec3(-3, 4, 5))));
    // A fraction on a single axis is enough to rule out a whole-voxel translation.
    EXPECT_FALSE(Conversion::IsWholeVoxelTranslation(glm::translate(glm::mat4(1.0f), glm::vec3(0.5f, 4, 5))));
    // The offset of this matrix, (5, 60, 0), is whole, so only its rotation can make the answer
    // false.
    EXPECT_FALSE(Conversion::IsWholeVoxelTranslation(turn));
}

}  // namespace
