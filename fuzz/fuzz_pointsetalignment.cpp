// Aligns point sets built from arbitrary bytes: raw floats (NaN, infinities, huge and tiny
// values), and sets made degenerate on purpose (all at one place, along one line, mirrored,
// a true similarity of the raw points). The result is either refused with the identity and a
// reason, or a finite proper similarity: never a NaN, never a reflection.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include "toolchain/components/transformtool/pointsetalignment.h"

namespace {

float ReadFloat(const uint8_t*& data, size_t& size) {
    float value = 0.0f;
    if (size >= 4) {
        std::memcpy(&value, data, 4);
        data += 4;
        size -= 4;
    }
    return value;
}

glm::vec3 ReadPoint(const uint8_t*& data, size_t& size) {
    const float x = ReadFloat(data, size), y = ReadFloat(data, size);
    return {x, y, ReadFloat(data, size)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t shape = data[0] % 5;
    ++data;
    --size;
    std::vector<PointPair> pairs;
    // At most 120 pairs: past the tool's 99, so larger sets are covered too.
    while (size >= 12 && pairs.size() < 120) {
        PointPair pair;
        pair.first = ReadPoint(data, size);
        pair.second = ReadPoint(data, size);
        pairs.push_back(pair);
    }
    if (!pairs.empty()) {
        const glm::vec3 a = pairs[0].first, b = pairs[0].second;
        const glm::mat4 similarity = glm::translate(glm::mat4(1.0f), b) *
                                     glm::rotate(glm::mat4(1.0f), std::fmod(std::fabs(a.x), 6.3f), glm::vec3(0.3f, 0.5f, 0.8f)) *
                                     glm::scale(glm::mat4(1.0f), glm::vec3(1.0f + std::fmod(std::fabs(a.y), 4.0f)));
        for (size_t i = 0; i < pairs.size(); ++i) {
            PointPair& p = pairs[i];
            switch (shape) {
                case 1: p.first = a; break;                                          // at one place
                case 2: p.first = a + float(i) * b; p.second = b - float(i) * a; break;  // along lines
                case 3: p.second = glm::vec3(p.first.x, p.first.y, -p.first.z); break;   // mirrored
                case 4: p.second = glm::vec3(similarity * glm::vec4(p.first, 1.0f)); break;
                default: break;
            }
        }
    }
    const PointSetAlignment result = AlignPointSets(pairs);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (!std::isfinite(result.matrix[c][r])) std::abort();
    if (!result.ok) {
        if (result.matrix != glm::mat4(1.0f) || result.reason.empty()) std::abort();
        return 0;
    }
    if (pairs.size() < k_minimumAlignmentPairs) std::abort();
    // A proper similarity: no reflection, the bottom row untouched.
    if (!(glm::determinant(glm::mat3(result.matrix)) > 0.0f)) std::abort();
    if (result.matrix[0][3] != 0.0f || result.matrix[1][3] != 0.0f || result.matrix[2][3] != 0.0f ||
        result.matrix[3][3] != 1.0f)
        std::abort();
    return 0;
}
