#pragma once
// The transformation tool's controller: the plain controller model, and in a point-set mode a
// small sphere at the tip in the colour of the next point to pick (blue while a second point is
// awaited, else red), shared with the other users.
#include "toolchain/defaulttoolscene.h"

class TransformToolScene : public DefaultToolScene {
public:
    static constexpr float k_tipSphere = 0.0035f;

    using DefaultToolScene::DefaultToolScene;
    void Update(float dt) override;
};
