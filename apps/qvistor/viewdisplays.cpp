/*
 * Reads back what the right hand's tools display and prints it as text lines or PNG files, and
 * draws text pictures from the command line. Both picture paths end in the same texture readback,
 * which needs a current OpenGL context. The print functions look at the running engine and skip
 * whatever is not there. The command goes from arguments to a list of lines, then starts a hidden
 * engine, and only then checks fonts, places lines and draws, because fonts and text sizes come
 * from the engine.
 */
#include "apps/qvistor/viewdisplays.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "apps/qvistor/commandfailure.h"
#include "apps/qvistor/pictureguards.h"
#include "application/core/core.h"
#include "application/core/executiondriver.h"
#include "volume/octreedriver/volumesnapshot.h"
#include "rendering/kztextengine/kztextengine.h"
#include "rendering/kztextengine/kztextmeasure.h"
#include "rendering/kztextengine/labeltexturefactory.h"
#include "rendering/kztexture/kztexture.h"
#include "projects/voxelproject/crosshair.h"
#include "projects/voxelproject/voxelproject.h"
#include "application/frame/qvapplication.h"
#include "toolchain/components/coordinatetool/coordinatereaderscene.h"
#include "rendering/kzgui/kzguielement.h"
#include "toolchain/components/oniontrackertool/oniontrackertoolmenuhandler.h"
#include "toolchain/components/pointtracertool/pointtracertoolscene.h"
#include "toolchain/controllerdisplay.h"
#include "toolchain/toolchainmanager.h"

