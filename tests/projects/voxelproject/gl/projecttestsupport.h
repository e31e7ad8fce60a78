/*
 * Makes a synthetic project on disk, notes what an open project publishes to its session, and
 * gives a framebuffer to draw into and count pixels in. MakeProject runs a whole conversion before
 * it returns, so the project can be opened straight afterwards. RecordingSession appends to plain
 * vectors and counters that a test reads directly. DrawTarget is used in a fixed order: Begin, the
 * draw calls, then a read or a count. Reading leaves the default framebuffer bound, so another
 * drawing pass has to start with Begin again.
 */
#pragma once
// Generated projects for the project tests, a recording project session and an off-screen
// target with a depth texture to draw a project into.
#include <epoxy/gl.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "datalibraries/volumelibrary.h"
#include "voxels/channelfilters.h"
#include "storage/conversiondriver/conversiondriver.h"
#include "storage/conversiondriver/syntheticsource.h"
#include "projectfileio/projectio.h"
#include "projects/projectsession.h"
#include "support/openedproject.h"

namespace QvTest {

// A 64^3 project of `channels` channels and `frames` frames; false when the conversion failed.
inline bool MakeProject(const std::filesystem::path& folder, const std::string& name, int channels, int frames) {
    // A lambda and not one shared object: each call makes a new SyntheticSource, so the three
    // inputs of Combine3 stay independent of each other.
    auto source = [frames]() {
        return DataProvider(std::make_shared<SyntheticSource>(glm::ivec3(64), frames, ProjectIO::UINT8, true));
    };
    // The value 3 selects the combined input; every other count gives a single-channel project.
    DataProvider input = channels == 3 ? Combine3(source(), source(), source()) : source();
    ProjectIO::Project project = QvTest::CreatedOrRefused(ProjectIO::CreateProject(folder, name));
    ConversionDriver conversion(false);
    // The limit is 32768 voxels, while a 64^3 frame has 262144, eight times as many.
    conversion.SetMaxBlockVoxels(32 * 32 * 32);
    conversion.SetInput(input);
    conversion.SetOutput(project);
    (void)conversion.Start();
    // The driver's outcome decides the result; what Start returned is dropped above.
    return conversion.GetOutcome().IsOk();
}

// Keeps calls in the order they arrive, without acting on them. It owns neither the library nor
// the drawing manager it hands out, so both must outlive their use through the session.
class RecordingSession : public EmptyProjectSession {
public:
    VolumeLibrary* GetVolumeLibrary() override { return m_library; }
    void BindNarrationToDatabase(const ProjectIO::DBAccessor& database) override {
        // Narration and key frames write to the same list, so a test can check which of the two
        // was bound first.
        m_steps.push_back("narration");
        m_narrationDatabase = database;
    }
    void BindKeyFramesToDatabase(const ProjectIO::DBAccessor& database) override {
        m_steps.push_back("key frames");
        m_keyFrameDatabase = database;
    }
    // The flag is kept and the matrix dropped; the number of entries tells how often this was
    // called.
    void PublishProjectTransform(bool attached, const glm::mat4&) override { m_transforms.push_back(attached); }
    void PublishEmptyProjectState(bool attached, const std::vector<std::string>&) override { m_emptied.push_back(attached); }
    void PublishIsMoviePlaying(bool, bool playing) override { m_playStates.push_back(playing); }
    void PublishAnnotations(const std::vector<ProjectIO::ColorPointRecord>&, const std::vector<ProjectIO::AngleRecord>&,
                            const std::vector<std::vector<ProjectIO::AnchorRecord>>&) override {
        ++m_annotationsPublished;
    }
    bool IsNarrationRestoringState() override { return m_narrationRestoring; }
    DrawingManager* GetDrawingManager() override { return m_drawings; }

    // Null until a test sets it, so by default the project sees a session without a library.
    VolumeLibrary* m_library = nullptr;
    DrawingManager* m_drawings = nullptr;
    bool m_narrationRestoring = false;
    std::vector<std::string> m_steps;
    ProjectIO::DBAccessor m_narrationDatabase;
    ProjectIO::DBAccessor m_keyFrameDatabase;
    std::vector<bool> m_transforms;
    std::vector<bool> m_emptied;
    std::vector<bool> m_playStates;
    int m_annotationsPublished = 0;
};

// Colour and depth textures behind one framebuffer.
class DrawTarget {
public:
    // Needs a current GL context, as does the destructor.
    DrawTarget(int width, int height) : m_width(width), m_height(height) {
        glGenTextures(1, &m_colour);
        glBindTexture(GL_TEXTURE_2D, m_colour);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        // The default minification filter reads mipmaps. With level 0 alone the texture would be
        // incomplete when sampled, so the filter is set to nearest here and for the depth texture.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glGenTextures(1, &m_depth);
        glBindTexture(GL_TEXTURE_2D, m_depth);
        // Depth is a texture and not a renderbuffer because GetDepthTexture hands it to the
        // drawing code.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT32F, width, height, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenFramebuffers(1, &m_framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_colour, 0);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, m_depth, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    ~DrawTarget() {
        glDeleteFramebuffers(1, &m_framebuffer);
        glDeleteTextures(1, &m_colour);
        glDeleteTextures(1, &m_depth);
    }
    void Begin() {
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        glViewport(0, 0, m_width, m_height);
        // glClear obeys the depth mask: had earlier drawing turned it off, the old depth values
        // would survive the clear.
        glDepthMask(GL_TRUE);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // The colour target, RGBA8 rows from the bottom.
    std::vector<uint8_t> ReadPixels() {
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        std::vector<uint8_t> rgba(size_t(m_width) * size_t(m_height) * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        // Puts back GL's default pack alignment, so later reads elsewhere are not affected.
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return rgba;
    }
    // Pixels whose colour is not black.
    int CountLitPixels() {
        const std::vector<uint8_t> rgba = ReadPixels();
        int lit = 0;
        // Steps one RGBA pixel at a time and ignores alpha. A channel must exceed 8 to count: (8,
        // 8, 8) is dark, (9, 0, 0) is lit.
        for (size_t i = 0; i < rgba.size(); i += 4)
            if (rgba[i] > 8 || rgba[i + 1] > 8 || rgba[i + 2] > 8) ++lit;
        return lit;
    }
    // Pixels whose red stands clearly above green and blue.
    int CountRedPixels() {
        const std::vector<uint8_t> rgba = ReadPixels();
        int red = 0;
        // The margin is strict: (200, 150, 150) counts because 200 > 190, while (200, 160, 0) does
        // not because 200 is not above 200.
        for (size_t i = 0; i < rgba.size(); i += 4)
            if (int(rgba[i]) > int(rgba[i + 1]) + 40 && int(rgba[i]) > int(rgba[i + 2]) + 40) ++red;
        return red;
    }
    // The target keeps ownership; the name is invalid once the target is destroyed.
    GLuint GetDepthTexture() const { return m_depth; }

private:
    int m_width, m_height;
    GLuint m_framebuffer = 0, m_colour = 0, m_depth = 0;
};

}  // namespace QvTest
