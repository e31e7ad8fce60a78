#include "apps/qvistor/commandfailure.h"

#include <cstdio>

namespace QvApp {

int CommandFailed(const std::string& message, int code) {
    fprintf(stderr, "qvistor: %s\n", message.c_str());
    return code;
}

}  // namespace QvApp
