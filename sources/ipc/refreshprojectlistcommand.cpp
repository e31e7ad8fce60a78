#include "cards/cardmanager.h"
#include "ipc/ipccommands.h"

// Needs no frame: the host's list is told on this thread, so the answer never waits for a
// frame that is still drawing.
void RefreshProjectListCommand::Run(const uint8_t*, size_t) {
    if (CardManager* cards = GetServices().cards) cards->RefreshProjectTreeView();
    Finish("Refreshed 2D UI project list.");
}
