#pragma once
// Thrown by the export helpers for an argument the host passed as null where the typemaps
// cannot see it (a null text or address inside a value, an empty shared pointer): the
// export's handler reports it as a null argument and the export returns zero.
#include <stdexcept>

namespace QvBindings {

class NullArgument : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

}  // namespace QvBindings
