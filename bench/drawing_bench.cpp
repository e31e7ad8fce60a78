// ms per frame of the freehand strokes: 1,000 strokes of 100 nodes each, both brush types,
// rebuilt from their nodes and drawn at 1280 x 720 every frame, with VTK drawing the same
// polylines as ribbons of the same width in the same run (bench/drawing_reference.py,
// python3-vtk9, installed by scripts/bench-deps.sh) as the reference. Run under xvfb-run;
// arguments: strokes, nodes per stroke, frames (default 1000 100 30).
#include <epoxy/gl.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

#include "pointannotations/drawingmanager/drawingmanager.h"
#include "kzframework/kzcamera.h"
#include "rendering/kzfbo/kzglwindow.h"
#include "rendering/kzshader/kzshadermanager.h"
#include "benchconditions.h"

namespace {

using Clock = std::chrono::steady_clock;

// Stands in for the application behind DrawingManager: main turns the strokes by writing m_model,
// which GetProjectPlacement hands out at a scale of 1. It reports a placement on every call.
class BenchHost : public EmptyDrawingHost {
public:
    bool GetProjectPlacement(glm::mat4& model, float& scale) override {
        model = m_model;
        scale = 1.0f;
        return true;
    }
    glm::mat4 m_model{1.0f};
};

// Stroke s, node i: a wandering curve inside the unit cube, the same in the reference.
glm::vec3 Position(int s, int i, int nodes) {
    // t runs from 0 at the first node to 1 at the last. A single node would divide by zero, which
    // main rules out by asking for at least four.
    const float t = float(i) / float(nodes - 1);
    // The fractional parts of a, 7a and 13a scatter the strokes without a random generator, so
    // each run gets the same scene. Stroke 1 has a = 0.618 and starts at x = 0.618 * 1.6 - 0.8 =
    // 0.189; stroke 2 has a = 1.236, keeps 0.236 and starts at x = -0.422.
    const float a = float(s) * 0.6180339f;
    return glm::vec3(std::fmod(a, 1.0f) * 1.6f - 0.8f + 0.3f * t, std::fmod(a * 7.0f, 1.0f) * 1.6f - 0.8f + 0.1f * std::sin(t * 9.0f + a),
                     std::fmod(a * 13.0f, 1.0f) * 1.6f - 0.8f + 0.2f * std::cos(t * 5.0f + a));
}

}  // namespace

int main(int argc, char** argv) {
    const int strokes = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int nodes = argc > 2 ? std::atoi(argv[2]) : 100;
    const int frames = argc > 3 ? std::atoi(argv[3]) : 30;
    const int width = 1280, height = 720;
    const float brushWidth = 0.01f;
    // atoi gives 0 for text that is not a number, so such arguments end here too. The lower bounds
    // also protect two divisions: by nodes - 1 in Position and by frames in the average. Exit code
    // 2 means bad arguments, 1 a missing context.
    if (strokes < 1 || nodes < 4 || frames < 1) {
        fprintf(stderr, "usage: drawing_bench [STROKES >= 1] [NODES >= 4] [FRAMES >= 1]\n");
        return 2;
    }
    KZ::GLWindowSettings settings;
    settings.width = width;
    settings.height = height;
    auto window = KZ::GLWindow::Create(settings);
    if (!window) {
        fprintf(stderr, "no OpenGL context: run under xvfb-run\n");
        return 1;
    }
    window->MakeCurrent();
    KZ::ShaderManager::GetInstance().SetShaderFolder("shaders/");

    BenchHost host;
    DrawingManager drawings(host);
    const std::filesystem::path polylines = std::filesystem::temp_directory_path() / "qvistor-drawing-bench.txt";
    {
        // The inner block closes the stream, and so flushes it, long before the reference script
        // opens the file. The first line holds strokes, nodes and width, "1000 100 0.01" by
        // default; one position per line follows, stroke after stroke.
        std::ofstream out(polylines);
        out << strokes << " " << nodes << " " << brushWidth << "\n";
        for (int s = 0; s < strokes; ++s) {
            DrawingManager::Stroke stroke;
            for (int i = 0; i < nodes; ++i) {
                DrawingNode node;
                node.position = Position(s, i, nodes);
                node.normal = {0.0f, 0.0f, 1.0f};
                // The colours repeat after seven strokes, so the table must hold at least seven
                // entries.
                node.color = glm::vec3(DrawingManager::GetColorTable()[size_t(s % 7)]);
                node.size = brushWidth;
                node.kind = DrawingNode::Point;
                // Even strokes get brush type 0 and odd ones type 1, an equal share of each when
                // the stroke count is even.
                node.brushType = s % 2;
                node.strokeId = uint16_t(s);
                stroke.push_back(node);
                out << node.position.x << " " << node.position.y << " " << node.position.z << "\n";
            }
            drawings.AddStroke(stroke);
        }
    }
    KZ::Camera camera;
    camera.SetMatrices(glm::lookAt(glm::vec3(2.2f, -2.6f, 1.6f), glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, 1.0f)),
                       glm::perspective(glm::radians(45.0f), float(width) / float(height), 0.1f, 20.0f));
    glViewport(0, 0, width, height);
    double ms = 0.0;
    // Frames -2 and -1 are drawn but not added to ms, so first-use costs stay out of the average.
    for (int frame = -2; frame < frames; ++frame) {
        // The project turns a little every frame, so every frame rebuilds every vertex.
        host.m_model = glm::rotate(glm::mat4(1.0f), 0.01f * float(frame), glm::vec3(0.0f, 0.0f, 1.0f));
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // Waits for the clear to finish before the clock starts; otherwise its cost would run into
        // the timed part.
        glFinish();
        const Clock::time_point start = Clock::now();
        // The measured span covers the update, the draw and the emptying of the render lists. The
        // glFinish after them makes it include the drawing itself, not just the queuing of
        // commands.
        drawings.Update(0.016f);
        drawings.NonGUIDraw(camera);
        drawings.ClearRenderLists();
        glFinish();
        if (frame >= 0) ms += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    ms /= frames;

    // Stays negative unless the script reports a figure, which selects the "unavailable" row
    // below.
    double vtk = -1.0;
    const std::string command = "/usr/bin/python3 " QVISTOR_SOURCE_DIR "/bench/drawing_reference.py " + polylines.string() +
                                " " + std::to_string(width) + " " + std::to_string(height) + " " + std::to_string(frames);
    // popen starts a shell, so it can succeed even when Python or VTK is absent. Then no line
    // matches and vtk keeps -1. If several lines match, the last one counts.
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char line[256];
        while (fgets(line, sizeof(line), pipe))
            if (double value = 0.0; sscanf(line, "vtk_ms_per_frame %lf", &value) == 1) vtk = value;
        // pclose waits for the script to end, so the polyline file is removed only after its
        // reader has gone.
        pclose(pipe);
    }
    std::filesystem::remove(polylines);
    printf("strokes x nodes  qvistor ms/frame  vtk ms/frame  vtk/qvistor\n");
    // The last column is the reference time over ours: 30 ms against 10 ms prints 3.00, and values
    // above 1 mean VTK was slower.
    if (vtk > 0.0)
        printf("%6d x %-6d  %16.1f  %12.1f  %.2f\n", strokes, nodes, ms, vtk, vtk / ms);
    else
        printf("%6d x %-6d  %16.1f  %12s  (VTK reference unavailable: run scripts/bench-deps.sh)\n", strokes, nodes, ms, "-");
    BenchConditions::Print(1, "timed run");
    return 0;
}
