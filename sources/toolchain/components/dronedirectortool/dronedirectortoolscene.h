#pragma once
// The drone director's controller: the plain tool scene, under the tool's own class name.
#include "toolchain/defaulttoolscene.h"

class DroneDirectorToolScene : public DefaultToolScene {
public:
    using DefaultToolScene::DefaultToolScene;
};
