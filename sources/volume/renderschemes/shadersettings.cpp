// The shader settings of a project: the JSON document that IPC, cards and peers exchange,
// and the per-preset records of the project database.
#include <json/reader.h>
#include <json/value.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <locale>
#include <set>
#include <sstream>

#include "volume/renderschemes/renderschemes.h"
#include "kzframework/jsontext.h"
#include "kzframework/kzassert.h"
#include "projectfileio/dbaccessor.h"
#include "projectfileio/project.h"

namespace {

// Preset 0 and negative numbers give no suffix, so they use the plain record names. Preset 2 turns
// "paletteHash" into "paletteHash2".
std::string PresetSuffix(int preset) { return preset >= 1 ? std::to_string(preset) : std::string(); }

// The result has at least one piece, even for empty text, so callers may use back() freely. "a::b"
// split at ':' gives "a", "" and "b", and a trailing separator gives a last empty piece.
std::vector<std::string> SplitKeepEmpty(const std::string& text, char separator) {
    std::vector<std::string> pieces(1);
    for (char c : text) {
        if (c == separator) pieces.emplace_back();
        else pieces.back() += c;
    }
    return pieces;
}

// A whole word as a decimal float in the float range, in the classic locale.
bool ParseDecimal(const std::string& text, float& value) {
    if (text.empty()) return false;
    std::istringstream stream(text);
    // A new stream takes the global locale, where the decimal sign may be a comma. The classic
    // locale keeps "0.5" readable whatever the user's language.
    stream.imbue(std::locale::classic());
    double parsed = 0.0;
    stream >> parsed;
    // Reaching the end of the text is required, so "1.5x" is refused because the x is left over.
    // The range test comes before the cast, as converting a double outside the float range is
    // undefined: "1e39" is a finite double but is refused here.
    if (stream.fail() || !stream.eof() || !std::isfinite(parsed) || std::fabs(parsed) > 3.4028234663852886e38) return false;
    value = static_cast<float>(parsed);
    return true;
}

}  // namespace

// ---- the JSON document -----------------------------------------------------------------------

Json::Value RenderSchemes::Serialize() const {
    // Builds the document that Deserialize reads. Of the transfer function it holds no stops, just
    // the palette identifier when that palette is current; SaveShaderSettings is what writes the
    // stops.
    Json::Value document(Json::objectValue);
    // SetCurrentRenderID stores an index unchecked, so the range is tested here. An index outside
    // the list gives an empty "ActiveRenderer".
    const Render* current =
        m_currentRenderID >= 0 && m_currentRenderID < GetRenderCount() ? &m_renders[static_cast<size_t>(m_currentRenderID)] : nullptr;
    document["ActiveRenderer"] = current ? current->GetName() : std::string();
    Json::Value renders(Json::objectValue);
    for (const auto& render : m_renders) {
        Json::Value entry(Json::objectValue);
        Json::Value options(Json::arrayValue);
        for (const auto& name : render.GetEnabledOptionNames()) options.append(name);
        entry["EnabledOptions"] = options;
        entry["Sliders"] = render.Serialize();
        // Entries are keyed by render name, so names have to be unique for each render to keep its
        // own entry.
        renders[render.GetName()] = entry;
    }
    document["Renders"] = renders;
    document["Palette"] = m_currentPaletteID;
    return document;
}

// Parses the text with comments allowed and passes the result on to Deserialize. Text that does
// not parse returns before any setting changes.
bool RenderSchemes::DeserializeText(const std::string& text) {
    KZ::JsonParseOptions options;
    options.allowComments = true;
    Json::Value document;
    std::string errors;
    if (!KZ::ParseJsonText(text, document, &errors, options)) {
        Print(LogError, "Shader settings are not JSON text; refused: %.200s", errors.c_str());
        return false;
    }
    return Deserialize(std::move(document));
}

