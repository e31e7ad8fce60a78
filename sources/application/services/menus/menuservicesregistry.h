#pragma once
// Where every menu's services are handed to the menu machine's table.
class Core;
class MenuServiceTable;
struct SessionObjects;

// Hands each menu its services made over `objects` (those not made yet read null). Called
// again whenever the objects change, so the menus read the new ones. The project list's come
// from the application's frame, which hands them itself.
void HandMenuServices(Core& core, const SessionObjects& objects, MenuServiceTable& table);
