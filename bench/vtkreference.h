#pragma once
// VTK's GPU volume ray-cast mapper as a benchmark's in-run reference: bench/volumedraw_reference.py
// run as a second process that draws one frame per request, so that its frames alternate with
// ours and both see the same load. Benchmarks that use it define QVISTOR_SOURCE_DIR.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/matrix.hpp>
#include <glm/vec3.hpp>

// Where the reference's camera stands, in the volume's own coordinates (the volume centred on
// the origin, its side one unit long), looking at the centre.
struct ReferenceCamera {
    glm::vec3 eye{0.0f, 0.0f, 1.0f};
    float nearPlane = 0.01f;
    float farPlane = 100.0f;
    float viewAngleDegrees = 40.0f;
    glm::vec3 up{0.0f, 0.0f, 1.0f};

    // From a view and a perspective projection already in those coordinates.
    static ReferenceCamera FromMatrices(const glm::mat4& view, const glm::mat4& projection) {
        ReferenceCamera camera;
        camera.eye = glm::vec3(glm::inverse(view)[3]);
        const float a = projection[2][2], b = projection[3][2];
        camera.nearPlane = b / (a - 1.0f);
        camera.farPlane = b / (a + 1.0f);
        camera.viewAngleDegrees = 2.0f * std::atan(1.0f / projection[1][1]) * 57.29577951f;
        return camera;
    }
};

class VtkReference {
public:
    ~VtkReference() { Finish(); }
    // RAW: the dense 16-bit voxels in a file (x fastest); empty: the script's own phantom.
    // `compositeDensity` above 0: emission-absorption compositing with that extinction per
    // unit of volume side instead of maximum intensity.
    bool Start(int side, int width, int height, const ReferenceCamera& camera, const std::string& raw,
               double compositeDensity = 0.0) {
        signal(SIGPIPE, SIG_IGN);
        std::vector<std::string> args = {"/usr/bin/python3", QVISTOR_SOURCE_DIR "/bench/volumedraw_reference.py"};
        for (double v : {double(side), double(width), double(height), double(camera.eye.x), double(camera.eye.y),
                         double(camera.eye.z), double(camera.nearPlane), double(camera.farPlane)})
            args.push_back(Number(v));
        if (!raw.empty()) args.push_back(raw);
        args.insert(args.end(), {"--view-angle", Number(camera.viewAngleDegrees), "--up", Number(camera.up.x),
                                 Number(camera.up.y), Number(camera.up.z)});
        if (compositeDensity > 0.0) args.insert(args.end(), {"--composite", Number(compositeDensity)});
        int toChild[2], fromChild[2];
        if (pipe(toChild) != 0) return false;
        if (pipe(fromChild) != 0) {
            close(toChild[0]);
            close(toChild[1]);
            return false;
        }
        m_pid = fork();
        if (m_pid == 0) {
            dup2(toChild[0], 0);
            dup2(fromChild[1], 1);
            close(toChild[0]);
            close(toChild[1]);
            close(fromChild[0]);
            close(fromChild[1]);
            std::vector<char*> argv;
            for (std::string& arg : args) argv.push_back(arg.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(toChild[0]);
        close(fromChild[1]);
        m_in = fdopen(toChild[1], "w");
        m_out = fdopen(fromChild[0], "r");
        if (m_pid < 0 || !m_in || !m_out) return false;
        std::string line;
        while (ReadLine(line)) {
            if (line.rfind("vtk_matrix ", 0) == 0) {
                const char* p = line.c_str() + 11;
                int read = 0;
                for (int i = 0; i < 16; ++i) {
                    char* end = nullptr;
                    matrix[i] = std::strtod(p, &end);
                    if (end == p) break;
                    p = end;
                    ++read;
                }
                haveMatrix = read == 16;
            }
            if (line.rfind("vtk_ready", 0) == 0) return ran = true;
        }
        return false;
    }
    // One frame's ms, or a negative number when the reference is gone.
    double Frame() { return Request("frame\n"); }
    // The same with the eye moved first (volume coordinates).
    double FrameAt(const glm::vec3& eye) {
        return Request("at " + Number(eye.x) + " " + Number(eye.y) + " " + Number(eye.z) + "\n");
    }
    // The same with the up direction moved too (a view turning the volume about any axis).
    double FrameAt(const glm::vec3& eye, const glm::vec3& up) {
        return Request("at " + Number(eye.x) + " " + Number(eye.y) + " " + Number(eye.z) + " " + Number(up.x) + " " +
                       Number(up.y) + " " + Number(up.z) + "\n");
    }
    double Request(const std::string& command) {
        if (!ran) return -1.0;
        std::fputs(command.c_str(), m_in);
        std::fflush(m_in);
        std::string line;
        double ms = -1.0;
        while (ReadLine(line))
            if (std::sscanf(line.c_str(), "vtk_frame %lf", &ms) == 1) return ms;
        ran = false;
        return -1.0;
    }
    void Finish() {
        if (m_in) {
            std::fputs("finish\n", m_in);
            std::fclose(m_in);
            m_in = nullptr;
        }
        std::string line;
        while (m_out && ReadLine(line)) {
            std::sscanf(line.c_str(), "vtk_covered %d", &covered);
            std::sscanf(line.c_str(), "vtk_stages %lf %lf %lf", &buildMs, &uploadMs, &readBackMs);
        }
        if (m_out) {
            std::fclose(m_out);
            m_out = nullptr;
        }
        if (m_pid > 0) {
            int status = 0;
            waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
    }

    bool ran = false;
    double buildMs = 0.0, uploadMs = 0.0, readBackMs = 0.0;
    int covered = 0;
    double matrix[16] = {};
    bool haveMatrix = false;

private:
    static std::string Number(double v) {
        char text[64];
        std::snprintf(text, sizeof(text), "%.9g", v);
        return text;
    }
    bool ReadLine(std::string& line) {
        char buffer[4096];
        if (!m_out || !std::fgets(buffer, sizeof(buffer), m_out)) return false;
        line = buffer;
        return true;
    }
    pid_t m_pid = -1;
    FILE* m_in = nullptr;
    FILE* m_out = nullptr;
};
