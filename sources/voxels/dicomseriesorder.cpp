#include "voxels/dicomseriesorder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <glm/geometric.hpp>

namespace DICOMSeriesOrder {

namespace {

// Positions are decimal texts in mm; closer than this is one place.
constexpr double k_samePosition = 1e-3;
// Direction cosines are decimal texts too; planes within this of each other are parallel.
constexpr double k_sameDirection = 1e-3;
// A shift within the plane below half a degree of tilt, and a step within 5 % of the first,
// are the rounding of the positions' texts (some writers keep two decimals), as is anything
// below 0.05 mm; a missing plane doubles its step.
constexpr double k_tiltTolerance = 0.0087;
constexpr double k_spacingTolerance = 0.05;
constexpr double k_roundingTolerance = 0.05;

glm::dvec3 Normal(const DICOMFileInfo& info) {
    const auto& o = info.m_orientation;
    const glm::dvec3 row(o[0], o[1], o[2]);
    const glm::dvec3 column(o[3], o[4], o[5]);
    return glm::cross(row, column);
}

std::string Millimetres(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// One volume is a stack of parallel planes at even steps straight along their normal: files
// of another orientation, planes shifted within their plane from one to the next (a gantry
// tilt, drawn sheared) or a step unlike the others (a missing plane, drawn in the wrong place)
// cannot be one. `keys` are the positions along the normal in ascending order.
bool CheckGeometry(const std::vector<Slice>& slices, const std::vector<std::pair<double, size_t>>& keys,
                   const glm::dvec3& normal, std::string& error) {
    const DICOMFileInfo& first = slices.front().info;
    for (const Slice& s : slices) {
        for (size_t i = 0; i < 6; ++i) {
            if (std::fabs(double(s.info.m_orientation[i]) - double(first.m_orientation[i])) <= k_sameDirection) continue;
            error = "the file " + s.path + " has another orientation than " + slices.front().path +
                    " (Image Orientation (Patient)); one volume takes parallel planes";
            return false;
        }
    }
    for (size_t k = 1; k < keys.size(); ++k) {
        if (std::fabs(keys[k].first - keys[k - 1].first) >= k_samePosition) continue;
        error = "the files " + slices[keys[k - 1].second].path + " and " + slices[keys[k].second].path +
                " lie at the same position (" + Millimetres(keys[k].first) +
                " mm along the slice normal); one volume takes one plane a position";
        return false;
    }
    if (keys.size() < 2) return true;
    // The largest shift within the plane from the first plane's position.
    const glm::dvec3 origin(slices[keys.front().second].info.m_fvPatientPosition);
    double worst = 0.0, worstAlong = 0.0;
    size_t worstIndex = 0;
    for (const auto& [along, index] : keys) {
        const glm::dvec3 step = glm::dvec3(slices[index].info.m_fvPatientPosition) - origin;
        const double shift = glm::length(step - glm::dot(step, normal) * normal);
        if (shift <= worst) continue;
        worst = shift;
        worstAlong = along - keys.front().first;
        worstIndex = index;
    }
    if (worst > k_roundingTolerance && worst > k_tiltTolerance * std::fabs(worstAlong)) {
        const double degrees = std::atan2(worst, std::fabs(worstAlong)) * 180.0 / 3.14159265358979323846;
        error = "the planes step not along the slice normal (a gantry tilt of " +
                Millimetres(std::round(degrees * 10) / 10) + " degrees): the file " + slices[worstIndex].path +
                " lies " + Millimetres(worst) + " mm beside the normal through " + slices[keys.front().second].path +
                ", and the volume would be drawn sheared";
        return false;
    }
    const double spacing = keys[1].first - keys[0].first;
    for (size_t k = 2; k < keys.size(); ++k) {
        const double step = keys[k].first - keys[k - 1].first;
        if (std::fabs(step - spacing) <= std::max(k_roundingTolerance, k_spacingTolerance * spacing)) continue;
        error = "the files " + slices[keys[k - 1].second].path + " and " + slices[keys[k].second].path + " lie " +
                Millimetres(step) + " mm apart along the slice normal, the others " + Millimetres(spacing) +
                " mm: a plane is missing between them, or the spacing changes within the series";
        return false;
    }
    return true;
}

}  // namespace

bool HavePositions(const std::vector<Slice>& slices) {
    if (slices.empty()) return false;
    for (const Slice& s : slices)
        if (!s.info.m_hasPatientPosition || !s.info.m_hasOrientation) return false;
    const glm::dvec3 n = Normal(slices.front().info);
    return glm::length(n) > 0.5;
}

bool Order(std::vector<Slice>& slices, float& spacing, std::string& error) {
    spacing = 0.0f;
    std::vector<const std::string*> paths;
    for (const Slice& s : slices) paths.push_back(&s.path);
    std::sort(paths.begin(), paths.end(), [](const auto* a, const auto* b) { return *a < *b; });
    for (size_t k = 1; k < paths.size(); ++k) {
        if (*paths[k] != *paths[k - 1]) continue;
        error = "the file " + *paths[k] + " is listed twice";
        return false;
    }
    const bool positions = HavePositions(slices);
    // Every file measured along the first file's normal: a series shares one orientation.
    const glm::dvec3 normal = positions ? glm::normalize(Normal(slices.front().info)) : glm::dvec3(0.0);
    std::vector<std::pair<double, size_t>> keys;
    for (size_t i = 0; i < slices.size(); ++i)
        keys.emplace_back(positions ? glm::dot(glm::dvec3(slices[i].info.m_fvPatientPosition), normal) : 0.0, i);
    std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
        if (positions && a.first != b.first) return a.first < b.first;
        const DICOMFileInfo& ia = slices[a.second].info;
        const DICOMFileInfo& ib = slices[b.second].info;
        if (ia.m_iImageIndex != ib.m_iImageIndex) return ia.m_iImageIndex < ib.m_iImageIndex;
        return slices[a.second].path < slices[b.second].path;
    });
    if (positions && !CheckGeometry(slices, keys, normal, error)) return false;
    if (positions && keys.size() >= 2) spacing = static_cast<float>(keys[1].first - keys[0].first);
    std::vector<Slice> ordered;
    ordered.reserve(slices.size());
    for (const auto& key : keys) ordered.push_back(std::move(slices[key.second]));
    slices = std::move(ordered);
    return true;
}

}  // namespace DICOMSeriesOrder
