#include "toolchain/components/transformtool/pointsetalignment.h"

#include <cmath>

#include <Eigen/Core>
#include <Eigen/LU>
#include <Eigen/SVD>

namespace {

// Relative sizes below which a set counts as one place, or the covariance's second direction
// as absent (points along a line). Squared spreads: a ratio of 1e-6 is a thousandth in length.
constexpr double k_coincident = 1e-12;
constexpr double k_collinear = 1e-6;

bool Finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

PointSetAlignment Refused(const char* reason) {
    PointSetAlignment result;
    result.reason = reason;
    return result;
}

}  // namespace

PointSetAlignment AlignPointSets(std::span<const PointPair> pairs) {
    const size_t n = pairs.size();
    if (n < k_minimumAlignmentPairs) return Refused("Too few point pairs to align");
    // Sums in double: a hundred float points lose nothing, and far-off coordinates keep their
    // small differences.
    Eigen::Vector3d ca = Eigen::Vector3d::Zero(), cb = Eigen::Vector3d::Zero();
    double extentA = 0.0, extentB = 0.0;
    for (const PointPair& p : pairs) {
        if (!Finite(p.first) || !Finite(p.second)) return Refused("A point of the set is not a number");
        const Eigen::Vector3d a(p.first.x, p.first.y, p.first.z), b(p.second.x, p.second.y, p.second.z);
        ca += a;
        cb += b;
        extentA = std::max(extentA, a.cwiseAbs().maxCoeff());
        extentB = std::max(extentB, b.cwiseAbs().maxCoeff());
    }
    ca /= double(n);
    cb /= double(n);

    double spreadA = 0.0, spreadB = 0.0;
    Eigen::Matrix3d h = Eigen::Matrix3d::Zero();
    for (const PointPair& p : pairs) {
        const Eigen::Vector3d a = Eigen::Vector3d(p.first.x, p.first.y, p.first.z) - ca;
        const Eigen::Vector3d b = Eigen::Vector3d(p.second.x, p.second.y, p.second.z) - cb;
        spreadA += a.squaredNorm();
        spreadB += b.squaredNorm();
        h += b * a.transpose();
    }
    // Coincident: no spread against the coordinates' own size (or none at all at the origin).
    if (!(spreadA > k_coincident * std::max(1.0, extentA * extentA) * double(n)) ||
        !(spreadB > k_coincident * std::max(1.0, extentB * extentB) * double(n)))
        return Refused("The points of a set lie at one place");
    if (!std::isfinite(spreadA) || !std::isfinite(spreadB)) return Refused("A point of the set is too far away");
    const double scale = std::sqrt(spreadB / spreadA);
    // A scale whose volume change float cannot hold (nor its inverse) would leave a pose that
    // cannot be inverted.
    const double volume = scale * scale * scale;
    if (!std::isnormal(float(volume)) || !std::isnormal(float(1.0 / volume)))
        return Refused("The point sets differ too much in size");

    const Eigen::JacobiSVD<Eigen::Matrix3d> svd(h, Eigen::ComputeFullU | Eigen::ComputeFullV);
    const Eigen::Vector3d sigma = svd.singularValues();
    if (!(sigma(1) > k_collinear * sigma(0))) return Refused("The points of a set lie on one line");
    Eigen::Matrix3d u = svd.matrixU();
    const Eigen::Matrix3d v = svd.matrixV();
    // A mirror image: flip the direction of the smallest singular value, which costs the least.
    if (Eigen::Matrix3d(u * v.transpose()).determinant() < 0.0) u.col(2) = -u.col(2);
    const Eigen::Matrix3d r = u * v.transpose();
    const Eigen::Vector3d t = cb - scale * (r * ca);

    PointSetAlignment result;
    for (int c = 0; c < 3; ++c) {
        for (int row = 0; row < 3; ++row) result.matrix[c][row] = float(scale * r(row, c));
        result.matrix[3][c] = float(t(c));
    }
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row)
            if (!std::isfinite(result.matrix[c][row])) return Refused("A point of the set is too far away");
    result.ok = true;
    return result;
}
