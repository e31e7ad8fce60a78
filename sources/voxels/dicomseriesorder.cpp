#include "voxels/dicomseriesorder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <glm/geometric.hpp>

namespace DICOMSeriesOrder {

namespace {

// Positions are decimal texts in mm; closer than this is one place.
constexpr double k_samePosition = 1e-3;

glm::dvec3 Normal(const DICOMFileInfo& info) {
    const auto& o = info.m_orientation;
    const glm::dvec3 row(o[0], o[1], o[2]);
    const glm::dvec3 column(o[3], o[4], o[5]);
    return glm::cross(row, column);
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
    if (positions) {
        for (size_t k = 1; k < keys.size(); ++k) {
            if (std::fabs(keys[k].first - keys[k - 1].first) >= k_samePosition) continue;
            char where[64];
            std::snprintf(where, sizeof where, "%g", keys[k].first);
            error = "the files " + slices[keys[k - 1].second].path + " and " + slices[keys[k].second].path +
                    " lie at the same position (" + where +
                    " mm along the slice normal); one volume takes one plane a position";
            return false;
        }
        if (keys.size() >= 2) spacing = static_cast<float>(keys[1].first - keys[0].first);
    }
    std::vector<Slice> ordered;
    ordered.reserve(slices.size());
    for (const auto& key : keys) ordered.push_back(std::move(slices[key.second]));
    slices = std::move(ordered);
    return true;
}

}  // namespace DICOMSeriesOrder
