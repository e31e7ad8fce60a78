#pragma once
#include <optional>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

class ExecutionDriver;

namespace QvApp {

// What `qvistor view PROJECT --review MESH ...` does as the desktop's mesh-review tool: the
// named stored mesh becomes the review mesh, the stored review is loaded, then the given
// markers are painted (one undo group), the eraser takes the markers nearest to its points,
// the last group may be undone and the mesh graded. The running frames draw the markers and
// write the review record.
struct MeshReviewRequest {
    struct Mark {
        glm::vec3 position{0.0f};  // the meshes' own coordinates
        int color = 0;
    };
    std::string mesh;
    std::vector<Mark> marks;
    std::vector<glm::vec3> erase;
    bool undo = false;
    std::optional<int> grade;

    bool IsRequested() const { return !mesh.empty(); }
};

// True when `option` is one of --review, --mark, --erase, --undo, --grade.
bool IsMeshReviewOption(const std::string& option);
// Whether the option takes a value (all but --undo).
bool MeshReviewOptionTakesValue(const std::string& option);
// Adds the option to the request; false, with the reason on stderr, for a malformed value.
bool AddMeshReviewOption(MeshReviewRequest& request, const std::string& option, const char* value);
// Applies the request to the open, streamed project. False, said on stderr, when the project
// has no mesh of that name (the names it has are listed) or no mesh review.
bool BeginMeshReview(ExecutionDriver& driver, const MeshReviewRequest& request);

}  // namespace QvApp
