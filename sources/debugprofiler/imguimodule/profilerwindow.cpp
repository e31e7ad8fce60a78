// The profiler's window: made, polled and fed input on the thread that initialised GLFW (GLFW
// allows window work nowhere else); drawn and swapped on the profiler's own thread with its own
// context. One mutex keeps ImGui's state whole between the two: the frame is built on the GLFW
// thread, rendered on the window's thread, and input callbacks reach ImGui under the same lock.
#include <epoxy/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "debugprofiler/profilerwindowentry.h"

namespace {

// At one sample every 0.1 seconds, 400 slots hold about 40 seconds of history.
constexpr int k_ringSize = 400;

struct Window {
    ProfilerWindowHost* host = nullptr;
    GLFWwindow* glfw = nullptr;
    ImGuiContext* context = nullptr;
    std::mutex mutex;
    // The settings path must outlive the context, which keeps a pointer to it.
    std::string settingsPath;
    char filter[256] = {};
    // Hands a frame from BuildFrame to RenderFrame: set once the draw data exists, cleared after
    // it is drawn. While it is set no new frame is started, since that would overwrite draw data
    // still waiting.
    bool frameReady = false;
    // Framebuffer pixels, read in BuildFrame because GLFW answers that on its main thread only,
    // and used for the viewport in RenderFrame.
    int displaySize[2] = {0, 0};
    // Video memory in kilobytes as the window's context reads it (NVX extension; 0 without).
    bool hasVideoMemoryQuery = false;
    // Atomic because RenderFrame stores these two after releasing the mutex, while BuildFrame
    // loads them.
    std::atomic<int> vramFreeKb{0};
    std::atomic<int> vramTotalKb{0};
    // The graphs: six rings of samples, one write index, the time of the next sample.
    float rings[6][k_ringSize] = {};
    // The slot written next; once the rings have filled up it is also the oldest sample.
    int writeIndex = 0;
    double nextSample = 0.0;
};

// Null until Open attaches the window's data and again after Close detaches it, hence the check in
// each callback.
Window* Of(GLFWwindow* glfw) { return static_cast<Window*>(glfwGetWindowUserPointer(glfw)); }

// The binding's callbacks, under the lock: the window's thread may be rendering meanwhile.
void OnMouseButton(GLFWwindow* glfw, int button, int action, int mods) {
    Window* w = Of(glfw);
    if (!w) return;
    std::lock_guard<std::mutex> lock(w->mutex);
    // By default ImGui keeps its current context in a global, so it is selected again under the
    // lock before the input is passed on.
    ImGui::SetCurrentContext(w->context);
    ImGui_ImplGlfw_MouseButtonCallback(glfw, button, action, mods);
}
void OnScroll(GLFWwindow* glfw, double x, double y) {
    Window* w = Of(glfw);
    if (!w) return;
    std::lock_guard<std::mutex> lock(w->mutex);
    ImGui::SetCurrentContext(w->context);
    ImGui_ImplGlfw_ScrollCallback(glfw, x, y);
}
void OnKey(GLFWwindow* glfw, int key, int scancode, int action, int mods) {
    Window* w = Of(glfw);
    if (!w) return;
    std::lock_guard<std::mutex> lock(w->mutex);
    ImGui::SetCurrentContext(w->context);
    ImGui_ImplGlfw_KeyCallback(glfw, key, scancode, action, mods);
}
void OnChar(GLFWwindow* glfw, unsigned int c) {
    Window* w = Of(glfw);
    if (!w) return;
    std::lock_guard<std::mutex> lock(w->mutex);
    ImGui::SetCurrentContext(w->context);
    ImGui_ImplGlfw_CharCallback(glfw, c);
}

// Writes into the style of the current ImGui context, so Open selects the context first. Colours
// without a row in the table keep ImGui's defaults.
void ApplyTheme() {
    struct Slot {
        ImGuiCol_ index;
        float r, g, b, a;
    };
    static const Slot k_theme[] = {
        {ImGuiCol_Text, 0.80f, 0.80f, 0.83f, 1.00f},
        {ImGuiCol_TextDisabled, 0.40f, 0.33f, 0.75f, 1.00f},
        {ImGuiCol_WindowBg, 0.05f, 0.05f, 0.06f, 1.00f},
        {ImGuiCol_ChildBg, 0.07f, 0.07f, 0.09f, 1.00f},
        {ImGuiCol_PopupBg, 0.08f, 0.08f, 0.08f, 0.94f},
        {ImGuiCol_Border, 0.09f, 0.17f, 0.04f, 0.55f},
        {ImGuiCol_BorderShadow, 0.47f, 0.44f, 0.35f, 0.00f},
        {ImGuiCol_FrameBg, 0.18f, 0.18f, 0.18f, 1.00f},
        {ImGuiCol_FrameBgHovered, 0.30f, 0.28f, 0.38f, 1.00f},
        {ImGuiCol_FrameBgActive, 0.56f, 0.56f, 0.58f, 1.00f},
        {ImGuiCol_TitleBg, 0.24f, 0.36f, 0.24f, 1.00f},
        {ImGuiCol_TitleBgActive, 0.14f, 0.30f, 0.13f, 1.00f},
        {ImGuiCol_TitleBgCollapsed, 1.00f, 0.98f, 0.95f, 0.75f},
        {ImGuiCol_MenuBarBg, 0.09f, 0.11f, 0.12f, 1.00f},
        {ImGuiCol_ScrollbarBg, 0.10f, 0.09f, 0.12f, 1.00f},
        {ImGuiCol_ScrollbarGrab, 0.80f, 0.80f, 0.83f, 0.31f},
        {ImGuiCol_ScrollbarGrabHovered, 0.56f, 0.56f, 0.58f, 1.00f},
        {ImGuiCol_ScrollbarGrabActive, 0.41f, 0.41f, 0.41f, 1.00f},
        {ImGuiCol_CheckMark, 0.06f, 1.00f, 0.00f, 0.77f},
        {ImGuiCol_SliderGrab, 0.80f, 0.80f, 0.83f, 0.31f},
        {ImGuiCol_SliderGrabActive, 0.63f, 0.63f, 0.63f, 1.00f},
        {ImGuiCol_Button, 0.09f, 0.35f, 0.12f, 1.00f},
        {ImGuiCol_ButtonHovered, 0.18f, 0.57f, 0.22f, 1.00f},
        {ImGuiCol_ButtonActive, 0.56f, 0.56f, 0.58f, 1.00f},
        {ImGuiCol_Header, 0.17f, 0.24f, 0.17f, 1.00f},
        {ImGuiCol_HeaderHovered, 0.56f, 0.56f, 0.58f, 1.00f},
        {ImGuiCol_HeaderActive, 0.06f, 0.05f, 0.07f, 1.00f},
        {ImGuiCol_Separator, 0.56f, 0.56f, 0.58f, 1.00f},
        {ImGuiCol_SeparatorHovered, 0.24f, 0.23f, 0.29f, 1.00f},
        {ImGuiCol_SeparatorActive, 0.56f, 0.56f, 0.58f, 1.00f},
        {ImGuiCol_ResizeGrip, 0.00f, 0.00f, 0.00f, 0.00f},
        {ImGuiCol_ResizeGripHovered, 0.56f, 0.56f, 0.58f, 1.00f},
        {ImGuiCol_ResizeGripActive, 0.06f, 0.05f, 0.07f, 1.00f},
        {ImGuiCol_PlotLines, 0.40f, 0.39f, 0.38f, 0.63f},
        {ImGuiCol_PlotLinesHovered, 0.25f, 1.00f, 0.00f, 1.00f},
        {ImGuiCol_PlotHistogram, 0.40f, 0.39f, 0.38f, 0.63f},
        {ImGuiCol_PlotHistogramHovered, 0.25f, 1.00f, 0.00f, 1.00f},
        {ImGuiCol_TextSelectedBg, 0.25f, 1.00f, 0.00f, 0.43f},
        {ImGuiCol_ModalWindowDimBg, 1.00f, 0.98f, 0.95f, 0.73f},
        {ImGuiCol_DragDropTarget, 1.00f, 1.00f, 0.00f, 0.90f},
        {ImGuiCol_NavHighlight, 0.26f, 0.59f, 0.98f, 1.00f},
        {ImGuiCol_NavWindowingHighlight, 1.00f, 1.00f, 1.00f, 0.70f},
    };
    ImGuiStyle& style = ImGui::GetStyle();
    for (const Slot& slot : k_theme) style.Colors[slot.index] = ImVec4(slot.r, slot.g, slot.b, slot.a);
}

// Whole megabytes, the fraction dropped: 1572864 bytes (1.5 MB) gives 1.0.
float Mb(uint64_t bytes) { return static_cast<float>(bytes >> 20); }

void DrawStats(const ProfilerFigures& f) {
    ImGui::Begin("Stats");
    ImGui::Text("Drawcall count");
    ImGui::SameLine();
    ImGui::Text("%d", f.drawCalls);
    ImGui::Text("Triangles");
    ImGui::SameLine();
    ImGui::Text("%lld", static_cast<long long>(f.triangles));
    ImGui::Text("FPS");
    ImGui::SameLine();
    ImGui::Text("%f", f.fps);
    ImGui::Text("VRAM Free, MB");
    ImGui::SameLine();
    // Video memory arrives in kilobytes, so it is divided by 1024, where the byte counts below are
    // shifted by 20. Both figures stay 0 when the driver lacks the NVX extension.
    ImGui::Text("%d / %d", f.vramFreeKb / 1024, f.vramTotalKb / 1024);
    ImGui::Text("RAM Physical Free, MB");
    ImGui::SameLine();
    ImGui::Text("%d / %d", static_cast<int>(f.ramFree >> 20), static_cast<int>(f.ramTotal >> 20));
    ImGui::Text("RAM used by current process , MB");
    ImGui::SameLine();
    ImGui::Text("%d", static_cast<int>(f.privateBytes >> 20));
    ImGui::Text("RAM reserved, MB");
    ImGui::SameLine();
    ImGui::Text("%d", static_cast<int>(f.reservedBytes >> 20));
    ImGui::Text("Cache size reserved, MB");
    ImGui::SameLine();
    ImGui::Text("%d", static_cast<int>(f.cacheLimitBytes >> 20));
    ImGui::End();
}

void DrawGraphs(Window& w, const ProfilerFigures& f) {
    const double now = ImGui::GetTime();
    // Zero means no frame has been drawn yet. The first frame only starts the clock, because now >
    // nextSample is still false then.
    if (w.nextSample == 0.0) w.nextSample = now;
    if (now > w.nextSample) {
        // The order is that of the plots table below: ring i is drawn with label and scale i, so
        // both lists must change together.
        const float samples[6] = {f.fps, static_cast<float>(f.vramFreeKb / 1024), Mb(f.ramFree), Mb(f.privateBytes),
                                  Mb(f.reservedBytes), Mb(f.cacheLimitBytes)};
        for (int i = 0; i < 6; ++i) w.rings[i][w.writeIndex] = samples[i];
        // Advancing by a fixed step instead of restarting from now keeps the average rate. After a
        // stall, with now at 5.35 and nextSample at 5.0, this frame stores one sample and moves to
        // 5.1; the next frames catch up one sample each.
        w.nextSample += 0.1;
        w.writeIndex = (w.writeIndex + 1) % k_ringSize;
    }
    struct Plot {
        const char* label;
        float maximum;
        float height;
    };
    const float totalRam = Mb(f.ramTotal);
    // Each row fixes the top of its scale. The RAM graphs share the machine's total, so their
    // curves can be compared with each other, while FPS is drawn against a constant 90.
    const Plot plots[6] = {{"FPS", 90.0f, 80.0f},
                           {"Free VRAM", static_cast<float>(f.vramTotalKb / 1024), 80.0f},
                           {"Free Physical RAM", totalRam, 120.0f},
                           {"Used by current process RAM", totalRam, 150.0f},
                           {"Reserved RAM", totalRam, 150.0f},
                           {"Cache", totalRam, 150.0f}};
    ImGui::Begin("Graphs");
    // The write index is passed as the offset of the first value, so each curve runs from oldest
    // to newest: with index 3 it starts at slot 3, wraps after slot 399 and ends at slot 2.
    for (int i = 0; i < 6; ++i)
        ImGui::PlotLines(plots[i].label, w.rings[i], k_ringSize, w.writeIndex, nullptr, 0.0f, plots[i].maximum,
                         ImVec2(ImGui::GetContentRegionAvail().x, plots[i].height));
    ImGui::End();
}

// Gives each pool a window with one coloured square per entry of its states. ImGui identifies a
// window by its title, so pools of the same name would draw into the same one.
void DrawPools(const std::vector<ProfilerPoolView>& pools) {
    static const char* const k_names[3] = {"Waiting", "Working", "Throttled"};
    static const ImVec4 k_colours[3] = {ImVec4(0.255f, 0.255f, 0.255f, 1.0f), ImVec4(0.512f, 0.948f, 0.462f, 1.0f),
                                        ImVec4(0.587f, 0.600f, 0.085f, 1.0f)};
    for (const ProfilerPoolView& pool : pools) {
        const std::string title = "Threadpool " + pool.name + " ";
        ImGui::Begin(title.c_str());
        const int n = static_cast<int>(pool.states.size());
        if (n >= 1) {
            for (int i = 0; i < n; ++i) {
                // A state above 2 is shown as Waiting, which keeps it from indexing past the three
                // names and colours.
                const int state = pool.states[i] <= 2 ? pool.states[i] : 0;
                // The labels repeat within a pool, and ImGui derives a button's identity from its
                // label; the index keeps them apart.
                ImGui::PushID(i);
                // The same colour goes to the normal, hovered and pressed looks, so the square
                // shows the state and does not react to the mouse. The pop below must match these
                // three pushes.
                ImGui::PushStyleColor(ImGuiCol_Button, k_colours[state]);
                ImGui::PushStyleColor(ImGuiCol_ButtonHovered, k_colours[state]);
                ImGui::PushStyleColor(ImGuiCol_ButtonActive, k_colours[state]);
                ImGui::Button(k_names[state], ImVec2(60.0f, 60.0f));
                ImGui::PopStyleColor(3);
                if (!ProfilerButtonEndsRow(i, n)) ImGui::SameLine();
                ImGui::PopID();
            }
        }
        // ImGui requires End for each Begin, also for a pool without entries.
        ImGui::End();
    }
}

void DrawLogs(Window& w, const char* title) {
    // Applies only while the settings file holds no size for this window; later the user's own
    // size wins.
    ImGui::SetNextWindowSize(ImVec2(500.0f, 400.0f), ImGuiCond_FirstUseEver);
    ImGui::Begin(title);
    if (ImGui::Button("Clear")) w.host->ClearLog();
    ImGui::SameLine();
    // The click is only remembered here, since the text to be copied is drawn further down.
    const bool copy = ImGui::Button("Copy");
    ImGui::SameLine();
    // A negative width stops that many pixels before the right edge, which leaves room for the
    // label.
    ImGui::SetNextItemWidth(-100.0f);
    ImGui::InputText("Filter", w.filter, sizeof(w.filter));
    // Handed over on each frame and ahead of VisitLog, so an edit can take effect in the frame in
    // which it was typed.
    w.host->SetLogFilter(w.filter);
    ImGui::Separator();
    ImGui::BeginChild("scrolling", ImVec2(0.0f, 0.0f), false, ImGuiWindowFlags_HorizontalScrollbar);
    // Text drawn from here to LogFinish is captured for the clipboard, so the buttons and the
    // filter box above stay out of the copy.
    if (copy) ImGui::LogToClipboard();
    // The view's pointers are used only inside this callback and none is kept for a later frame.
    w.host->VisitLog([](const ProfilerLogView& view) {
        if (!view.text) return;
        if (!view.filtered) {
            // Without a filter the whole log is one text item, with its end passed explicitly.
            ImGui::TextUnformatted(view.text, view.text + view.size);
        } else if (view.lines) {
            // Only the lines in sight are laid out: a long log stays cheap to show.
            ImGuiListClipper clipper;
            clipper.Begin(static_cast<int>(view.lines->size()));
            while (clipper.Step())
                for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                    // A pair of offsets into the text, begin and end, the end being excluded: {3,
                    // 5} shows the bytes 3 and 4.
                    const auto& line = (*view.lines)[static_cast<size_t>(i)];
                    ImGui::TextUnformatted(view.text + line.first, view.text + line.second);
                }
        }
        // Called after the text, so the cursor stands at the end of the log and 1.0 aligns that
        // point with the bottom edge. On frames without the request the user's scroll position is
        // left alone.
        if (view.scrollToBottom) ImGui::SetScrollHereY(1.0f);
    });
    if (copy) ImGui::LogFinish();
    ImGui::EndChild();
    ImGui::End();
}

