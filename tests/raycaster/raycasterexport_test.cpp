// Sites, statistics labels and the CSV export.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <glm/gtc/matrix_transform.hpp>

#include "fakeraycasterhost.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "raycaster/raycaster.h"
#include "raycaster/raycasterexport.h"

namespace {

std::string ReadBytes(const std::filesystem::path& path) {
    // Binary mode keeps line ends as they are in the file, which a byte-for-byte comparison needs.
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::map<int, RaySite> TwoSites() {
    RaySite a;
    a.thickness = 100.0f;
    a.grayLevel = 140.0f;
    a.porosity = 0.3f;
    a.sampleGraySum = 5e6;
    a.area = 576e-12f;
    // The band figures agree with the gray level above: 1.4e7 / 1e5 = 140.
    a.bandVoxelCount = 1e5;
    a.bandGraySum = 1.4e7;
    RaySite b;  // a cast in which nothing was measured
    b.thickness = 50.5f;
    return {{0, a}, {1, b}};
}

}  // namespace

TEST(RayCasterExport, CsvMatchesTheExpectedBytes) {
    RayExport::CsvInputs inputs;
    inputs.projectName = "slab \"A\", 1";
    // Quotes and a comma are the characters that would break a CSV field if written without
    // quoting.
    inputs.voxelSize = glm::vec3(0.5f);
    inputs.sampleWeight = 2.5f;
    inputs.totalGrayLevelEstimate = 1000000;
    const std::filesystem::path data(RAYCASTER_TEST_DATA);
    // The file is UTF-8 ("²" and "μ" as their two bytes); a project that never stored a unit
    // ("??") has none.
    const struct {
        std::string unit;
        const char* expected;
    } cases[] = {{"\xCE\xBC" "m", "expected_micrometre.csv"}, {"", "expected_nounit.csv"}, {"??", "expected_nounit.csv"}};
    for (const auto& c : cases) {
        inputs.unit = c.unit;
        EXPECT_EQ(RayExport::BuildCsv(inputs, TwoSites()), ReadBytes(data / c.expected)) << c.unit;
    }
}

TEST(RayCasterExport, UnmeasurableFiguresAreZeroNotNaN) {
    // Zero gray-level estimate, zero voxel size, zero band voxels, zero area.
    EXPECT_EQ(RayExport::VolumetricDensity(1.0f, 0, 10.0, 1.0, 5.0), 0.0f);
    EXPECT_EQ(RayExport::VolumetricDensity(1.0f, 10, 10.0, 0.0, 5.0), 0.0f);
    EXPECT_EQ(RayExport::VolumetricDensity(1.0f, 10, 10.0, 1.0, 0.0), 0.0f);
    RayExport::CsvInputs inputs;
    inputs.projectName = "p";
    inputs.voxelSize = glm::vec3(0.0f);
    RaySite site;
    // One input is already NaN, while the zero voxel size tests figures computed from it.
    site.thickness = std::nanf("");
    site.sampleGraySum = 4.0;
    const std::string csv = RayExport::BuildCsv(inputs, {{0, site}});
    // The search covers the whole text, so neither the headings nor the project name may contain
    // these letters.
    EXPECT_EQ(csv.find("nan"), std::string::npos) << csv;
    EXPECT_EQ(csv.find("inf"), std::string::npos) << csv;
}

TEST(RayCasterExport, FileNamesAreSanitised) {
    // Separators and reserved characters each become an underscore and leading dots are dropped:
    // "../../etc/passwd" turns into ".._.._etc_passwd" and then "_.._etc_passwd". A name with
    // nothing left becomes "project". Bytes of UTF-8 letters pass through.
    const std::pair<std::string, std::string> cases[] = {
        {"plain name", "plain name"},
        {"../../etc/passwd", "_.._etc_passwd"},
        {"a\\b:c*d?e\"f<g>h|i", "a_b_c_d_e_f_g_h_i"},
        {"line\nbreak", "line_break"},
        {"...", "project"},
        {"", "project"},
        {"\xCE\xBC" "m", "\xCE\xBC" "m"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(RayExport::SanitiseFileName(in), out) << in;
    EXPECT_LE(RayExport::SanitiseFileName(std::string(300, 'x')).size(), 100u);
}

TEST(RayCasterSites, SaveNumbersAndLabels) {
    FakeRayCasterHost host;
    host.volume.unit = "??";  // never stored: no unit
    RayCaster caster;
    caster.SetHost(&host);
    caster.SaveSite();  // nothing unsaved: nothing changes
    EXPECT_TRUE(caster.GetSites().empty());
    for (int i = 0; i < 3; ++i) {
        caster.SetBox(glm::translate(glm::mat4(1.0f), glm::vec3(float(i))));
        // Copied first because the caster's own box is the zero matrix once the two calls below
        // are done, while the statistics still need the box of the cast.
        const glm::mat4 box = caster.GetBox();
        caster.SetHasUnsavedCast(true);
        caster.SaveSite();
        caster.UpdateStatistics(box);
        EXPECT_EQ(caster.GetBox(), glm::mat4(0.0f));
    }
    ASSERT_EQ(caster.GetSites().size(), 3u);
    EXPECT_EQ(caster.GetSites().begin()->first, 0);
    EXPECT_EQ(caster.GetSites().rbegin()->first, 2);
    // The fourth column of the matrix is its translation, here that of the third round.
    EXPECT_EQ(caster.GetSites().at(2).box[3], glm::vec4(2, 2, 2, 1));
    // Statistics and site numbers alternate; nothing measured shows zeros, never "nan".
    ASSERT_EQ(host.labels.size(), 6u);
    EXPECT_EQ(host.labels[0], "Average Thickness: 0.000000 \nBasis Weight: 0.000000 g/unknown unit\xC2\xB2\n"
                              "Average Porosity: 0.000000\nVolumetric Density: 0.000000 g/cc");
    // Labels show the site id plus one, so site 2 reads "3". Each round makes a statistics label
    // and then a number, which puts the last number at index 5.
    EXPECT_EQ(host.labels[5], "3");
    caster.DeleteSavedSites();
    EXPECT_TRUE(caster.GetSites().empty());
    EXPECT_EQ(caster.GetNextSiteId(), 0);
    // One box in total: placing and saving the three sites published none.
    ASSERT_EQ(host.publishedBoxes.size(), 1u);
    EXPECT_EQ(host.publishedBoxes[0], glm::mat4(1.0f)) << "followers clear their sites too";
}

TEST(RayCasterSites, ExportWritesOncePerRequestAndTellsTheTruth) {
    FakeRayCasterHost host;
    host.volume.projectName = "../Slab";
    host.volume.unit = "mm";
    RayCaster caster;
    caster.SetHost(&host);
    caster.SetHasUnsavedCast(true);
    caster.SaveSite();
    const std::filesystem::path folder = KZ::FileSystem::GetAbsolutePath("RayCaster", KZ::Location::Documents);
    // Files left by an earlier run would upset the count of directory entries below.
    std::filesystem::remove_all(folder);

    // This only opens the request; the writing happens in Update.
    caster.RequestExport();
    // Without a snapshot the request ends with the CSV; further frames write nothing.
    for (int frame = 0; frame < 5; ++frame) caster.Update();
    EXPECT_FALSE(caster.IsExporting());
    ASSERT_EQ(host.notifications, std::vector<std::string>{"Exported CSV"});
    const std::filesystem::path written = caster.GetLastExportPath();
    EXPECT_EQ(written.parent_path(), folder) << "the name cannot climb out of the folder";
    // rfind with position 0 matches only at the start of the name. "../Slab" becomes ".._Slab"
    // and, without its leading dots, "_Slab".
    EXPECT_EQ(written.filename().string().rfind("_.._Slab", 0), std::string::npos);
    EXPECT_EQ(written.filename().string().rfind("_Slab", 0), 0u);
    // Inside the file the project name stays unchanged; only the file name is sanitised.
    EXPECT_NE(ReadBytes(written).find("\"../Slab\", 1, "), std::string::npos);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);

    // A folder that cannot be made: no file, no success message.
    std::filesystem::remove_all(folder);
    { std::ofstream blocker(folder); }
    // A regular file now occupies the folder's name, so the directory cannot be created.
    caster.RequestExport();
    caster.Update();
    // The path of the earlier successful export must not remain after a failure.
    EXPECT_TRUE(caster.GetLastExportPath().empty());
    ASSERT_EQ(host.notifications.size(), 2u);
    EXPECT_EQ(host.notifications[1], "CSV export failed");
    // The blocking file has to go before the next export can create the folder.
    std::filesystem::remove(folder);

    // With a snapshot the request stays open until the image is written, without new CSVs.
    host.canSnapshot = true;
    caster.RequestExport();
    for (int frame = 0; frame < 3; ++frame) caster.Update();
    EXPECT_TRUE(caster.IsExporting());
    // Two messages from before and one for this CSV; the extra frames add none.
    EXPECT_EQ(host.notifications.size(), 3u);
    EXPECT_EQ(host.snapshotPath.extension(), ".png");
    // Calling an empty std::function throws, so the test stops here if no callback was handed
    // over.
    ASSERT_TRUE(host.snapshotDone);
    host.snapshotDone();
    EXPECT_FALSE(caster.IsExporting());
    std::filesystem::remove_all(folder);
}
