// The headers the test programs' files are compiled with, precompiled once (tests/CMakeLists.txt):
// GoogleTest, which every test file includes, and the standard-library and glm headers that
// most of them include too, directly or through the engine's headers. Each addition costs every
// unit the time to load it: only headers that most units use belong here.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
