#pragma once
// The named transfer functions of the editor: the user's presets file, seeded from the shipped
// defaults on first use, and the defaults themselves. A user file that does not parse or holds
// the wrong types is refused with a reason and never written over, so a hand edit gone wrong
// loses nothing. Frame thread only.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <json/value.h>

#include "volume/renderschemes/transferfunction.h"

class TransferFunctionPresets {
public:
    static constexpr int k_presetsPerPage = 6;
    struct Stops {
        std::vector<TransferFunction::ColorStop> colors;
        std::vector<TransferFunction::AlphaStop> opacity;
    };
    // Writes the whole text under the path, or leaves the old file whole and says false.
    using Writer = std::function<bool(const std::filesystem::path& path, const std::string& text)>;
    // The shipped defaults' text (they may live in the resources' archive); false for none.
    using DefaultsReader = std::function<bool(std::string& text)>;

    // An empty path: no file (no presets, nothing saved). Without a writer the file system's
    // write to a temporary name and rename is used.
    TransferFunctionPresets(std::filesystem::path userFile, DefaultsReader defaults, Writer writer = {});

    // Copies the defaults to a missing user file, then reads the user file.
    void Load();
    // Why the user file was not taken (empty when it was, or was missing with no defaults).
    const std::string& GetError() const { return m_error; }
    bool IsRefused() const { return m_refused; }

    // Names in ascending byte order.
    std::vector<std::string> GetNames() const;
    size_t GetCount() const { return m_root.isObject() ? m_root.size() : 0; }
    // A name the presets lack gives two empty lists.
    Stops Get(const std::string& name) const;
    // The shipped defaults, read afresh; a name or file they lack gives two empty lists.
    Stops GetDefault(const std::string& name) const;
    // Stores the stops under the name and writes the whole file; false (with the reason in
    // GetError) when the file was refused at load or cannot be written, and then the presets
    // in memory stay as the file has them.
    bool Save(const std::string& name, const std::vector<TransferFunction::ColorStop>& colors,
              const std::vector<TransferFunction::AlphaStop>& opacity);

    // The last page of `count` presets: (count - 1) / 6, 0 for none.
    static int LastPage(size_t count) { return count == 0 ? 0 : static_cast<int>((count - 1) / k_presetsPerPage); }
    // Parses presets text; false with the reason when it is not JSON or not shaped as presets.
    // Never throws.
    static bool Parse(const std::string& text, Json::Value& root, std::string& error);
    static Stops ReadStops(const Json::Value& root, const std::string& name);
    // The file's text: tab-indented, members in byte order.
    static std::string Write(const Json::Value& root);

private:
    std::filesystem::path m_userFile;
    DefaultsReader m_defaults;
    Writer m_writer;
    Json::Value m_root{Json::objectValue};
    std::string m_error;
    bool m_refused = false;
};