// Needs an initialised GLFW and its main thread. Returns the handle the other table functions
// take, which Close must release, or null with a reason in `why`; a non-null `why` must have room
// for 256 bytes.
void* Open(ProfilerWindowHost* host, char* why) {
    auto fail = [why](const char* text) -> void* {
        if (why) std::snprintf(why, 256, "%s", text);
        return nullptr;
    };
    if (!host) return fail("no host");
    // GLFW's hints persist between windows, so those set for an earlier one are dropped first.
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_VISIBLE, GLFW_TRUE);
    // The engine's window keeps the keyboard: the profiler is looked at, rarely typed into.
    glfwWindowHint(GLFW_FOCUSED, GLFW_FALSE);
    glfwWindowHint(GLFW_FOCUS_ON_SHOW, GLFW_FALSE);
    GLFWwindow* glfw = glfwCreateWindow(1800, 950, "Qvistor profiler", nullptr, nullptr);
    if (!glfw) return fail("the window could not be made");
    auto* w = new Window();
    w->host = host;
    w->glfw = glfw;
    w->settingsPath = host->GetSettingsPath();
    IMGUI_CHECKVERSION();
    w->context = ImGui::CreateContext();
    ImGui::SetCurrentContext(w->context);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = w->settingsPath.c_str();
    // False keeps the backend from installing its own callbacks, which would reach ImGui without
    // the lock. The ones set below take their place.
    ImGui_ImplGlfw_InitForOpenGL(glfw, false);
    ApplyTheme();
    // Attached before the callbacks, which find the window's data through this pointer.
    glfwSetWindowUserPointer(glfw, w);
    glfwSetMouseButtonCallback(glfw, OnMouseButton);
    glfwSetScrollCallback(glfw, OnScroll);
    glfwSetKeyCallback(glfw, OnKey);
    glfwSetCharCallback(glfw, OnChar);
    return w;
}

