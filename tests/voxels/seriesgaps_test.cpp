// A numbered series with files missing between its first and last converts, and says which
// numbers are missing, at the step its numbering keeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/testsupport.h"
#include "voxels/directorydescription.h"

TEST(SeriesGaps, TheMissingNumbersAreNamedAtTheSeriesStep) {
    struct Case {
        std::vector<int> numbers;
        const char* format;
        std::string said;  // empty: nothing is missing
    };
    const Case cases[] = {
        {{0, 1, 2, 3, 4, 7, 8}, "plane_%04d.tif", "Planes 5 and 6 are missing from the numbered series (0 to 8)"},
        {{1, 2, 4}, "z%d.png", "Plane 3 is missing from the numbered series (1 to 4)"},
        {{0, 10, 20, 40}, "s_%03d.tif", "Plane 30 is missing from the numbered series (0 to 40)"},
        {{0, 10, 20, 30}, "s_%03d.tif", ""},
        {{0, 1, 2, 3}, "img%02d.tif", ""},
        {{3}, "only%d.tif", ""},
        {{0, 100}, "x%03d.tif", ""},  // two files keep any step
        {{0, 1, 2, 30}, "p%02d.tif", "Planes 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 and 17 more are missing"},
    };
    for (const Case& c : cases) {
        QvTest::ScratchDir dir;
        std::string first;
        for (int n : c.numbers) {
            char name[64];
            snprintf(name, sizeof name, c.format, n);
            QvTest::WriteFileBytes(dir / name, "x");
            if (first.empty()) first = name;
        }
        DirectoryDescription d;
        d.InspectByReferenceFile((dir / first).string());
        EXPECT_EQ(d.GetFileList().size(), c.numbers.size()) << c.format;
        const std::string said = d.DescribeMissingNumbers();
        if (c.said.empty())
            EXPECT_EQ(said, "") << c.format;
        else
            EXPECT_EQ(said.rfind(c.said, 0), 0u) << c.format << ": " << said;
    }
}
