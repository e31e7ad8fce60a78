#pragma once
// The one-time import of the earlier application's notebook ("localdb.sqlite" with its
// "media" folder, in the local application-data folder) into cards. The database and the
// pictures are deleted once every notebook card is stored; until then a later start tries
// again.
#include <string>
#include <vector>

class CardManager;

namespace NotebookImport {

struct Attachment {
    int id = 0;
    std::string projectName;
    // "MultipurposeShader", "Surface" or "Cinematic"; empty for a card without attachment.
    std::string rendererName;
    std::string scenePose;
    std::string options;
    int frame = 0;
};

struct Slider {
    int id = 0;
    std::string name;
    float value = 0.0f;
};

// The renderer a notebook code names ("m", "s", "c"; anything else the multipurpose one).
std::string RendererName(const std::string& code);
// The render schemes' settings text of an attachment and its sliders: compact JSON with
// "ActiveRenderer" and the one render's "EnabledOptions" and "Sliders".
std::string RenderSettingsText(const Attachment& attachment, const std::vector<Slider>& sliders);

struct Result {
    bool found = false;
    // The tables could be read.
    bool read = false;
    int cards = 0;
    int stored = 0;
    int withoutPicture = 0;
    bool deleted = false;
};

}  // namespace NotebookImport

// Imports the notebook into `cards` (a card manager of its own when null). Runs on the
// calling thread; nothing happens without "localdb.sqlite".
NotebookImport::Result ImportLegacyNotebookDatabase(CardManager* cards = nullptr);