// Runs once on the window's thread before the first RenderFrame. Returns 0 when ImGui's OpenGL
// backend cannot start, otherwise 1.
int BeginRendering(void* handle) {
    auto* w = static_cast<Window*>(handle);
    // Must precede the OpenGL calls below, extension check included: they work on the context
    // current in this thread.
    glfwMakeContextCurrent(w->glfw);
    const GLubyte* version = glGetString(GL_VERSION);
    const GLubyte* glsl = glGetString(GL_SHADING_LANGUAGE_VERSION);
    std::printf("OpenGL %s GLSL: %s\n", version ? reinterpret_cast<const char*>(version) : "?",
                glsl ? reinterpret_cast<const char*>(glsl) : "?");
    std::fflush(stdout);
    w->hasVideoMemoryQuery = epoxy_has_gl_extension("GL_NVX_gpu_memory_info");
    std::lock_guard<std::mutex> lock(w->mutex);
    ImGui::SetCurrentContext(w->context);
    if (!ImGui_ImplOpenGL3_Init("#version 130")) return 0;
    // Builds the font atlas and its texture: no frame can start before.
    ImGui_ImplOpenGL3_NewFrame();
    return 1;
}

// Returns 1 when a new frame was left for RenderFrame and 0 when this call was skipped, which is
// normal and needs no handling beyond calling again.
int BuildFrame(void* handle) {
    auto* w = static_cast<Window*>(handle);
    // Only tries the lock, so the GLFW thread does not wait while the other thread is drawing.
    std::unique_lock<std::mutex> lock(w->mutex, std::try_to_lock);
    if (!lock.owns_lock() || w->frameReady) return 0;
    ImGui::SetCurrentContext(w->context);
    // The atlas is built by BeginRendering on the other thread; until then ImGui cannot start a
    // frame.
    if (!ImGui::GetIO().Fonts->IsBuilt()) return 0;
    ProfilerFigures figures = w->host->GetFigures();
    // The video memory figures come from the window's own OpenGL queries and replace whatever the
    // host filled in.
    figures.vramFreeKb = w->vramFreeKb.load();
    figures.vramTotalKb = w->vramTotalKb.load();
    glfwGetFramebufferSize(w->glfw, &w->displaySize[0], &w->displaySize[1]);
    // The backend goes first: it supplies the display size and time step that ImGui::NewFrame
    // works with.
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    DrawStats(figures);
    DrawGraphs(*w, figures);
    DrawPools(w->host->GetPools());
    DrawLogs(*w, "Logs");
    // Closes the frame and produces the draw data, which stays valid until the next NewFrame. The
    // flag set next holds that off until the data is drawn.
    ImGui::Render();
    w->frameReady = true;
    return 1;
}

