/*
 * Defines the tracking-to-engine axis change; glm lists columns, so (1, 2, 3) becomes (1, -3, 2).
 */
#include "rendering/kzvr/kzvrbackend.h"

namespace KZ {
namespace VR {

const glm::mat4 k_trackingToWorld{glm::vec4(1.0f, 0.0f, 0.0f, 0.0f), glm::vec4(0.0f, 0.0f, 1.0f, 0.0f),
                                  glm::vec4(0.0f, -1.0f, 0.0f, 0.0f), glm::vec4(0.0f, 0.0f, 0.0f, 1.0f)};

}  // namespace VR
}  // namespace KZ
