#pragma once
// The table of annotation file formats and mesh jobs that the running program hands to every
// project it opens: every family's entries from its own manager.
#include "projectfileio/annotationservices.h"

ProjectIO::AnnotationFormats EngineAnnotationFormats();