void RenderFrame(void* handle) {
    auto* w = static_cast<Window*>(handle);
    {
        std::lock_guard<std::mutex> lock(w->mutex);
        // Nothing new to show: returns without swapping, so the last picture stays on the screen.
        if (!w->frameReady) return;
        ImGui::SetCurrentContext(w->context);
        glViewport(0, 0, w->displaySize[0], w->displaySize[1]);
        glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        // Cleared under the lock, after the last use of the draw data; from here BuildFrame may
        // start the next frame.
        w->frameReady = false;
    }
    if (w->hasVideoMemoryQuery) {
        GLint value = 0;
        glGetIntegerv(0x9049, &value);  // GPU_MEMORY_INFO_CURRENT_AVAILABLE_VIDMEM_NVX
        w->vramFreeKb = value;
        glGetIntegerv(0x9048, &value);  // GPU_MEMORY_INFO_TOTAL_AVAILABLE_MEMORY_NVX
        w->vramTotalKb = value;
    }
    // Swaps wait for the display's refresh. The mutex is already released, so the GLFW thread can
    // build the next frame during that wait.
    glfwSwapInterval(1);
    glfwSwapBuffers(w->glfw);
}

// Belongs on the window's thread, before Close: the backend's OpenGL objects can only be deleted
// while the context is current.
void EndRendering(void* handle) {
    auto* w = static_cast<Window*>(handle);
    {
        std::lock_guard<std::mutex> lock(w->mutex);
        ImGui::SetCurrentContext(w->context);
        ImGui_ImplOpenGL3_Shutdown();
    }
    // GLFW requires that a window's context is not current on another thread when the window is
    // destroyed, so it is let go here.
    glfwMakeContextCurrent(nullptr);
}

