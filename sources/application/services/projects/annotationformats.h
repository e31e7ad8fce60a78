#pragma once
// The table of annotation file formats and mesh jobs that the running program hands to every
// project it opens: every family's entries from its own manager.
#include <memory>

#include "projectfileio/annotationservices.h"

ProjectIO::AnnotationFormats EngineAnnotationFormats();
// One shared table for the projects that hosts open and make (the C exports, the Python
// module).
const std::shared_ptr<const ProjectIO::AnnotationFormats>& SharedEngineAnnotationFormats();
