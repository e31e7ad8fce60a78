/*
 * Answers ray, box and sphere queries by running the primitive tests on one triangle after
 * another, with no tree or culling that could influence the result. A ray has to visit the whole
 * list because it needs both the nearest hit and the count, while the box and sphere queries stop
 * at the first triangle that touches.
 */
#include "kzraypick_reference.h"

#include <algorithm>
#include <limits>

#include <glm/common.hpp>

#include "rendering/kzscene/kzraypickprimitives.h"

namespace RayPickReference {

namespace Primitives = KZ::RayPickPrimitives;

bool BruteForce::Ray(glm::vec3 o, glm::vec3 d, float& distance, int& count) const {
    float closest = std::numeric_limits<float>::infinity();
    int hits = 0;
    for (size_t t = 0; t < soup.Triangles(); ++t) {
        float hit;
        if (Primitives::RayTriangle(o, d, soup.Corner(t, 0), soup.Corner(t, 1), soup.Corner(t, 2), hit)) {
            ++hits;
            closest = std::min(closest, hit);
        }
    }
    // A miss leaves the caller's distance and count untouched.
    if (hits == 0) return false;
    distance = closest;
    count = hits;
    return true;
}

bool BruteForce::BoxEmpty(glm::vec3 a, glm::vec3 b) const {
    // The corners may come in any order; the box test wants centre and half extents, so they are
    // sorted per axis first.
    const glm::vec3 min = glm::min(a, b), max = glm::max(a, b);
    for (size_t t = 0; t < soup.Triangles(); ++t)
        if (Primitives::BoxTriangle((max + min) * 0.5f, (max - min) * 0.5f, soup.Corner(t, 0), soup.Corner(t, 1),
                                    soup.Corner(t, 2)))
            return false;
    return true;
}

bool BruteForce::Sphere(glm::vec3 c, float r) const {
    for (size_t t = 0; t < soup.Triangles(); ++t)
        if (Primitives::SphereTriangle(c, r * r, soup.Corner(t, 0), soup.Corner(t, 1), soup.Corner(t, 2)))
            return true;
    return false;
}

}  // namespace RayPickReference
