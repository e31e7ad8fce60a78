#pragma once
// The window the menu benchmarks draw in: a GL context of the given size with the menus'
// shaders and colours found, or null (with a message) when there is no display.
#include <cstdio>
#include <memory>

#include "configsettings/configmanager.h"
#include "kzframework/kzfbo/kzglwindow.h"
#include "kzframework/kzgui/kzguiloader.h"
#include "kzframework/kzshader/kzshadermanager.h"

inline std::unique_ptr<KZ::GLWindow> OpenMenuWindow(int width, int height, int& framebufferWidth,
                                                    int& framebufferHeight) {
    KZ::GLWindowSettings settings;
    settings.width = width;
    settings.height = height;
    auto window = KZ::GLWindow::Create(settings);
    if (!window) {
        std::fprintf(stderr, "No OpenGL context: run under xvfb-run\n");
        return nullptr;
    }
    window->MakeCurrent();
    window->GetFramebufferSize(framebufferWidth, framebufferHeight);
    KZ::ShaderManager::GetInstance().SetShaderFolder("shaders/");
    KZ::GUILoader::GetInstance().SetColorVariablesPath("Menus/");
    ConfigManager::SetFloatVariable("menuBrightness", 1.0f);
    return window;
}