bool RenderSchemes::Deserialize(Json::Value document) {
    // A document that is itself a JSON string is taken as JSON text and parsed again, which
    // unwraps settings that were encoded twice.
    if (document.isString()) return DeserializeText(document.asString());
    // Null is accepted and behaves like an empty object: the palette and the render settings stay
    // as they are, and the first render is activated at the end.
    if (!document.isObject() && !document.isNull()) {
        Print(LogError, "Shader settings are not a JSON object; refused");
        return false;
    }

    // Palette: every form is checked before the current palette changes.
    const Json::Value& palette = document["Palette"];
    if (!palette.isNull()) {
        if (palette.isString()) {
            const std::string id = palette.asString();
            // The order of these tests matters. Empty text clears the choice, and the transfer
            // function's identifier must be recognised before the length test, since "transfer"
            // has 8 characters and would be refused as shorter than 32.
            if (id.empty()) {
                m_currentPaletteID.clear();
            } else if (id == k_transferFunctionPaletteID) {
                m_currentPaletteID = id;
                // The transfer function has its own ramp texture, so it is uploaded here instead
                // of being read back into m_raster like the other palettes.
                m_transferFunction.Upload();
            } else if (id.size() < k_minPaletteIDLength) {
                Print(LogWarning, "Shader settings: \"Palette\" \"%.40s\" is neither an identifier nor a number; ignored", id.c_str());
            } else if (!m_palettes.count(id)) {
                Print(LogWarning, "Shader settings: palette %.80s is not known here; ignored", id.c_str());
            } else {
                m_currentPaletteID = id;
                ReadBackPalette(id);
            }
        } else if (palette.isIntegral() && palette.isInt()) {
            // isInt has already confirmed the range, so asInt cannot throw. A real number without
            // a fraction, such as 3.0, passes as 3.
            const auto old = m_oldPalettes.find(palette.asInt());
            // Two lookups must succeed before anything changes: the old number has to map to an
            // identifier, and that identifier has to be in this project's palette table.
            if (old == m_oldPalettes.end() || !m_palettes.count(old->second)) {
                Print(LogWarning, "Shader settings: old palette number %d does not exist; ignored", palette.asInt());
            } else {
                m_currentPaletteID = old->second;
                ReadBackPalette(old->second);
            }
        } else {
            Print(LogWarning, "Shader settings: \"Palette\" is neither text nor a whole number; ignored");
        }
    }

    const Json::Value& renders = document["Renders"];
    if (!renders.isNull() && !renders.isObject()) Print(LogWarning, "Shader settings: \"Renders\" is not an object; ignored");
    if (renders.isObject()) {
        for (auto it = renders.begin(); it != renders.end(); ++it) {
            const std::string name = it.name();
            const Json::Value& entry = *it;
            if (!entry.isObject()) {
                Print(LogWarning, "Shader settings: render \"%.100s\" is not an object; ignored", name.c_str());
                continue;
            }
            // The entry is const, so a missing member reads as null and nothing is inserted. Null
            // options are passed over silently, while another wrong type is logged.
            const Json::Value& options = entry["EnabledOptions"];
            const Json::Value& sliders = entry["Sliders"];
            bool optionsValid = options.isArray();
            std::set<std::string> wanted;
            if (optionsValid) {
                for (const auto& option : options) {
                    if (!option.isString()) {
                        Print(LogWarning, "Shader settings: an option of render \"%.100s\" is not text; options ignored", name.c_str());
                        // One entry that is not text discards the whole option list, as a partial
                        // list could match a different variant. The sliders of the render are
                        // still restored below.
                        optionsValid = false;
                        break;
                    }
                    wanted.insert(option.asString());
                }
            } else if (!options.isNull()) {
                Print(LogWarning, "Shader settings: \"EnabledOptions\" of render \"%.100s\" is not a list; ignored", name.c_str());
            }
            for (auto& render : m_renders) {
                if (render.GetName() != name) continue;
                // The sliders are applied before the options are considered, so they are restored
                // even when the option list is missing or refused.
                render.Deserialize(sliders);
                if (!optionsValid) continue;
                const auto& variants = render.GetVariants();
                for (size_t v = 0; v < variants.size(); ++v) {
                    const auto& variantOptions = variants[v].options;
                    // A variant is selected when its option names are exactly the wanted ones: the
                    // counts must agree and each of its names must be wanted. With {a, b} wanted,
                    // a variant of {a, c} has the right count but fails on c. Repeated names in
                    // the document count once because they were collected in a set.
                    if (variantOptions.size() != wanted.size()) continue;
                    bool same = true;
                    for (const auto& [optionName, option] : variantOptions) same = same && wanted.count(optionName);
                    if (same) render.SelectVariant(static_cast<int>(v));
                }
            }
        }
    }

    const Json::Value& active = document["ActiveRenderer"];
    if (!active.isNull() && !active.isString()) Print(LogWarning, "Shader settings: \"ActiveRenderer\" is not text; the first render is used");
    const std::string activeName = active.isString() ? active.asString() : std::string();
    // A missing or unknown name leaves the index at 0. When several renders share the name, the
    // first is used.
    int index = 0;
    for (int i = 0; i < GetRenderCount(); ++i) {
        if (m_renders[static_cast<size_t>(i)].GetName() == activeName) {
            index = i;
            break;
        }
    }
    // As a switch of renders: the render current until now hands its (restored) settings
    // over; a render that was current already keeps its own.
    if (GetRenderCount() > 0) ActivateRender(index, false);
    // True means the document was accepted as a whole; single members may still have been ignored
    // with a log line.
    return true;
}

