#pragma once
// The engine side of the card exports (sources/generated/cardexports.i).
class CardManager;
class Core;

namespace QvBindings {

// A card manager of the session's services (restores, saves on the task manager); a null
// Core is reported and yields null.
CardManager* NewCardManager(Core* core);

}  // namespace QvBindings
