// Geometry renderer: vertices per second submitted (AddVertex and End operations), uploaded
// and drawn, on whatever GL driver runs it (llvmpipe under Xvfb here), against the in-run
// reference: the same vertices uploaded with one raw glBufferSubData and drawn with one
// glDrawArrays / glDrawElements through the same program.
// Usage: geometryrenderer_bench [VERTICES] (default 1000000).
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "geometryrenderer/geometryrenderer.h"
#include "kzframework/kzcamera.h"
#include "rendering/kzfbo/kzfbo.h"
#include "rendering/kzfbo/kzglwindow.h"
#include "rendering/kzshader/kzshader.h"
#include "rendering/kzshader/kzshadermanager.h"
#include "benchconditions.h"

namespace {

constexpr int k_width = 1280, k_height = 720;
// An odd count gives the median a true middle sample: index 7 / 2 = 3, the fourth of seven sorted
// times.
constexpr int k_frames = 7;

// glFinish sits inside the timed span, so the result includes the GL work that the callback
// queued. It also leaves nothing pending for the next measurement to pay for.
double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    glFinish();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Takes the vector by value, so sorting leaves the caller's order alone. The list must not be
// empty; with an even count this picks the upper of the two middle values.
double MedianOf(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Median of the timed frames after one warm-up frame.
double Median(const std::function<void()>& frame) {
    Seconds(frame);
    std::vector<double> times;
    for (int i = 0; i < k_frames; ++i) times.push_back(Seconds(frame));
    return MedianOf(times);
}

// The two frames alternate, so load from other processes falls on both alike.
std::pair<double, double> Interleaved(const std::function<void()>& ours, const std::function<void()>& reference) {
    // Both callbacks run once untimed before the first pair, so neither side carries first-use
    // costs into its median.
    Seconds(ours);
    Seconds(reference);
    std::vector<double> a, b;
    for (int i = 0; i < k_frames; ++i) {
        a.push_back(Seconds(ours));
        b.push_back(Seconds(reference));
    }
    return {MedianOf(a), MedianOf(b)};
}

// Lays the vertices on a grid of 1000 columns and 1000 rows spanning -0.9 to 0.9, with z rising
// slowly towards 0.1. With a million vertices, i = 1500 falls in column 500, row 1: x = 0, y =
// -0.8982, z = 0.00015. Beyond a million the rows start again at the bottom, while z keeps growing
// and separates the layers.
glm::vec3 Place(int i, int count) {
    const int side = 1000;
    return {float(i % side) / side * 1.8f - 0.9f, float((i / side) % side) / side * 1.8f - 0.9f,
            float(i) / float(count) * 0.1f};
}

// The reference: one buffer pair, one upload, one draw with the renderer's own program.
struct RawDraw {
    GLuint vao = 0, vertices = 0, indices = 0;
    // Storage is allocated once here and Draw only overwrites it, so the sizes given must cover
    // the largest data passed later. A context must be current.
    RawDraw(size_t vertexBytes, size_t indexBytes) {
        glGenVertexArrays(1, &vao);
        glGenBuffers(1, &vertices);
        glGenBuffers(1, &indices);
        glBindVertexArray(vao);
        glBindBuffer(GL_ARRAY_BUFFER, vertices);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertexBytes), nullptr, GL_DYNAMIC_DRAW);
        // Bound while the vertex array is bound, because the vertex array object records the
        // element buffer. The GL_ARRAY_BUFFER binding is not recorded that way, which is why Draw
        // binds it again.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);
        // At least four bytes are reserved, so an empty index list still gets a buffer with
        // storage.
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(std::max<size_t>(indexBytes, 4)), nullptr, GL_DYNAMIC_DRAW);
        glBindVertexArray(0);
    }
    // Needs the context to be still current. In main the object is declared after the window, so
    // it is destroyed before it.
    ~RawDraw() {
        glDeleteVertexArrays(1, &vao);
        glDeleteBuffers(1, &vertices);
        glDeleteBuffers(1, &indices);
    }
    // Uploads everything again on each call, as the renderer's side submits afresh each frame. A
    // null pairs draws the vertices as points; otherwise pairs holds indices for separate lines.
    void Draw(KZ::Shader& program, const glm::mat4& view, const glm::mat4& projection,
              const std::vector<GeometryVertex>& data, const std::vector<uint32_t>* pairs) {
        program.Use();
        const glm::mat4 wvp = projection * view;
        const auto matrix = [&](const char* name, const glm::mat4& m) {
            // A location of -1 means the program has no such active uniform, so that matrix is
            // skipped. This lets the point and line programs share the code.
            const GLint at = program.GetUniform(name).location;
            if (at != -1) glUniformMatrix4fv(at, 1, GL_FALSE, glm::value_ptr(m));
        };
        matrix("u_WVP", wvp);
        matrix("u_WV", view);
        matrix("u_P", projection);
        glBindVertexArray(vao);
        glBindBuffer(GL_ARRAY_BUFFER, vertices);
        glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(data.size() * sizeof(GeometryVertex)), data.data());
        const GLint pos = program.GetSlot(KZ::Shader::A_POS).location;
        const GLint weight = program.GetSlot(KZ::Shader::A_WEIGHT).location;
        const GLint color = program.GetSlot(KZ::Shader::A_COLOR).location;
        glEnableVertexAttribArray(GLuint(pos));
        // The stride and offsets spell out the layout of GeometryVertex: three position floats in
        // bytes 0 to 11, the weight at 12 and four colour bytes at 16, 20 bytes in all. A change
        // to that struct must be repeated here.
        glVertexAttribPointer(GLuint(pos), 3, GL_FLOAT, GL_FALSE, 20, nullptr);
        if (weight != -1) {
            glEnableVertexAttribArray(GLuint(weight));
            glVertexAttribPointer(GLuint(weight), 1, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<void*>(12));
        }
        if (color != -1) {
            glEnableVertexAttribArray(GLuint(color));
            // Not normalized, so the shader receives colour components as 0 to 255 rather than 0
            // to 1.
            glVertexAttribPointer(GLuint(color), 4, GL_UNSIGNED_BYTE, GL_FALSE, 20, reinterpret_cast<void*>(16));
        }
        if (pairs) {
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);
            glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, GLsizeiptr(pairs->size() * 4), pairs->data());
            // size() counts indices, not segments: GL_LINES uses two for each line, so six indices
            // draw three lines.
            glDrawElements(GL_LINES, GLsizei(pairs->size()), GL_UNSIGNED_INT, nullptr);
        } else {
            glDrawArrays(GL_POINTS, 0, GLsizei(data.size()));
        }
        glBindVertexArray(0);
    }
};

}  // namespace

