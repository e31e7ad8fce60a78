#pragma once
// Freehand strokes from a text file, as the drawing tool would lay them down:
//   stroke plane|cube COLOUR WIDTH     (COLOUR 0 to 6 of the drawing colours)
//   X Y Z [NX NY NZ]                   (one node, project coordinates; the brush faces +z
//                                       unless given)
// Blank lines and lines starting with # are skipped. A stroke needs at least one node.
#include <string>
#include <vector>

#include "pointannotations/drawingmanager/drawingmanager.h"

namespace QvApp {

// False, with the line and the reason in `why`, when the file does not read; `strokes` is
// then untouched.
bool ReadDrawingFile(const std::string& path, std::vector<DrawingManager::Stroke>& strokes, std::string& why);

}  // namespace QvApp