int ShouldClose(void* handle) { return glfwWindowShouldClose(static_cast<Window*>(handle)->glfw) ? 1 : 0; }

// Runs on the GLFW thread after EndRendering. The handle is invalid afterwards.
void Close(void* handle) {
    auto* w = static_cast<Window*>(handle);
    // Input is cut off first, so that no callback reaches an ImGui context that is being taken
    // down.
    glfwSetMouseButtonCallback(w->glfw, nullptr);
    glfwSetScrollCallback(w->glfw, nullptr);
    glfwSetKeyCallback(w->glfw, nullptr);
    glfwSetCharCallback(w->glfw, nullptr);
    {
        std::lock_guard<std::mutex> lock(w->mutex);
        ImGui::SetCurrentContext(w->context);
        // Writes the placement of the windows into the settings file.
        ImGui_ImplGlfw_Shutdown();
        ImGui::DestroyContext(w->context);
    }
    glfwSetWindowUserPointer(w->glfw, nullptr);
    glfwDestroyWindow(w->glfw);
    // Comes after the locked block has ended, because the mutex is a member of the object deleted
    // here.
    delete w;
}

// Filled by position, so the order must follow the members of QvProfilerWindowTable.
const QvProfilerWindowTable k_table = {Open, BeginRendering, BuildFrame, RenderFrame, EndRendering, ShouldClose, Close};

}  // namespace

// C linkage gives the function an unmangled name to look up. The table is static: callers may keep
// the pointer and must not free it.
extern "C" const QvProfilerWindowTable* QvProfilerWindowEntry(void) { return &k_table; }
