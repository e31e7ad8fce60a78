#include "rendering/kztextengine/kztextmeasure.h"

#include <algorithm>
#include <string_view>

#include "kzframework/kzassert.h"
#include "rendering/kztextengine/kztextlinelimit.h"

namespace KZ {

int32_t PaddedWidth(float width) {
    const int32_t truncated = static_cast<int32_t>(width);
    return truncated + 4 + (truncated % 2 == 0 ? 1 : 0);
}

TextSize MeasureElements(const std::vector<GlyphInfo>& elements) {
    float extent = 0.0f;
    float ascent = 0.0f;
    float lineHeight = 0.0f;
    float lineWidth = 0.0f;
    float textWidth = 0.0f;
    float total = 0.0f;
    for (const GlyphInfo& element : elements) {
        extent = std::max(extent, element.ascender - element.descender);
        ascent = std::max(ascent, element.ascender);
        lineHeight = std::max(lineHeight, element.lineHeight);
        if (element.code == 10) {
            total += lineHeight;
            lineWidth = 0.0f;
            lineHeight = 0.0f;
        } else {
            lineWidth += element.advance;
            textWidth = std::max(textWidth, lineWidth);
        }
    }
    TextSize size;
    size.width = PaddedWidth(textWidth);
    size.height = static_cast<int32_t>(total + extent);
    size.extent = extent;
    size.ascent = ascent;
    return size;
}

std::string StripTags(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '<') {
            out.push_back(text[i++]);
            continue;
        }
        ++i;
        while (i < text.size() && text[i] != '-' && text[i] != '>') ++i;
        while (i < text.size() && text[i] == '>') ++i;
    }
    return out;
}

namespace {

std::vector<std::string> SplitWords(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (c == ' ' || c == '\n') {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            word.push_back(c);
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

void TrimRight(std::string& line) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r' ||
                             line.back() == '\n' || line.back() == '\f' || line.back() == '\v')) {
        line.pop_back();
    }
}

}  // namespace

std::string WordWrap(const std::string& text, int32_t maxWidth,
                     const std::function<int32_t(const std::string&)>& measure) {
    std::vector<std::string> lines;
    std::string current;
    const std::vector<std::string> words = SplitWords(text);
    size_t index = 0;
    size_t offset = 0;  // bytes of the current word already placed on earlier lines
    while (index < words.size()) {
        const std::string_view word = std::string_view(words[index]).substr(offset);
        if (current.find('\r') != std::string::npos) {
            lines.push_back(current);
            lines.emplace_back("\n");
            current.clear();
            continue;
        }
        if (current.size() + word.size() <= k_maxLineBytes) {
            std::string candidate = current;
            candidate += word;
            if (measure(StripTags(candidate)) <= maxWidth) {
                current = std::move(candidate);
                current += ' ';
                ++index;
                offset = 0;
                continue;
            }
        }
        if (!current.empty()) {
            TrimRight(current);
            lines.push_back(current);
            current.clear();
            continue;
        }
        // The word alone is too wide (or too long): cut it after the most characters that
        // fit with a hyphen. A longer chunk never measures narrower, so the cut is found by
        // halving rather than by dropping one character at a time (long unbroken texts such
        // as paths would otherwise cost a measure per character per line).
        const size_t limit = std::min(word.size(), k_maxLineBytes);
        std::vector<size_t> ends;  // byte length after each whole UTF-8 character
        for (size_t i = 1; i <= limit; ++i) {
            if (i == word.size() || (static_cast<uint8_t>(word[i]) & 0xC0) != 0x80) ends.push_back(i);
        }
        // A run of stray continuation bytes longer than a line is cut where the line ends.
        if (ends.empty()) ends.push_back(limit);
        auto fits = [&](size_t count) {
            return measure(StripTags(std::string(word.substr(0, ends[count - 1]))) + "-") <= maxWidth;
        };
        // Gallop from one character, then halve: the cost follows the chunk, not the word.
        size_t low = 0;  // characters known to fit (0: none yet)
        size_t high = 1;
        while (high <= ends.size() && fits(high)) {
            low = high;
            high *= 2;
        }
        high = std::min(high - 1, ends.size());
        while (low < high) {
            const size_t middle = (low + high + 1) / 2;
            if (fits(middle)) {
                low = middle;
            } else {
                high = middle - 1;
            }
        }
        if (low == 0) {
            Print(LogError, "TextEngine::GetWordWrappedString failed: maxWidth must accomodate at least 2 characters.");
            PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
            return std::string();
        }
        const size_t chunk = ends[low - 1];
        lines.push_back(std::string(word.substr(0, chunk)) + "-");
        if (chunk >= word.size()) {
            ++index;  // only a measure that shrinks with a hyphen gets here
            offset = 0;
            continue;
        }
        offset += chunk;
    }
    if (!current.empty()) lines.push_back(current);
    std::string out;
    for (size_t k = 0; k < lines.size(); ++k) {
        if (k > 0) out += "<n>";
        out += lines[k];
    }
    return out;
}

}  // namespace KZ
