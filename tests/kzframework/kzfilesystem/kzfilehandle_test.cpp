#include "kzframework/kzfilesystem/kzfilehandle.h"

#include <gtest/gtest.h>

TEST(FileHandleTest, DefaultIsInvalid) {
    KZ::FileHandle handle;
    EXPECT_FALSE(handle.Valid());
    KZ::FileHandle copy = handle;
    EXPECT_FALSE(copy.Valid());
}
