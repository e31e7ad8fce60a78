#pragma once
// Thrown by the export helpers for an argument outside the range its object allows, with the
// reason: the export's handler reports it as an out-of-range argument naming the parameter,
// and the export returns zero.
#include <stdexcept>
#include <string>

namespace QvBindings {

class RangeArgument : public std::out_of_range {
public:
    RangeArgument(std::string parameter, const std::string& reason)
        : std::out_of_range(reason), m_parameter(std::move(parameter)) {}
    const char* Parameter() const { return m_parameter.c_str(); }

private:
    std::string m_parameter;
};

}  // namespace QvBindings
