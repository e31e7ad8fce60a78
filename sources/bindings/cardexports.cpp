#include "bindings/cardexports.h"

#include "bindings/handlecheck.h"
#include "cards/cardmanager.h"
#include "application/core/core.h"
#include "application/services/media/corecardservices.h"

namespace QvBindings {

CardManager* NewCardManager(Core* core) {
    if (!core) {
        ReportNullHandle("Core");
        return nullptr;
    }
    return new CardManager(MakeCardManagerServices(core->Live().volumeLibrary));
}

}  // namespace QvBindings
