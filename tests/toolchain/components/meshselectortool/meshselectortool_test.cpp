// The mesh selector's arithmetic: the label's marked-up text (names and tags escaped) and size,
// the mask placement of a mesh whose box reaches out of the project, and the tag rows' numbers
// and places.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "regions/roimanager/roimanager.h"
#include "voxels/raster.h"
#include "rendering/kzscene/kzraypick.h"
#include "toolchain/components/meshselectortool/meshselection.h"

namespace {

using namespace MeshSelection;

TEST(MeshSelection, LabelNamesTheMeshBoldWithOneLinePerTag) {
    struct Case {
        std::string name;
        std::vector<std::string> tags;
        std::string text;
    };
    const Case cases[] = {
        {"liver", {}, "<b>liver</b>"},
        {"liver", {"organ", "left"}, "<b>liver</b><n>organ<n>left"},
        // A name or tag that looks like markup shows as text: no tag of it opens.
        {"a<b>c", {"<c#ff0000ff>red</c>"}, "<b>a\xE2\x80\xB9" "b\xE2\x80\xBA" "c</b><n>\xE2\x80\xB9" "c#ff0000ff\xE2\x80\xBAred\xE2\x80\xB9/c\xE2\x80\xBA"},
    };
    for (const Case& c : cases) EXPECT_EQ(LabelText(c.name, c.tags), c.text);
    EXPECT_EQ(LabelSize(glm::ivec2(120, 31)), glm::ivec2(170, 81));
}

// A project box of 10 x 10 x 10 and a set placed in it by a scale of 2 and a shift.
struct Placement {
    aabbf project{glm::vec3(0.0f), glm::vec3(10.0f)};
    glm::mat4 setToProject = glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, 0.0f, 0.0f)), glm::vec3(2.0f));
};

TEST(MeshSelection, MaskBoxIsTheMeshBoxClampedIntoTheProject) {
    const Placement p;
    // In the project the mesh box spans x -5..7, y 2..8, z 4..14: partly outside on x and z.
    const aabbf mesh{glm::vec3(-3.0f, 1.0f, 2.0f), glm::vec3(3.0f, 4.0f, 7.0f)};
    MaskPlacement placement;
    std::string why;
    ASSERT_TRUE(PlaceMask(mesh, p.project, p.setToProject, glm::ivec3(14, 12, 12), placement, why)) << why;
    EXPECT_EQ(placement.box.min, glm::vec3(0.0f, 2.0f, 4.0f));
    EXPECT_EQ(placement.box.max, glm::vec3(7.0f, 8.0f, 10.0f));
    // Voxel (i, j, k) lies at cMin + (i, j, k) * step in the project, step = (0.5, 0.5, 0.5).
    struct Case {
        glm::vec3 voxel;
        glm::vec3 mesh;
    };
    const Case cases[] = {
        {{0, 0, 0}, {-0.5f, 1.0f, 2.0f}},
        {{14, 12, 12}, {3.0f, 4.0f, 5.0f}},
        {{2, 4, 6}, {0.0f, 2.0f, 3.5f}},
    };
    for (const Case& c : cases) {
        const glm::vec3 at(placement.voxelToMesh * glm::vec4(c.voxel, 1.0f));
        EXPECT_NEAR(glm::distance(at, c.mesh), 0.0f, 1e-5f) << c.voxel.x << " " << c.voxel.y << " " << c.voxel.z;
    }
}

TEST(MeshSelection, NoMaskWithoutVoxelsOrAnInvertibleSet) {
    const Placement p;
    const aabbf mesh{glm::vec3(0.0f), glm::vec3(1.0f)};
    MaskPlacement placement;
    for (const glm::ivec3 volume : {glm::ivec3(0, 4, 4), glm::ivec3(4, -1, 4), glm::ivec3(0)}) {
        std::string why;
        EXPECT_FALSE(PlaceMask(mesh, p.project, p.setToProject, volume, placement, why));
        EXPECT_EQ(why, "the volume renderer has no voxels");
    }
    std::string why;
    EXPECT_FALSE(PlaceMask(mesh, p.project, glm::mat4(0.0f), glm::ivec3(4), placement, why));
    EXPECT_FALSE(why.empty());
}

