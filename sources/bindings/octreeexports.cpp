#include "bindings/octreeexports.h"

#include <stdexcept>

#include "projectfileio/blockregion.h"
#include "projectfileio/index.h"

namespace QvBindings {

namespace {

// The argument a table would refuse, by the host's parameter names; null when all are sound.
const char* RefusedTableArgument(int K, int index, int depth) {
    if (K < 2 || K > 8) return "K";
    if (index < 0) return "index";
    if (depth < 0) return "depth";
    return nullptr;
}

}  // namespace

glm::vec3 GetBlockOffset(const ProjectIO::Project& project, unsigned int unused, int levels, int path) {
    return ProjectIO::GetBlockOffset(project, int(unused), levels, path);
}

Raster GetCustomBlock(ProjectIO::Project project, int frame, int level, const glm::vec3& offset,
                      const glm::vec3& size, bool synchronous) {
    return ProjectIO::GetCustomBlock(project, frame, level, offset, size, synchronous);
}

void FillTable(int K, std::map<glm::ivec3, int, Conversion::comparator>& table, int index, int depth,
               glm::ivec3 position, int limit, int blockSize) {
    if (const char* refused = RefusedTableArgument(K, index, depth)) throw std::out_of_range(refused);
    if (!Conversion::FillTable(K, table, index, depth, position, limit, blockSize)) throw std::out_of_range("depth");
}

void FillTable(int K, std::map<int, glm::ivec4>& table, int index, int depth, glm::ivec3 position, int limit) {
    if (const char* refused = RefusedTableArgument(K, index, depth)) throw std::out_of_range(refused);
    if (!ProjectIO::FillTable(K, table, index, depth, position, limit)) throw std::out_of_range("depth");
}

}  // namespace QvBindings
