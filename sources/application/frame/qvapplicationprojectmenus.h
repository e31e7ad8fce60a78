#pragma once
// What the project list and the open project's idle state use of the running application:
// its library, its one opener (qvApplication::OpenProjectByPath), the room, the file dialog,
// the thumbnails' upload and the open project's frames and turn.
#include "menustates/projectmenuservices.h"

class qvApplication;

ProjectMenuServices MakeProjectMenuServices(qvApplication& application);