// The closed box mesh between two corners, as a pick structure.
void BuildBox(KZ::RayPick& pick, const glm::vec3& lo, const glm::vec3& hi) {
    std::vector<float> v;
    for (int c = 0; c < 8; ++c)
        for (const float f : {c & 1 ? hi.x : lo.x, c & 2 ? hi.y : lo.y, c & 4 ? hi.z : lo.z}) v.push_back(f);
    std::vector<uint32_t> faces{0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    ASSERT_TRUE(pick.Build(v, faces));
}

// The mask the conversion fills holds the voxels whose centres' mesh points lie inside the mesh,
// and only those of the part of its box inside the project.
TEST(MeshSelection, MaskFromAPlacementHoldsTheMeshInsideWithinTheProject) {
    const Placement p;
    const aabbf mesh{glm::vec3(-3.0f, 1.0f, 2.0f), glm::vec3(3.0f, 4.0f, 7.0f)};
    KZ::RayPick pick;
    BuildBox(pick, mesh.min, mesh.max);
    const glm::ivec3 volume(14, 12, 12);
    MaskPlacement placement;
    std::string why;
    ASSERT_TRUE(PlaceMask(mesh, p.project, p.setToProject, volume, placement, why));
    Raster mask = Raster::ConstructEmpty(Raster::R16, volume);
    std::atomic<bool> stop{false};
    ROIManager::FillInsideMesh(mask, placement.voxelToMesh, pick, 7, stop);
    // Voxels whose points lie on a face of the mesh are left out: a ray along the face may count
    // it or not.
    int inside = 0, outside = 0, wrong = 0;
    const float margin = 1e-3f;
    for (int z = 0; z < volume.z; ++z)
        for (int y = 0; y < volume.y; ++y)
            for (int x = 0; x < volume.x; ++x) {
                const glm::vec3 m(placement.voxelToMesh * glm::vec4(float(x), float(y), float(z), 1.0f));
                const bool in = glm::all(glm::greaterThan(m, mesh.min + margin)) && glm::all(glm::lessThan(m, mesh.max - margin));
                const bool out = glm::any(glm::lessThan(m, mesh.min - margin)) || glm::any(glm::greaterThan(m, mesh.max + margin));
                if (!in && !out) continue;
                const bool filled = reinterpret_cast<const uint16_t*>(mask.GetScanLinePtr(y, z))[x] == 7;
                inside += in;
                outside += out;
                wrong += filled != in;
            }
    // The clamped box lies within the mesh's box: its inner voxels are all the mesh's inside.
    EXPECT_GT(inside, 1000);
    EXPECT_EQ(outside, 0) << "no voxel of the mask lies beyond the mesh's box";
    EXPECT_EQ(wrong, 0);
}

TEST(MeshSelection, TagRowsNumberTheTagsBelowTheAllSurfacesRow) {
    struct Case {
        const char* what;
        std::map<std::string, float> opacities;
        std::vector<std::string> tags, numbers, values;
        std::vector<float> tops;
    };
    const Case cases[] = {
        {"two tags", {{"beta", 0.25f}, {"Alpha", 1.0f}}, {k_allSurfaces, "Alpha", "beta"},
         {"", "(1/3)", "(2/3)"}, {"50%", "100%", "25%"}, {-1.0f, 165.0f, 330.0f}},
        // '0' sorts before '<': the all-surfaces row keeps the template's place anyway.
        {"a tag before the all-surfaces key", {{"0cells", 0.4f}}, {"0cells", k_allSurfaces}, {"(1/2)", ""},
         {"40%", "50%"}, {165.0f, -1.0f}},
        {"no tags", {}, {k_allSurfaces}, {""}, {"50%"}, {-1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<TagRow> rows = TagRows(c.opacities, 0.5f);
        ASSERT_EQ(rows.size(), c.tags.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].tag, c.tags[i]);
            EXPECT_EQ(rows[i].number, c.numbers[i]);
            EXPECT_EQ(rows[i].value, c.values[i]);
            EXPECT_EQ(rows[i].top, c.tops[i]);
        }
    }
    const std::vector<TagRow> escaped = TagRows({{"<b>x", 1.0f}}, 1.0f);
    EXPECT_EQ(escaped[1].label, "\xE2\x80\xB9" "b\xE2\x80\xBAx") << "a tag shows as text";
    EXPECT_EQ(escaped[1].tag, "<b>x") << "the slider still names the tag itself";
}

}  // namespace
