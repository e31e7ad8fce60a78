#pragma once
// The data sources a scatter plot shows, one plot per source; the source in use is shared.
#include <string>

namespace MVD {

enum DataSource : int { k_sourceNone = 0, k_sourceAnnotations = 1, k_sourceMaskStatistics = 2 };
constexpr int k_sourceCount = 3;

inline bool IsDataSource(int source) { return source >= k_sourceNone && source < k_sourceCount; }
// "None", "Annotation", "Mask Statistics"; empty for anything else.
inline std::string DataSourceLabel(int source) {
    switch (source) {
        case k_sourceNone: return "None";
        case k_sourceAnnotations: return "Annotation";
        case k_sourceMaskStatistics: return "Mask Statistics";
        default: return "";
    }
}

}  // namespace MVD
