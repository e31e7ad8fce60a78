/*
 * Registers the loopback environment during static initialisation; GoogleTest owns and deletes it.
 */
#include "serviceenvironment.h"

namespace {
const auto* const s_services = ::testing::AddGlobalTestEnvironment(new QvTest::LoopbackServicesEnvironment);
}
