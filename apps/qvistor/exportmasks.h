#pragma once

namespace QvApp {

// `qvistor export-masks PROJECT FOLDER [--roi-id N]`: the painted masks as 16-bit TIFF slices.
int ExportMasks(int argc, char** argv);

}  // namespace QvApp
