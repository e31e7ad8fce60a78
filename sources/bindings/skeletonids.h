#pragma once
// Skeleton vertex ids as the engine declares them: SWIG reads int64_t as long long, so the id
// lists and visited maps cross under these names.
#include <cstdint>
#include <map>
#include <vector>

namespace QvSkeleton {
using IdList = std::vector<int64_t>;
using VisitedMap = std::map<int64_t, bool>;
}  // namespace QvSkeleton
