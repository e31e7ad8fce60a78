#pragma once
// The menu benchmarks' display and frame: a virtual display placed as the desktop's menus
// are, and one frame of a menu machine drawn over the window.
#include <epoxy/gl.h>

#include "kzframework/kzcamera.h"
#include "menustates/menustatemachine.h"
#include "virtualdisplay/virtualdisplay.h"

inline void InitBenchDisplay(VirtualDisplay& display) { display.Init(30, 2, {1.175f, 0.4f}, 0.5f, {96, 96}); }

// The machine's update, the views' targets drawn, then a new frame (cleared as the
// application clears it: the display leaves depth testing on) with the states drawn over it.
inline void DrawMenuFrame(MenuStateMachine& machine, float dt, KZ::Camera& camera, int width, int height) {
    machine.Update(dt, &camera);
    machine.PreDrawGUIStates();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    machine.DrawGUIStates(&camera);
}
