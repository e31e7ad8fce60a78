// The standard-library and glm headers that most fuzz targets and benchmarks include,
// precompiled once for all of them (qv_program_pch): parsed in each program's one file they were
// most of its compile time. A header that few of them include belongs in those files only.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
