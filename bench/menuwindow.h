#pragma once
// The window the menu benchmarks draw in: a GL context of the given size with the menus'
// shaders and colours found, or null (with a message) when there is no display.
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <glm/mat4x4.hpp>

#include "configsettings/configmanager.h"
#include "kzframework/kzassert.h"
#include "rendering/kzfbo/kzglwindow.h"
#include "rendering/kzgui/kzguiloader.h"
#include "rendering/kzshader/kzshadermanager.h"
#include "rendering/kztextengine/kztextengine.h"
#include "rendering/kztexture/kztexturemanager.h"
#include "rendering/kzfbo/kzfbo.h"
#include "rendering/kzgui/kzguielement.h"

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

// The menu benchmarks' start: the engine's log silenced, the window as OpenMenuWindow opens
// it, the menus' textures found and demo mode off (the menus as a user sees them).
inline std::unique_ptr<KZ::GLWindow> OpenMenuBench(int width, int height, int& framebufferWidth,
                                                   int& framebufferHeight) {
    LoggingFunc = nullptr;
    auto window = OpenMenuWindow(width, height, framebufferWidth, framebufferHeight);
    if (!window) return nullptr;
    KZ::TextureManager::GetInstance().SetSearchPath("Textures/");
    ConfigManager::SetBoolVariable("demoMode", false);
    return window;
}

// The benchmarks' reference: a menu tree updated and drawn alone into a window-sized target,
// as gui_bench draws a tree, without machine or display.
class BareTreeFrame {
public:
    BareTreeFrame(int width, int height)
        : m_width(width),
          m_height(height),
          m_screen{1.0f, static_cast<float>(width) / static_cast<float>(height), width, height, {0.75f, 0.75f}} {
        m_target.Init(width, height, false, true, true, false);
        m_projection[0][0] = static_cast<float>(height) / static_cast<float>(width);
    }
    void Run(KZ::GUIElement& tree, float dt) {
        tree.Update(m_screen, dt, true);
        m_target.Bind();
        glViewport(0, 0, m_width, m_height);
        glClear(GL_COLOR_BUFFER_BIT);
        tree.Draw(m_projection, true);
        KZ::TextEngine::GetInstance().Render();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

private:
    int m_width, m_height;
    KZ::GUIScreen m_screen;
    KZ::RenderTarget m_target;
    glm::mat4 m_projection{1.0f};
};

// Frame times in microseconds: percentiles and the p10-p90 spread.
class MenuBenchSamples {
public:
    void Add(double us) { m_us.push_back(us); }
    void Clear() { m_us.clear(); }
    double Percentile(int percent) {
        std::sort(m_us.begin(), m_us.end());
        return m_us.empty() ? 0.0 : m_us[std::min(m_us.size() - 1, m_us.size() * static_cast<size_t>(percent) / 100)];
    }
    double Spread() { return Percentile(90) - Percentile(10); }

private:
    std::vector<double> m_us;
};
