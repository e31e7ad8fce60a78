/*
 * Builds a CardManager over a Core's volume library and notes it as made over that Core; a null
 * Core is reported before anything is allocated.
 */
#include "bindings/cardexports.h"

#include "bindings/coreadapters.h"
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
    auto* cards = new CardManager(MakeCardManagerServices(core->Objects().volumeLibrary));
    NoteMadeOverCore(cards, core);
    return cards;
}

}  // namespace QvBindings
