#pragma once

namespace QvApp {

// `qvistor upload KIND NAME PATH [--zip] [--thumbnail PNG] [--notes TEXT] [--timeout SECONDS]`:
// publishes a file or a packed project to the Vaultra and prints the upload form's address.
int UploadCommand(int argc, char** argv);
// `qvistor sharing presentation|project get|publish|unpublish|delete|download|submit|thumbnail ...`.
int SharingCommand(int argc, char** argv);

}  // namespace QvApp
