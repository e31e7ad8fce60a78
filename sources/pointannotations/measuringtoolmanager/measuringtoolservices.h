#pragma once
// The file formats of measurements that the project store runs on a project's records without
// opening it in the scene; the application installs them in the store's table.
#include "projectfileio/annotationservices.h"

ProjectIO::MeasurementFormats MeasurementFileFormats();