// ---- the project database ---------------------------------------------------------------------

bool RenderSchemes::SaveShaderSettings(ProjectIO::Project& project, int preset) {
    ProjectIO::DBAccessor db = project.GetDBAccessor();
    return SaveShaderSettings(db, preset);
}

void RenderSchemes::LoadShaderSettings(ProjectIO::Project& project, int preset) {
    const ProjectIO::DBAccessor db = project.GetDBAccessor();
    LoadShaderSettings(db, preset);
}

// Writes one record each for the active render, the palette and the two stop lists, then the
// records of each render. The preset suffix goes into the record names, so presets do not
// overwrite each other.
bool RenderSchemes::SaveShaderSettings(ProjectIO::DBAccessor& db, int preset) {
    bool stored = true;
    const std::string n = PresetSuffix(preset);
    std::string key;
    const Render* current = GetCurrentRender();
    // The &= evaluates its right side even when stored is already false, unlike &&, so a failed
    // write does not stop the later ones.
    if (db.MakeExperimentKey("activeRenderer" + n, key)) stored &= db.PutString(key, current ? current->GetName() : std::string());
    if (db.MakeExperimentKey("paletteHash" + n, key)) stored &= db.PutString(key, m_currentPaletteID);

    std::vector<glm::vec4> colors;
    // A colour stop is packed as (position, r, g, b), and an opacity stop below as (position,
    // opacity). LoadShaderSettings unpacks them in the same order, so both sides have to change
    // together.
    for (const auto& [position, color] : m_transferFunction.GetColorStops()) colors.emplace_back(position, color);
    std::vector<glm::vec2> alphas;
    for (const auto& [position, opacity] : m_transferFunction.GetAlphaStops()) alphas.emplace_back(position, opacity);
    if (db.MakeExperimentKey("transferFunctionColors" + n, key)) stored &= db.PutVec4List(key, colors);
    if (db.MakeExperimentKey("transferFunctionOpacity" + n, key)) stored &= db.PutVec2List(key, alphas);

    for (const auto& render : m_renders) {
        // For preset 2 and a render named "A" the prefix is "renders2::A::". The option record and
        // the uniform records follow it directly.
        const std::string prefix = "renders" + n + "::" + render.GetName() + "::";
        std::string options;
        // Each name is followed by a space, so the text ends in one. Splitting it on loading gives
        // an empty last piece, which is skipped there.
        for (const auto& name : render.GetEnabledOptionNames()) options += name + " ";
        const auto records = render.ToMap();
        // 14 is the length of "enabledOptions", the name appended below. With a prefix of 1009
        // characters the key has 1023 and fits; with 1010 it reaches 1024 and the render is
        // skipped. All names are tested before the first write, so a render refused here keeps its
        // earlier records untouched.
        bool fits = prefix.size() + 14 < k_saveKeyBuffer;
        for (const auto& entry : records) fits = fits && prefix.size() + entry.first.size() < k_saveKeyBuffer;
        if (!fits) {
            // A cut key would land on another render's records.
            Print(LogError, "Settings of render %.100s... not saved: its name or a uniform name is too long for a record key",
                  render.GetName().c_str());
            stored = false;
            continue;
        }
        if (db.MakeExperimentKey(prefix + "enabledOptions", key)) stored &= db.PutString(key, options);
        for (const auto& [uniform, text] : records)
            if (db.MakeExperimentKey(prefix + uniform, key)) stored &= db.PutString(key, text);
    }
    return stored;
}

