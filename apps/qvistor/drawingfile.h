#pragma once
// Freehand strokes from a text file, as the drawing tool would lay them down:
//   stroke plane|cube COLOUR WIDTH     (COLOUR 0 to 6 of the drawing colours)
//   X Y Z [NX NY NZ]                   (one node, project coordinates; the brush faces +z
//                                       unless given)
// Blank lines and lines starting with # are skipped. A stroke needs at least one node.
#include <string>
#include <vector>

#include "kzframework/kzresult.h"
#include "pointannotations/drawingmanager/drawingmanager.h"

namespace QvApp {

// The file's strokes, or the line and the reason it does not read.
KZ::Result<std::vector<DrawingManager::Stroke>> ReadDrawingFile(const std::string& path);

}  // namespace QvApp
