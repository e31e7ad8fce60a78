/*
 * Turns a check box event into changes of a plot's axis mapping. Names are resolved to indices
 * first, Apply works out the new mapping on a copy, and Edit writes back only the axes that
 * differ.
 */
#include "toolchain/components/multivariatetool/mvdaxes.h"

#include "scene/scatterplot/visualization.h"

namespace MvdAxes {

int AxisOfEvent(const std::string& name) {
    static const char* const k_axes[] = {"var_x", "var_y", "var_z", "var_color"};
    for (int axis = 0; axis < 4; ++axis)
        if (name == k_axes[axis]) return axis;
    return -1;
}

int ColumnNamed(const std::vector<std::string>& names, const std::string& name) {
    // Of several columns with the same name, the first is taken.
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return int(i);
    return -1;
}

glm::ivec4 Apply(glm::ivec4 axes, int column, int axis, bool checked) {
    if (axis < 0 || axis > 3) return axes;
    if (!checked) {
        axes[axis] = -1;
        return axes;
    }
    // Without this, an unknown column would empty the axis it was checked on.
    if (column < 0) return axes;
    for (int other = 0; other < 4; ++other)
        if (other != axis && axes[other] == column) axes[other] = -1;
    // Checking column 0 on X with axes (2, 0, -1, 1) gives (0, -1, -1, 1): column 0 leaves Y, and
    // column 2 is on no axis any more.
    axes[axis] = column;
    return axes;
}

std::vector<std::string> ColumnNames(const MVD::Visualization& plot) {
    std::vector<std::string> names;
    // A null column keeps its place under an empty name, so that positions here remain valid
    // column indices.
    for (const auto& column : plot.GetData().columns) names.push_back(column ? column->GetName() : std::string());
    return names;
}

void Edit(MVD::Visualization& plot, const std::string& columnName, int axis, bool checked) {
    const glm::ivec4 before = plot.GetAxisIndex();
    const glm::ivec4 after = Apply(before, ColumnNamed(ColumnNames(plot), columnName), axis, checked);
    // The axis the column leaves is cleared first, so that no moment shares it twice.
    for (int other = 0; other < 4; ++other)
        if (other != axis && after[other] != before[other]) plot.SetAxisIndex(after[other], other);
    if (after[axis] != before[axis]) plot.SetAxisIndex(after[axis], axis);
}

}  // namespace MvdAxes
