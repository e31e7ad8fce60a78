// The renderer's compute programs take their shared part through '#include "file"' lines.
#include <gtest/gtest.h>

#include <string>

#include "volume/octreedriver/densevoxelrenderer.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"

namespace {

TEST(ComputeIncludes, IncludeLinesBecomeTheFilesTextAndLaterLinesKeepTheirNumbers) {
    KZ::FileHandle shared =
        KZ::FileSystem::OpenFile("shaders/AnalysisBlock.glsl", KZ::IFile::FILE_READ, KZ::Location::Resources);
    ASSERT_TRUE(shared.Valid());
    const std::string block = shared.ReadAll();
    EXPECT_EQ(DenseVoxelRenderer::ExpandComputeIncludes("#version 450 core\n// a\n#include \"AnalysisBlock.glsl\"\nvoid main() {}\n"),
              "#version 450 core\n// a\n" + block + "#line 4\nvoid main() {}\n");
    EXPECT_EQ(DenseVoxelRenderer::ExpandComputeIncludes("no includes\nhere"), "no includes\nhere");
    // Unreadable, unterminated or outside the shader folder: nothing, and the name is told.
    for (const char* name : {"Missing.glsl", "../shaders/AnalysisBlock.glsl"}) {
        std::string missing;
        EXPECT_EQ(DenseVoxelRenderer::ExpandComputeIncludes(std::string("#include \"") + name + "\"\n", &missing), "");
        EXPECT_EQ(missing, name);
    }
    std::string missing;
    EXPECT_EQ(DenseVoxelRenderer::ExpandComputeIncludes("#include \"AnalysisBlock.glsl\n", &missing), "");
}

}  // namespace