int main(int argc, char** argv) {
    // Smaller counts, and text that atoi reads as 0, are raised to 1000.
    const int count = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 1000000;
    KZ::GLWindowSettings settings;
    // The window only supplies the context; drawing goes to the 1280 x 720 target bound below, so
    // its own size can stay small.
    settings.width = 64;
    settings.height = 64;
    std::unique_ptr<KZ::GLWindow> window = KZ::GLWindow::Create(settings);
    if (!window) {
        std::fprintf(stderr, "No OpenGL context (run under xvfb-run)\n");
        return 1;
    }
    KZ::ShaderManager::GetInstance().SetShaderFolder("shaders/");
    KZ::RenderTarget target;
    if (target.Init(k_width, k_height, true, false, true, true) != 0) return 1;
    target.Bind();
    glViewport(0, 0, k_width, k_height);

    KZ::Camera camera;
    // The eye is 3 units from the grid's plane. At 45 degrees the half height visible there is
    // about 1.24, so vertices reaching 0.9 all fall inside the view and none are clipped away.
    const glm::mat4 view = glm::lookAt(glm::vec3(0, 0, 3), glm::vec3(0), glm::vec3(0, 1, 0));
    const glm::mat4 projection = glm::perspective(glm::radians(45.0f), float(k_width) / k_height, 0.1f, 10.0f);
    // The renderer gets its matrices through the camera and the reference gets the same two
    // directly, so both project alike.
    camera.SetMatrices(view, projection);

    GeometryRenderer renderer(0);
    renderer.InitShaders();
    const float pointSize = 0.0015f;
    const float lineWidth = 0.0005f;
    // Vertices between two End calls. A million vertices therefore cost 10,000 of those calls,
    // which are part of the measured submission.
    constexpr int k_run = 100;
    std::printf("geometry renderer: %d vertices a frame at %d x %d, median of %d frames\n", count, k_width, k_height,
                k_frames);

    // Points.
    const auto submitPoints = [&]() {
        // Clearing first keeps a frame to its own vertices instead of adding to those of the frame
        // before.
        renderer.Clear(false);
        for (int i = 0; i < count; ++i) {
            renderer.AddVertex(Place(i, count), pointSize, {i & 255, 200, 100, 255});
            if (i % k_run == k_run - 1) renderer.EndPoints();
        }
        // Closes a last run shorter than k_run: 1050 vertices leave 50 after the tenth End. When
        // the count is a multiple of 100, nothing is pending here.
        renderer.EndPoints();
    };
    const auto submitLines = [&]() {
        renderer.Clear(false);
        for (int i = 0; i < count; ++i) {
            renderer.AddVertex(Place(i, count), lineWidth, {i & 255, 200, 100, 255});
            // Each run becomes a strip of its own, so no segment joins vertex 99 to vertex 100.
            if (i % k_run == k_run - 1) renderer.EndLineStrip();
        }
        renderer.EndLineStrip();
    };
    const auto clear = []() { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); };

    // No draw call is made here, so this is the processor cost of building the lists.
    const double submitOnly = Median(submitPoints);
    // The reference draws the very lists the renderer built, with the renderer's programs.
    KZ::ShaderManager& shaders = KZ::ShaderManager::GetInstance();
    KZ::Shader* pointProgram = shaders.GetShader("GlowGeometryPoint.fs", "GlowGeometry.vs", "GlowGeometryPoint.gs");
    KZ::Shader* lineProgram = shaders.GetShader("GlowGeometryLine.fs", "GlowGeometry.vs", "GlowGeometryLine.gs");
    submitPoints();
    // Copied into a separate vector, since submitLines clears the renderer before the line data is
    // read.
    const std::vector<GeometryVertex> pointData = renderer.GetVertices();
    submitLines();
    const std::vector<GeometryVertex> lineData = renderer.GetVertices();
    const std::vector<uint32_t> pairs = renderer.GetLineIndices();
    // The one buffer pair serves both references. The vertex buffer is sized from the points, so
    // lineData must not be larger than pointData.
    RawDraw raw(pointData.size() * sizeof(GeometryVertex), pairs.size() * 4);
    // The states the renderer draws its glow lists with; a culled band would cost nothing.
    const auto rawStates = []() {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_FRAMEBUFFER_SRGB);
        // The cached program is shared by all shaders; -1 matches no real program, so Use cannot
        // mistake a stale entry for the current binding.
        KZ::Shader::s_currentProgram = -1;
    };
    // Both sides include the clear, but only ours includes building the lists. The reference
    // starts from finished data, so the ratio charges submission to the renderer.
    const auto [points, rawPoints] = Interleaved(
        [&]() {
            clear();
            submitPoints();
            renderer.NonGUIDraw(camera);
        },
        [&]() {
            clear();
            // Set again on each reference frame, because a renderer frame ran in between and may
            // have left other states.
            rawStates();
            raw.Draw(*pointProgram, view, projection, pointData, nullptr);
        });
    const auto [lines, rawLines] = Interleaved(
        [&]() {
            clear();
            submitLines();
            renderer.NonGUIDraw(camera);
        },
        [&]() {
            clear();
            rawStates();
            raw.Draw(*lineProgram, view, projection, lineData, &pairs);
        });
    glUseProgram(0);
    // Keeps the cached entry in step with the direct glUseProgram(0) above it, which bypasses the
    // shader class.
    KZ::Shader::s_currentProgram = -1;
    target.Unbind();

    // Millions of vertices per second: a million in 0.05 s gives 20.
    const auto rate = [count](double seconds) { return count / seconds / 1e6; };
    std::printf("%-44s %10.2f Mvertices/s  (%.1f ms)\n", "submit only (AddVertex + EndPoints)", rate(submitOnly),
                submitOnly * 1e3);
    std::printf("%-44s %10.2f Mvertices/s  (%.1f ms)\n", "points: submit + upload + draw", rate(points), points * 1e3);
    std::printf("%-44s %10.2f Mvertices/s  (%.1f ms)\n", "reference: raw glBufferSubData + glDrawArrays", rate(rawPoints),
                rawPoints * 1e3);
    // Reference time over ours, so 20 ms against 30 ms prints 0.67. A value of 1 means the
    // renderer matches the raw draw; lower means it is slower.
    std::printf("%-44s %10.2f\n", "ratio points / reference", rawPoints / points);
    std::printf("%-44s %10.2f Mvertices/s  (%.1f ms)\n", "line strips: submit + upload + draw", rate(lines), lines * 1e3);
    std::printf("%-44s %10.2f Mvertices/s  (%.1f ms)\n", "reference: raw glBufferSubData + glDrawElements",
                rate(rawLines), rawLines * 1e3);
    std::printf("%-44s %10.2f\n", "ratio lines / reference", rawLines / lines);
    BenchConditions::Print(k_frames, "frames");
    return 0;
}
