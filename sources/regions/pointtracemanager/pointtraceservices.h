#pragma once
// The file formats of onion series and point traces that the project store runs on a
// project's records without opening it in the scene; the application installs them in the
// store's table.
#include "projectfileio/annotationservices.h"

ProjectIO::OnionSeriesFormats OnionSeriesFileFormats();
ProjectIO::PointTraceFormats PointTraceFileFormats();
