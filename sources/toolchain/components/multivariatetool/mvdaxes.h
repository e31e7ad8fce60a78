#pragma once
// The axes of a scatter plot as the multivariate tool edits them: four column indices (X, Y,
// Z, colour; -1 none). A column sits on at most one axis and an axis holds at most one column.
#include <string>
#include <vector>

#include <glm/vec4.hpp>

namespace MVD {
class Visualization;
}

namespace MvdAxes {

// The axis of an event name "var_x", "var_y", "var_z" or "var_color"; -1 for any other name.
int AxisOfEvent(const std::string& name);
// The index of the column named `name` in `names`; -1 when none is.
int ColumnNamed(const std::vector<std::string>& names, const std::string& name);
// The axes after a check box of `column` on `axis` was checked (the column leaves the axis it
// was on) or unchecked (the axis shows nothing, whatever it held). A column of -1 (no column
// of that name) changes nothing when checked.
glm::ivec4 Apply(glm::ivec4 axes, int column, int axis, bool checked);
// The visualisation's column names in order.
std::vector<std::string> ColumnNames(const MVD::Visualization& plot);
// Applies a check box's event to the plot through its own setter.
void Edit(MVD::Visualization& plot, const std::string& columnName, int axis, bool checked);

}  // namespace MvdAxes
