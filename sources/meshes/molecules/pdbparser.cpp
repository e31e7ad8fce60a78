#include "meshes/molecules/pdbparser.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "kzframework/kzassert.h"
#include "platform/regularfile.h"

namespace {

constexpr size_t k_chunkBytes = size_t(1) << 20;
// Of a line longer than a chunk only this much is kept: no record reads past column 80.
constexpr size_t k_longLinePrefix = 128;
// An atom record's columns: writers that trim trailing blanks leave the rest out.
constexpr size_t k_recordColumns = 80;
// Up to the z coordinate a record cannot be read without its columns.
constexpr size_t k_coordinateColumns = 54;

// Shifts a residue name with leading blanks to the left.
void JustifyResidueName(char (&name)[4]) {
    if (name[0] != ' ') return;
    if (name[1] == ' ') {
        name[0] = name[2];
        name[2] = ' ';
    } else {
        name[0] = name[1];
        name[1] = name[2];
        name[2] = ' ';
    }
}

// A CONECT serial: what the line holds of the field; a missing or unreadable field is 0.
int64_t ConectSerial(const char* line, size_t length, size_t start) {
    if (start >= length) return 0;
    const size_t width = std::min<size_t>(5, length - start);
    int64_t value = 0;
    return PDBParser::ParseInt(line + start, width, value) ? value : 0;
}

}  // namespace

PDBParser::PDBParser(std::shared_ptr<const HETDictionary> dictionary) : MoleculeParser(std::move(dictionary)) {}

bool PDBParser::ParseInt(const char* field, size_t width, int64_t& value) {
    value = 0;
    int64_t scale = 1;
    for (size_t i = width; i > 0; --i) {
        const char c = field[i - 1];
        if (c == ' ') break;
        if (c < '0' || c > '9') return false;
        value += int64_t(c - '0') * scale;
        scale *= 10;
    }
    return true;
}

bool PDBParser::ParseFloat(const char* field, size_t width, float& value) {
    const char* p = field;
    const char* end = field + width;
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')) ++p;
    if (p < end && *p == '+') ++p;
    const char* digits = p < end && *p == '-' ? p + 1 : p;
    // Decimal numbers only: no "inf" or "nan".
    if (digits >= end || !((*digits >= '0' && *digits <= '9') || *digits == '.')) return false;
    const auto result = std::from_chars(p, end, value, std::chars_format::general);
    return result.ec == std::errc() && std::isfinite(value);
}

Molecule* PDBParser::Parse(const std::string& path) {
    if (IsCancelled()) return nullptr;
    uint64_t size = 0;
    std::string error;
    FILE* stream = Platform::OpenRegularFile(path, size, error);
    if (!stream || size == 0) {
        if (stream) std::fclose(stream);
        NotificationMessage("Error parsing \"%s\". File size is 0.", path.c_str());
        return nullptr;
    }
    Molecule* molecule = ParseStream(stream, size, path);
    std::fclose(stream);
    return molecule;
}