namespace QvApp {

namespace {

// Width and height come from the texture's level 0, so the PNG has the size the texture really
// has. The texture binding is left at 0 and the pack alignment at 1 afterwards.
bool WriteTexturePNG(const KZ::Texture& texture, const std::string& path) {
    GLint w = 0, h = 0;
    glBindTexture(GL_TEXTURE_2D, texture.GetName());
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    VolumeSnapshot picture;
    picture.width = w;
    picture.height = h;
    picture.rgba.resize(size_t(w) * size_t(h) * 4);
    // Rows must arrive without padding to fit the w * h * 4 bytes reserved above. Under an
    // alignment of 8, for instance, a picture 3 pixels wide would take 16 bytes a row instead of
    // 12.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The texture's first row is the text's top row, as a picture's.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, picture.rgba.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    std::string error;
    // The size test comes first, so an empty texture never reaches the writer; error is then still
    // empty, which selects the "no picture" text.
    if (w <= 0 || h <= 0 || !WriteSnapshotPNG(picture, path, error)) {
        return StepFailed(Refusal("%s", error.empty() ? "the display has no picture" : error.c_str()));
    }
    printf("Wrote %s (%d x %d)\n", path.c_str(), int(w), int(h));
    return true;
}

// Tries the two scene types that own a display and gives null for any other tool or an empty hand.
// The result points into the tool's scene, so use it at once and do not keep it.
const ControllerDisplay* RightHandDisplay(Core& core) {
    const ToolchainManager* tools = core.GetToolchainManager();
    const ToolchainPtr right = tools ? tools->GetTool(true) : nullptr;
    if (!right) return nullptr;
    if (const auto* reader = dynamic_cast<const CoordinateReaderScene*>(right->GetScene())) return &reader->GetDisplay();
    if (const auto* tracer = dynamic_cast<const PointTracerToolScene*>(right->GetScene())) return &tracer->GetDisplay();
    return nullptr;
}

// The whole text must be used up: "640x480" gives 640 and 480, while "640x480px" or "640x" is
// refused. On false, a may already hold the first number, so callers must not use the pair then.
bool ParsePair(const char* text, char separator, float& a, float& b) {
    const char* end = text + std::strlen(text);
    auto first = std::from_chars(text, end, a);
    if (first.ec != std::errc() || first.ptr == end || *first.ptr != separator) return false;
    auto second = std::from_chars(first.ptr + 1, end, b);
    return second.ec == std::errc() && second.ptr == end;
}

// A line without its own --at stands below the one before it, in the same column, clear of
// its descenders; the first at a small margin with its ascenders inside the picture.
void PlaceUnplacedLines(std::vector<DisplayText>& lines, const std::vector<bool>& placed) {
    constexpr float k_margin = 4.0f;
    const KZ::TextEngine& engine = KZ::TextEngine::GetInstance();
    // With a y of 0, the first unplaced line gets its baseline exactly one ascent below the top
    // edge.
    glm::vec2 below{k_margin, 0.0f};  // the left edge and the previous line's lowest extent
    for (size_t i = 0; i < lines.size(); ++i) {
        DisplayText& line = lines[i];
        // Placed lines are measured too, since the line after them needs their lower edge and
        // column.
        const KZ::TextSize size =
            LabelTextureFactory::MeasurePlaced(line.text, engine.GetFontIndex(line.font), line.convert);
        if (!placed[i]) line.at = glm::vec2(below.x, below.y + size.ascent);
        // For lines of height 20 and ascent 15, the first baseline is at 15 and its lower edge at
        // 15 + 20 - 15 = 20, so the next baseline is at 35. After a line placed at 100,50 the
        // column moves to 100 and the next baseline is 55 + 15 = 70.
        below = glm::vec2(line.at.x, line.at.y + float(size.height) - size.ascent);
    }
}

}  // namespace

void PrintControllerDisplays(Core& core, const std::string& screenshot) {
    if (const ControllerDisplay* display = RightHandDisplay(core); display && display->GetTexture()) {
        std::string lines;
        for (const DisplayText& line : display->GetShown()) lines += (lines.empty() ? "" : " | ") + line.text;
        printf("Controller display: %s\n", lines.c_str());
        if (!screenshot.empty()) {
            const size_t dot = screenshot.rfind('.');
            const size_t slash = screenshot.rfind('/');
            // A dot counts as the start of an extension only after the last slash: "out/shot.png"
            // becomes "out/shot-display.png", but "run.1/shot" becomes "run.1/shot-display.png".
            const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
            WriteTexturePNG(*display->GetTexture(), (hasExtension ? screenshot.substr(0, dot) : screenshot) + "-display.png");
        }
    }
    if (const VoxelProject* project = BaseProject::ToVoxelProject(core.GetProject()))
        if (const std::shared_ptr<Crosshair> crosshair = project->GetCrosshair()) {
            const glm::vec3 at = crosshair->GetPosition();
            printf("Crosshair: %s %.6f %.6f %.6f\n", crosshair->GetVisible() ? "shown" : "hidden", at.x, at.y, at.z);
        }
}

// Prints nothing unless the right hand's menu handler is the onion tracker's and its menu has a
// root element.
void PrintOnionMenu(Core& core) {
    const ToolchainManager* tools = core.GetToolchainManager();
    const ToolchainPtr right = tools ? tools->GetTool(true) : nullptr;
    const auto* menu = right ? dynamic_cast<const OnionTrackerToolMenuHandler*>(right->GetMenuHandler()) : nullptr;
    KZ::GUIElement* root = menu ? menu->GetRoot() : nullptr;
    if (!root) return;
    auto print = [](const std::string& name, const KZ::GUIElement& element) {
        const KZ::GUIRect rect = element.GetRect();
        printf("Control 2 %s %.6f %.6f %.6f %.6f\n", name.c_str(), rect.left, rect.top, rect.right, rect.bottom);
    };
    if (const KZ::GUIElement* box = root->FindElement("color_series_checkbox")) print("color_series_checkbox", *box);
    if (KZ::GUIElement* colours = root->FindElement("onion_color_radio_button")) {
        // The number in the printed name is the option's place in the child order, counted from 0,
        // so reordering the options changes the names scripts aim at.
        int index = 0;
        // Each option's box takes the click.
        colours->ForEachChild([&](KZ::GUIElement& option) {
            // An option without such a box is printed with its own rectangle, so the numbering has
            // no gaps.
            const KZ::GUIElement* box = option.FindElement("CheckBox");
            print("onion_color_" + std::to_string(index++), box ? *box : option);
        });
    }
}

int DrawTextCommand(int argc, char** argv) {
    constexpr const char* k_usage = "usage: qvistor draw-text OUT.png WxH [--font NAME] [--at X,Y] [--convert] TEXT ...\n";
    float width = 0.0f, height = 0.0f;
    // The count is tested before argv[2] is read. The range test precedes the casts to int further
    // down, which drop fractions: "100.7x50" draws 100 x 50.
    if (argc < 4 || !ParsePair(argv[2], 'x', width, height) || width < 1.0f || height < 1.0f ||
        width > float(k_maxPictureSide) || height > float(k_maxPictureSide)) {
        fputs(k_usage, stderr);
        return 2;
    }
    const std::string out = argv[1];
    std::vector<DisplayText> lines;
    std::vector<bool> placed;  // whether a line was given its --at
    // Collects the options read so far; each text pushes a copy of it.
    DisplayText next;
    next.font = "Regular";
    bool nextPlaced = false;
    for (int i = 3; i < argc; ++i) {
        const std::string option = argv[i];
        // An option that lacks its value falls through to the "--" branch and ends in the usage
        // text, as does an --at whose pair does not parse. A text that itself starts with "--" is
        // therefore refused as well.
        if (option == "--font" && i + 1 < argc) {
            next.font = argv[++i];
        } else if (option == "--at" && i + 1 < argc && ParsePair(argv[i + 1], ',', next.at.x, next.at.y)) {
            nextPlaced = true;
            ++i;
        } else if (option == "--convert") {
            next.convert = true;
        } else if (option.rfind("--", 0) == 0) {
            fputs(k_usage, stderr);
            return 2;
        } else {
            next.text = option;
            lines.push_back(next);
            placed.push_back(nextPlaced);
            // The font stays and the other two are reset: in "--at 10,40 A B", A stands at 10,40
            // and B is unplaced. B's copy still carries 10,40, but its false flag lets
            // PlaceUnplacedLines overwrite it.
            next.convert = false;
            nextPlaced = false;
        }
    }
    if (lines.empty()) {
        fputs(k_usage, stderr);
        return 2;
    }
    // Probed before the engine starts, so an unusable path is reported without that work.
    if (std::string why; !ProbeSnapshotPath(out, why)) {
        return CommandFailed(why);
    }
    // Declared before the texture, so it is destroyed after it, while the texture can still need
    // the engine's context.
    ExecutionDriver driver;
    if (const std::string why = StartHiddenEngine(driver); !why.empty()) {
        return CommandFailed(why);
    }
    // A style name the engine does not know would draw in its first style without a word.
    const std::vector<std::string> fonts = KZ::TextEngine::GetInstance().GetFontStyleNames();
    for (const DisplayText& line : lines)
        if (std::find(fonts.begin(), fonts.end(), line.font) == fonts.end()) {
            std::string known;
            for (const std::string& name : fonts) known += (known.empty() ? "" : ", ") + name;
            return CommandFailed(Refusal("no font style \"%s\"; the styles are: %s", line.font.c_str(), known.c_str()),
                                 2);
        }
    // Without a factory nothing is measured or drawn, the texture stays null and the command
    // returns 1.
    LabelTextureFactory* factory = driver.GetApp()->GetCorePointer()->GetLabelTextureFactory();
    if (factory) PlaceUnplacedLines(lines, placed);
    const std::shared_ptr<KZ::Texture> texture =
        factory ? DrawDisplayLines(*factory, nullptr, lines, glm::ivec2(int(width), int(height))) : nullptr;
    return texture && WriteTexturePNG(*texture, out) ? 0 : 1;
}

}  // namespace QvApp
