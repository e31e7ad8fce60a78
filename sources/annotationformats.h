#pragma once
// The table of annotation file formats and mesh jobs that the running program installs in the
// project store: every family's entries from its own manager.
#include "projectfileio/annotationservices.h"

ProjectIO::AnnotationFormats EngineAnnotationFormats();