// Restores in a fixed order: palette, transfer function, settings of each render, and the active
// render last, so that the activation works with values already loaded.
void RenderSchemes::LoadShaderSettings(const ProjectIO::DBAccessor& db, int preset) {
    const std::string n = PresetSuffix(preset);
    std::string key;

    if (db.MakeExperimentKey("palette" + n, key)) {
        // The fallback of -3 matches neither branch below, so without an old number record the
        // palette stays as it is.
        const int32_t old = db.ReadRaw<int32_t>(key, -3);
        if (old >= 0) {
            const auto it = m_oldPalettes.find(old);
            if (it != m_oldPalettes.end()) {
                m_currentPaletteID = it->second;
                ReadBackPalette(it->second);
            } else {
                Print(LogWarning, "Stored palette number %d does not exist; the palette is kept", old);
            }
        } else if (old == -2) {
            // In the old numbering -2 stands for the transfer function. Only the identifier is set
            // here, as the stops are read further down.
            m_currentPaletteID = k_transferFunctionPaletteID;
        }
    }
    // The identifier record is read after the old number, so it wins when both exist. An empty one
    // leaves the result of the old number in place.
    const std::string hash = db.GetStringWithExperiment("paletteHash" + n);
    if (hash == k_transferFunctionPaletteID) {
        m_currentPaletteID = hash;
    } else if (!hash.empty()) {
        m_currentPaletteID = hash;
        ReadBackPalette(hash);
    }

    std::vector<TransferFunction::ColorStop> colors;
    std::vector<TransferFunction::AlphaStop> alphas;
    if (db.MakeExperimentKey("transferFunctionColors" + n, key))
        for (const glm::vec4& stop : db.GetVec4List(key, {})) colors.emplace_back(stop.x, glm::vec3(stop.y, stop.z, stop.w));
    if (db.MakeExperimentKey("transferFunctionOpacity" + n, key))
        for (const glm::vec2& stop : db.GetVec2List(key, {})) alphas.emplace_back(stop.x, stop.y);
    // The function is replaced even when no stops are stored. Two empty lists bake to an opaque
    // white ramp.
    m_transferFunction = TransferFunction(std::move(colors), std::move(alphas));

    for (auto& render : m_renders) {
        const std::string prefix = "renders" + n + "::" + render.GetName() + "::";
        if (prefix.size() >= k_loadKeyBuffer) {
            Print(LogError, "Settings of render %.100s... not loaded: its name is too long for a record key", render.GetName().c_str());
            continue;
        }
        std::string fullPrefix;
        if (!db.MakeExperimentKey(prefix, fullPrefix)) continue;
        std::vector<std::pair<std::string, std::string>> records;
        db.ReadAllWithPrefix(fullPrefix, records);
        for (const auto& [recordKey, text] : records) {
            // The uniform name is the last piece of the key: "renders2::A::x" gives "x". Whatever
            // stands before the render prefix therefore does not matter.
            const std::string entry = SplitKeepEmpty(recordKey, ':').back();
            if (entry == "enabledOptions") {
                // The options are switched off first and the stored names on afterwards; the other
                // order would undo the stored choice. The loop walks a copy of the list, so it
                // does not depend on what EnableOption does to the original.
                for (const auto& option : std::vector<Render::Option>(render.GetOptions())) render.EnableOption(option.name, false, false);
                for (const auto& name : SplitKeepEmpty(text, ' '))
                    if (!name.empty()) render.EnableOption(name, true, false);
                continue;
            }
            const std::vector<std::string> pieces = SplitKeepEmpty(text, ' ');
            // This must come before the parsing loop, which writes one element of values for each
            // piece and has room for four.
            if (pieces.size() > 4) continue;
            float values[4] = {};
            bool valid = true;
            // Parsing stops at the first bad piece, and the record is then ignored as a whole.
            // Empty text also ends here, because it splits into one empty piece that is not a
            // number.
            for (size_t i = 0; i < pieces.size(); ++i) valid = valid && ParseDecimal(pieces[i], values[i]);
            if (!valid) {
                Print(LogWarning, "Stored value of %.200s is not a list of numbers; ignored", recordKey.c_str());
                continue;
            }
            // The number of pieces is passed along: "0.5 1 2" arrives as three values, and the
            // unused fourth stays zero.
            render.SetParameterValues(entry, values, static_cast<int>(pieces.size()));
        }
    }

    const std::string active = db.GetStringWithExperiment("activeRenderer" + n);
    bool matched = false;
    for (int i = 0; i < GetRenderCount(); ++i) {
        if (m_renders[static_cast<size_t>(i)].GetName() == active) {
            // Here the render keeps its own settings, which were just loaded, whereas Deserialize
            // lets the previous render hand its settings over.
            ActivateRender(i, true);
            matched = true;
        }
    }
    // An unknown or missing name falls back to the first render; with no renders at all nothing is
    // activated.
    if (!matched && GetRenderCount() > 0) ActivateRender(0, true);
}
