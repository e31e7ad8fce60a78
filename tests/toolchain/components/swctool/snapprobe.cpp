// Reads 512 x 512 one-byte slices from the files named and prints the snap analysis of each:
// "column row radius" (radius "nan" when it is not a number). For the tests that hold the
// analysis against SciPy.
#include <cmath>
#include <cstdio>
#include <vector>

#include "toolchain/components/swctool/swcsnap.h"

int main(int argc, char** argv) {
    SnapAnalysis analysis;
    std::vector<uint8_t> image(size_t(SnapAnalysis::k_side) * SnapAnalysis::k_side);
    for (int i = 1; i < argc; ++i) {
        FILE* file = std::fopen(argv[i], "rb");
        if (!file || std::fread(image.data(), 1, image.size(), file) != image.size()) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            if (file) std::fclose(file);
            return 1;
        }
        std::fclose(file);
        const SnapResult r = analysis.Analyse(image.data(), SnapAnalysis::k_side);
        if (std::isfinite(r.radius))
            std::printf("%d %d %.6f\n", r.column, r.row, double(r.radius));
        else
            std::printf("%d %d nan\n", r.column, r.row);
    }
    return 0;
}
