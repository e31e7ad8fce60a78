// The render settings of a notebook entry, in the render schemes' JSON form.
#include <cstdio>
#include <map>
#include <string>

#include <json/json.h>

#include "capture/notebookimport/legacynotebookimport.h"

namespace NotebookImport {

namespace {

// Six decimals whatever the value, so 0.5 gives "0.500000". The longest finite float takes 47
// characters with its sign and point, which the buffer holds.
std::string Fixed(float value) {
    char text[64];
    snprintf(text, sizeof(text), "%f", double(value));
    return text;
}

// Every comma-separated piece after the first; a run of commas is one separator.
Json::Value EnabledOptions(const std::string& options) {
    // For ",a,,b" the empty piece before the first comma is dropped and a and b are kept; a text
    // without a comma gives an empty array.
    Json::Value out(Json::arrayValue);
    bool first = true;
    size_t start = 0;
    while (true) {
        const size_t comma = options.find(',', start);
        const std::string piece = options.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!first) out.append(piece);
        first = false;
        if (comma == std::string::npos) break;
        start = options.find_first_not_of(',', comma);
        if (start == std::string::npos) {
            // Trailing commas end in one empty piece.
            out.append("");
            break;
        }
    }
    return out;
}

}  // namespace

std::string RendererName(const std::string& code) {
    if (code == "s") return "Surface";
    if (code == "c") return "Cinematic";
    return "MultipurposeShader";
}

std::string RenderSettingsText(const Attachment& attachment, const std::vector<Slider>& sliders) {
    std::map<std::string, float> byName;
    // A name that occurs twice keeps the value of its last slider, and the map hands the names on
    // in sorted order.
    for (const Slider& slider : sliders) byName[slider.name] = slider.value;
    Json::Value values(Json::objectValue);
    std::string red, green, blue;
    for (const auto& [name, value] : byName) {
        if (name == "intensityR") {
            red = Fixed(value) + " ";
        } else if (name == "intensityG") {
            green = Fixed(value) + " ";
        } else if (name == "intensityB") {
            blue = Fixed(value);
        } else {
            values["u_" + name] = double(value);
        }
    }
    // The three channels are kept apart from the other sliders and joined here in red, green, blue
    // order: 1, 0.5 and 0.25 give "1.000000 0.500000 0.250000". The key is written even when no
    // channel slider exists, then with an empty string.
    values["u_intensity_rgb"] = red + green + blue;
    Json::Value render(Json::objectValue);
    render["EnabledOptions"] = EnabledOptions(attachment.options);
    render["Sliders"] = values;
    Json::Value root(Json::objectValue);
    root["ActiveRenderer"] = attachment.rendererName;
    root["Renders"][attachment.rendererName] = render;
    Json::StreamWriterBuilder writer;
    // An empty indentation makes the writer put the whole text on one line.
    writer["indentation"] = "";
    return Json::writeString(writer, root);
}

}  // namespace NotebookImport
