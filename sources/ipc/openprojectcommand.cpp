#include "cards/cardmanager.h"
#include "datalibraries/volumelibrary.h"
#include "ipc/ipccommands.h"
#include "ipc/ipcrequest.h"

void OpenProjectCommand::Run(const uint8_t* payload, size_t size) {
    const std::vector<std::string> names = Ipc::SplitFields(Ipc::PayloadText(payload, size), '\t');
    // Names beyond the second are ignored; a trailing tab names an empty second project.
    const bool attach = names.size() >= 2;
    const std::string first = names[0];
    const std::string second = attach ? names[1] : std::string();
    const std::string opened = "Opened project " + first + (attach ? " and project " + second : "") + ".";
    SetDeadline(Clock::now() + GetServices().openWait,
                "The project " + first + " did not open within " + Ipc::SecondsText(GetServices().openWait) +
                    "; it may still open.");
    auto self = std::static_pointer_cast<OpenProjectCommand>(shared_from_this());
    AwaitFrame();
    GetServices().postToFrameThread([self, first, second, attach, opened] {
        if (!self->EnterFrame()) return;
        const Ipc::Services& services = self->GetServices();
        VolumeLibrary* library = services.volumeLibrary;
        // Another program (a script, another engine) may have added the project since this
        // engine read its library: read the saved library again once before calling it missing.
        if (library && (!library->HasEntry(first) || (attach && !library->HasEntry(second))))
            library->ReloadLibrary();
        for (const std::string* name : {&first, attach ? &second : nullptr}) {
            if (name && (!library || !library->HasEntry(*name))) {
                self->Finish("No project named " + *name + " was found.");
                return;
            }
        }
        if (!services.cards) {
            self->Finish("Projects cannot be opened in this session.");
            return;
        }
        CardRecord card;
        card.m_projectName = first;
        card.m_projectName_2 = attach ? second : "\n";
        card.m_has_2 = attach;
        services.cards->RestoreState(card, second, [self, first, opened](bool done, const std::string& why) {
            self->Finish(done ? opened : "The project " + first + " could not be opened: " + why + ".");
        });
    });
}
