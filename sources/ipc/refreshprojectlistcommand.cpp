#include "cards/cardmanager.h"
#include "ipc/ipccommands.h"

void RefreshProjectListCommand::Run(const uint8_t*, size_t) {
    SetDeadline(Clock::now() + GetServices().frameThreadWait,
                "The engine did not refresh its project list within " +
                    Ipc::SecondsText(GetServices().frameThreadWait) + ".");
    auto self = shared_from_this();
    GetServices().postToFrameThread([self] {
        if (!self->Claim()) return;
        if (CardManager* cards = self->GetServices().cards) cards->RefreshProjectTreeView();
        self->Finish("Refreshed 2D UI project list.");
    });
}
