#pragma once
// What the presentation manager and the two previews reach of the session, built from Core's
// objects.
#include "presentations/presentationmanager.h"
#include "scene/previews/projectpreview.h"
#include "scene/previews/slidepreview.h"

class Core;

PresentationManager::Services MakePresentationServices(Core& core);
SlidePreview::Services MakeSlidePreviewServices(Core& core);
ProjectPreview::Services MakeProjectPreviewServices(Core& core);
