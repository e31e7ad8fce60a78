#pragma once
// A provider over a reader whatever its open answered: for tests of what a refused reader
// says and does afterwards (zero sizes, refused reads, the reason it keeps).
#include <memory>
#include <string>

#include "voxels/ireader.h"

namespace QvTest {

template <typename Reader>
DataProvider OpenedEvenIfRefused(const std::string& path) {
    auto reader = std::make_shared<Reader>();
    (void)reader->OpenFile(path);
    return DataProvider(reader);
}

}  // namespace QvTest
