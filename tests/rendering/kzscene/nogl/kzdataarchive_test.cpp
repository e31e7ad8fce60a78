/*
 * Mounts an archive and checks that shaders, textures and models are then found through the file
 * system, ahead of a folder holding a file of the same name. A second test hands over bytes that
 * are no archive and expects a null result.
 */
#include "kzframework/kzfilesystem/kzdataarchive.h"

#include <gtest/gtest.h>

#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "rendering/kzscene/kzmodelloader.h"
#include "rendering/kzscene/kzscenenode.h"
#include "support/testsupport.h"

namespace {

// The archive the build packs is scrambled with the archive key, mounts, and is searched
// before the resource folders for shaders and models alike.
TEST(DataArchive, BuiltArchiveMountsAndComesBeforeTheFolders) {
    const KZ::FileHandle file = KZ::OpenDiskFile(QV_DATA_ARCHIVE, KZ::IFile::FILE_READ);
    ASSERT_TRUE(file.Valid()) << QV_DATA_ARCHIVE;
    // Opens the archive through a second handle, so `file` is left untouched for the mount below.
    KZ::ZipReader unkeyed(KZ::OpenDiskFile(QV_DATA_ARCHIVE, KZ::IFile::FILE_READ), "");
    EXPECT_FALSE(unkeyed.FileExists("shaders/skybox.fs"));

    QvTest::ScratchDir folder;
    // Has the same path as a packed shader but a different text, so the content read back tells
    // which of the two was found.
    QvTest::WriteFileBytes(folder / "shaders/skybox.fs", "folder copy");
    // The folder is registered before the archive is mounted, so the archive cannot win merely by
    // having been added first.
    KZ::FileSystem::AddResourcesSearchPath(folder.Path());
    ASSERT_NE(KZ::MountArchive(file), nullptr);

    const std::string shader = KZ::FileSystem::OpenFile("shaders/skybox.fs").ReadAll();
    EXPECT_EQ(shader, QvTest::ReadFileBytes(std::string(QV_SOURCE_DIR) + "/resources/shaders/skybox.fs"));
    EXPECT_TRUE(KZ::FileSystem::OpenFile("Textures/skybox_0.pvr").Valid());
    // The volume renders' generated fragment files are packed as the build generates them.
    const std::string mip = KZ::FileSystem::OpenFile("shaders/DVR/mip-ROI-CUT_PLANE-COLORRGB.fs").ReadAll();
    EXPECT_EQ(mip, QvTest::ReadFileBytes(std::filesystem::path(QV_DATA_ARCHIVE).parent_path() /
                                         "sources/resources/shaders/DVR/mip-ROI-CUT_PLANE-COLORRGB.fs"));
    EXPECT_NE(mip.find("#define COLORRGB"), std::string::npos);

    KZ::ModelLoader loader;
    // The path overload goes through the same lookup, so this model comes from the mounted
    // archive. The second argument asks for instancing, which the node reports below.
    std::unique_ptr<KZ::SceneNode> sphere = loader.Load(std::filesystem::path("models/FlipMenu/Sphere.bdae"), true);
    ASSERT_NE(sphere, nullptr);
    KZ::SceneNode* node = sphere->FindChild("Sphere");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->m_renderProxies.size(), 1u);
    EXPECT_TRUE(node->GetInstancing());
}

TEST(DataArchive, DamagedArchiveIsNotMounted) {
    QvTest::ScratchDir folder;
    QvTest::WriteFileBytes(folder / "data.kz", "not an archive");
    QvTest::LogRecorder log;
    EXPECT_EQ(KZ::MountArchive(KZ::OpenDiskFile(folder / "data.kz", KZ::IFile::FILE_READ)), nullptr);
}

}  // namespace
