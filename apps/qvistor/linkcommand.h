#pragma once
// `qvistor link TEXT`: hands one launch request to the running engine of this user.

class Core;

namespace QvApp {

int LinkCommand(int argc, char** argv);
// The host's part of data-sharing links: the running view prints each one it is handed.
void ReceiveLaunchLinks(Core& core);

}  // namespace QvApp