Molecule* PDBParser::ParseStream(FILE* stream, uint64_t size, const std::string& name) {
    if (IsCancelled()) return nullptr;
    if (size == 0) {
        NotificationMessage("Error parsing \"%s\". File size is 0.", name.c_str());
        return nullptr;
    }
    BeginMolecule();
    std::vector<char> buffer(k_chunkBytes);
    std::vector<char> longLine;
    size_t begin = 0, end = 0;
    uint64_t position = 0;  // stream offset of buffer[begin]
    bool atEnd = false;
    int lineNumber = 0;
    int models = 0;
    while (!IsCancelled()) {
        // The next line, without its line feed; a carriage return stays part of it.
        const char* line = nullptr;
        size_t length = 0;
        const void* feed = std::memchr(buffer.data() + begin, '\n', end - begin);
        if (!feed && !atEnd) {
            std::memmove(buffer.data(), buffer.data() + begin, end - begin);
            end -= begin;
            begin = 0;
            if (end == buffer.size()) {
                // A line longer than a chunk: keep its start, drop the rest up to its end.
                longLine.assign(buffer.data(), buffer.data() + k_longLinePrefix);
                uint64_t skipped = end;
                end = 0;
                for (;;) {
                    const size_t got = std::fread(buffer.data(), 1, buffer.size(), stream);
                    if (got == 0) {
                        atEnd = true;
                        break;
                    }
                    const void* lineEnd = std::memchr(buffer.data(), '\n', got);
                    if (lineEnd) {
                        const size_t used = size_t(static_cast<const char*>(lineEnd) - buffer.data()) + 1;
                        skipped += used;
                        begin = used;
                        end = got;
                        break;
                    }
                    skipped += got;
                    if (IsCancelled()) break;
                }
                position += skipped;
                line = longLine.data();
                length = longLine.size();
            } else {
                const size_t got = std::fread(buffer.data() + end, 1, buffer.size() - end, stream);
                if (got == 0) {
                    if (std::ferror(stream)) {
                        NotificationMessage("Error parsing \"%s\". The file could not be read.", name.c_str());
                        return nullptr;
                    }
                    atEnd = true;
                }
                end += got;
                continue;
            }
        } else if (feed) {
            line = buffer.data() + begin;
            length = size_t(static_cast<const char*>(feed) - line);
            begin += length + 1;
            position += length + 1;
        } else {
            if (begin == end) break;
            line = buffer.data() + begin;
            length = end - begin;
            position += length;
            begin = end;
        }
        SetParsePercentage(position, size);
        ++lineNumber;
        if (length < 6) continue;
        if (std::memcmp(line, "MODEL ", 6) == 0) {
            ++models;
        } else if (std::memcmp(line, "ATOM", 4) == 0 || std::memcmp(line, "HETATM", 6) == 0) {
            // The models of an NMR file are alternatives of one molecule, not more of it.
            if (models > 1) continue;
            if (ReadAtom(line, length, name, lineNumber) == LineResult::Failed) return nullptr;
        } else if (std::memcmp(line, "CONECT", 6) == 0) {
            ReadConect(line, length);
        }
    }
    if (IsCancelled()) return nullptr;
    FinishPlacement();
    if (IsCancelled()) return nullptr;
    if (models > 1)
        NotificationMessage("\"%s\" holds %d models; only the first model was read.", name.c_str(), models);
    return m_molecule.get();
}

PDBParser::LineResult PDBParser::ReadAtom(const char* line, size_t length, const std::string& name,
                                          int lineNumber) {
    const char* record = std::memcmp(line, "ATOM", 4) == 0 ? "ATOM" : "HETATM";
    // A carriage return of a Windows line end is no column.
    if (length < k_recordColumns + 1 && line[length - 1] == '\r') --length;
    if (length < k_coordinateColumns) {
        NotificationMessage("Error parsing \"%s\".\n%s record has invalid line length on line %d: it ends before "
                            "the z coordinate (column %zu).",
                            name.c_str(), record, lineNumber, k_coordinateColumns);
        return LineResult::Failed;
    }
    // A shorter line reads as if padded with blanks.
    char padded[k_recordColumns];
    if (length < k_recordColumns) {
        std::memset(padded, ' ', sizeof(padded));
        std::memcpy(padded, line, length);
        line = padded;
    }
    Atom atom;
    char symbol[2] = {line[76] == ' ' ? line[77] : line[76], line[76] == ' ' ? ' ' : line[77]};
    if (symbol[0] == ' ') {
        // No element columns: the atom name's first two columns hold the symbol, a blank or
        // a digit before a one-letter one.
        const bool oneLetter = line[12] == ' ' || (line[12] >= '0' && line[12] <= '9');
        symbol[0] = oneLetter ? line[13] : line[12];
        symbol[1] = oneLetter ? ' ' : line[13];
    }
    LookupElement(atom, symbol);
    std::memcpy(atom.name, line + 12, 4);
    std::memcpy(atom.residueName, line + 17, 3);
    JustifyResidueName(atom.residueName);
    atom.chainId[0] = line[21];
    const bool read = ParseInt(line + 6, 5, atom.serial) && ParseInt(line + 22, 4, atom.residueSequence) &&
                      ParseFloat(line + 30, 8, atom.x) && ParseFloat(line + 38, 8, atom.y) &&
                      ParseFloat(line + 46, 8, atom.z);
    if (!read) {
        NotificationMessage("Error parsing \"%s\".\n%s record is malformed on line %d.", name.c_str(), record,
                            lineNumber);
        return LineResult::Failed;
    }
    PlaceAtom(atom, false);
    return LineResult::Next;
}

void PDBParser::ReadConect(const char* line, size_t length) {
    // A line feed's carriage return is no part of the last field.
    while (length > 6 && line[length - 1] == '\r') --length;
    const Atom* first = AtomBySerial(ConectSerial(line, length, 6));
    if (!first) return;
    const Atom atom = *first;
    for (size_t field = 11; field <= 26; field += 5) {
        const Atom* partner = AtomBySerial(ConectSerial(line, length, field));
        if (partner) AddUniqueBond(atom, *partner);
    }
}
