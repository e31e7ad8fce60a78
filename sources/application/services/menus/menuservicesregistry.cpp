/*
 * Makes a new services object for each of five menus and passes it straight to the table, so a
 * further call builds new ones. Only the wrist and volume menus' services also get the Core
 * itself.
 */
#include "application/services/menus/menuservicesregistry.h"

#include "application/services/menus/coreconfigmenuservices.h"
#include "application/services/menus/corehelpmenuservices.h"
#include "application/services/menus/coretransferfunctionservices.h"
#include "application/services/menus/corevolumemenuservices.h"
#include "application/services/tools/coretoolservices.h"
#include "menustates/menuservicetable.h"

// One line per menu.
void HandMenuServices(Core& core, const SessionObjects& objects, MenuServiceTable& table) {
    table.Hand(MakeWristMenuServices(core));
    table.Hand(MakeVolumeMenuServices(core, objects));
    table.Hand(MakeHelpMenuServices(objects));
    table.Hand(MakeTransferFunctionMenuServices(objects));
    table.Hand(MakeConfigMenuServices(objects));
}
