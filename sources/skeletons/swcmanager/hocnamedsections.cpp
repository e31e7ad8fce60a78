/*
 * Runs a small part of the HOC language to collect sections that are created under names of their
 * own. The text is cut into tokens, and a reader steps through them statement by statement,
 * keeping the arrays made by create, the running loop variables, the open blocks and the section
 * last accessed. Statements it does not know are passed over, while a create, connect, point or
 * loop statement it cannot evaluate stops the run with a line and a reason. Point ids are given
 * out and sections handed over at the end of a successful run.
 */
#include "skeletons/swcmanager/hocnamedsections.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <optional>
#include <unordered_set>
#include <utility>

#include "projectfileio/annotationfiles.h"

namespace HOCNamedSections {
namespace {

// More sections than any neuron has: create statements beyond it are refused, not allocated.
constexpr int64_t k_maxSections = int64_t(1) << 20;
// Statements run, loops counted each time round: a file that asks for more is refused rather
// than run for minutes.
constexpr int64_t k_maxStatements = int64_t(1) << 22;
// Used wherever a statement needs a section whose index could not be worked out.
constexpr const char* k_expression =
    "a section number is a variable or an expression this reader cannot evaluate (it reads numbers and the "
    "variables of for loops)";

enum class Kind { Name, Number, Symbol, Text };

// The text is a view into the file's contents, which must outlive the tokens. Lines count from 1.
struct Token {
    Kind kind;
    std::string_view text;
    size_t line;
};

// The cast matters because isalpha is undefined for negative values, which bytes above 127 have
// where char is signed.
bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Names, numbers, strings and single symbols; comments ("//", "/* */") are left out.
std::vector<Token> Tokens(std::string_view text) {
    // One pass from left to right. A sign is a symbol of its own, so "-2.5" gives two tokens and
    // the parsers put them together again. Line ends give no token; they survive as the line
    // number of each token.
    std::vector<Token> tokens;
    size_t line = 1;
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const char c = text[i];
        const size_t start = i;
        if (c == '\n') {
            ++line;
            ++i;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '/' && i + 1 < n && text[i + 1] == '/') {
            while (i < n && text[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
            // Line ends within the comment are counted, so that later messages name the right
            // line. A comment without an end runs to the end of the text, and min keeps the index
            // from passing it.
            for (i += 2; i < n && !(text[i] == '*' && i + 1 < n && text[i + 1] == '/'); ++i)
                if (text[i] == '\n') ++line;
            i = std::min(n, i + 2);
        } else if (c == '"') {
            // A backslash takes the next character with it, so an escaped quote does not end the
            // string. A string without a closing quote stops at the line end, which is left for
            // the main loop to count.
            for (++i; i < n && text[i] != '"' && text[i] != '\n'; ++i)
                if (text[i] == '\\' && i + 1 < n && text[i + 1] != '\n') ++i;
            if (i < n && text[i] == '"') ++i;
            tokens.push_back({Kind::Text, text.substr(start, i - start), line});
        } else if (IsNameStart(c)) {
            while (i < n && IsNameChar(text[i])) ++i;
            tokens.push_back({Kind::Name, text.substr(start, i - start), line});
        } else if (IsDigit(c) || (c == '.' && i + 1 < n && IsDigit(text[i + 1]))) {
            while (i < n && (IsDigit(text[i]) || text[i] == '.')) ++i;
            // The exponent is taken when digits follow it: "1e-3" is one number, whereas "2e"
            // becomes the number 2 and the name e.
            if (i < n && (text[i] == 'e' || text[i] == 'E')) {
                size_t k = i + 1;
                if (k < n && (text[k] == '+' || text[k] == '-')) ++k;
                if (k < n && IsDigit(text[k])) {
                    i = k;
                    while (i < n && IsDigit(text[i])) ++i;
                }
            }
            tokens.push_back({Kind::Number, text.substr(start, i - start), line});
        } else {
            ++i;
            tokens.push_back({Kind::Symbol, text.substr(start, 1), line});
        }
    }
    return tokens;
}

using SectionPtr = std::shared_ptr<HOCSection>;

// Holds the state of one run over one file. The parsing methods read at m_at and move it on, and a
// failure is recorded in m_outcome, whose reason stays empty as long as the run is good.
class Reader {
public:
    Reader(const std::vector<Token>& tokens, std::map<std::string, int32_t>& typeOfName)
        : m_tokens(tokens), m_typeOfName(typeOfName) {}

    // Stops at the first failure, and then neither the counter nor the caller's list has changed.
    // Ids are given out last so that cleared points leave no gaps: from a counter of 10, a soma
    // with 3 points gets 10 to 12 and the next section starts at 13.
    Outcome Run(int64_t& pointCounter, std::vector<SectionPtr>& sections) {
        while (m_at < m_tokens.size() && m_outcome.reason.empty()) Statement();
        if (!m_outcome.reason.empty()) return m_outcome;
        for (const SectionPtr& section : m_created) {
            // Sections whose name was created anew later on are not handed over.
            if (m_replaced.count(section.get())) continue;
            for (SWCP::Vertex& point : section->points) point.id = pointCounter++;
            sections.push_back(section);
        }
        m_outcome.ok = true;
        return m_outcome;
    }

private:
    // The sections one name stands for; a name created without brackets is an array of one.
    struct Array {
        std::vector<SectionPtr> sections;
    };

    // False past the last token, so callers can look ahead without checking the bounds first.
    bool IsSymbol(size_t at, char symbol) const {
        return at < m_tokens.size() && m_tokens[at].kind == Kind::Symbol && m_tokens[at].text[0] == symbol;
    }
    bool IsName(size_t at, std::string_view name) const {
        return at < m_tokens.size() && m_tokens[at].kind == Kind::Name && m_tokens[at].text == name;
    }
    // A name counts as a section once its create statement has run; before that it is skipped like
    // any unknown word.
    bool IsSection(size_t at) const {
        return at < m_tokens.size() && m_tokens[at].kind == Kind::Name && m_arrays.find(m_tokens[at].text) != m_arrays.end();
    }
    size_t LineAt(size_t at) const {
        // Positions past the end take the line of the last token, so a statement cut off by the
        // end of the file still gets a line.
        return m_tokens.empty() ? 1 : m_tokens[std::min(at, m_tokens.size() - 1)].line;
    }
    bool Fail(size_t at, std::string reason) {
        // The first reason is kept, as later ones may just follow from it.
        if (m_outcome.reason.empty()) {
            m_outcome.line = LineAt(at);
            m_outcome.reason = std::move(reason);
        }
        return false;
    }

    // The type of a section's name: its own entry, else the entry its usual abbreviation
    // stands for, else a new entry for the name.
    int32_t TypeOf(const std::string& name) {
        auto lowered = [](std::string text) {
            for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
            return text;
        };
        // Case does not matter here. With the entries soma 1, axon 2, basal dendrite 3 and apical
        // dendrite 4, "Soma" gives 1, "dend" 3 and "apic" 4, while "myelin" matches nothing and
        // becomes a new entry 5.
        const std::string lower = lowered(name);
        for (const auto& [entry, number] : m_typeOfName)
            if (lowered(entry) == lower) return number;
        // Tried in this order, so dend prefers an entry with "basal" and falls back to one with
        // "dendrite". The abbreviation needs to match just the start of the name, which lets
        // "dend_1" through.
        const std::pair<const char*, const char*> k_abbreviations[] = {
            {"soma", "soma"}, {"axon", "axon"}, {"apic", "apical"}, {"dend", "basal"}, {"dend", "dendrite"}};
        for (const auto& [abbreviation, word] : k_abbreviations) {
            if (lower.rfind(abbreviation, 0) != 0) continue;
            for (const auto& [entry, number] : m_typeOfName) {
                const std::string e = lowered(entry);
                // A plain "dendrite" entry stands for dend, never an apical one.
                if (e.find(word) != std::string::npos && (std::string_view(word) != "dendrite" || e.find("apical") == std::string::npos))
                    return number;
            }
        }
        int32_t next = 0;
        for (const auto& entry : m_typeOfName) next = std::max(next, entry.second + 1);
        return m_typeOfName.emplace(name, next).first->second;
    }

    // "NAME" or "NAME[N]" at m_at, N a literal; `literal` is false for an index held by a
    // variable or an expression, which this reader cannot evaluate.
    SectionPtr Reference(bool& literal) {
        // The caller must have checked IsSection at this position, since the lookup is used
        // without a test. A name without brackets means index 0, also for a longer array.
        const Token& name = m_tokens[m_at++];
        const Array& array = m_arrays.find(name.text)->second;
        int64_t index = 0;
        literal = true;
        if (IsSymbol(m_at, '[')) {
            const size_t open = m_at++;
            // The variable of a running for loop has a known value, so an index held by one counts
            // as literal too.
            const auto variable = m_at < m_tokens.size() && m_tokens[m_at].kind == Kind::Name
                                      ? m_variables.find(m_tokens[m_at].text)
                                      : m_variables.end();
            if (m_at + 1 < m_tokens.size() && m_tokens[m_at].kind == Kind::Number && IsSymbol(m_at + 1, ']') &&
                ProjectIO::ParseInt64(m_tokens[m_at].text, index)) {
                m_at += 2;
            } else if (variable != m_variables.end() && IsSymbol(m_at + 1, ']')) {
                index = variable->second;
                m_at += 2;
            } else {
                // Steps over the index to its matching bracket, counting nested ones as in
                // dend[a[1]+2], and reports no failure. The caller decides whether the section was
                // needed.
                literal = false;
                int depth = 0;
                for (m_at = open; m_at < m_tokens.size(); ++m_at) {
                    if (IsSymbol(m_at, '[')) ++depth;
                    if (IsSymbol(m_at, ']') && --depth == 0) break;
                }
                ++m_at;
                return nullptr;
            }
        }
        // Negative indexes end here as well, and so does any reference to an array created with 0
        // sections.
        if (index < 0 || size_t(index) >= array.sections.size()) {
            Fail(m_at - 1, std::string(name.text) + "[" + std::to_string(index) + "] is past the " +
                               std::to_string(array.sections.size()) + " sections that create made");
            return nullptr;
        }
        return array.sections[size_t(index)];
    }

    // The section a statement applies to: the one written right before it, else that of the
    // innermost block that names one, else the one last accessed. Plain braces are stored as null
    // and looked through.
    SectionPtr Current() const {
        if (m_prefix) return m_prefix;
        for (auto it = m_blocks.rbegin(); it != m_blocks.rend(); ++it)
            if (*it) return *it;
        return m_accessed;
    }

    // A number, with its sign; false for anything else (a variable, an expression).
    bool Number(float& value) {
        // Remembered so that a failed read puts the position back, sign included.
        const size_t start = m_at;
        bool negative = false;
        if (IsSymbol(m_at, '-') || IsSymbol(m_at, '+')) negative = m_tokens[m_at++].text[0] == '-';
        if (m_at >= m_tokens.size() || m_tokens[m_at].kind != Kind::Number ||
            !ProjectIO::ParseFloat(m_tokens[m_at].text, value)) {
            m_at = start;
            return false;
        }
        ++m_at;
        if (negative) value = -value;
        return true;
    }

    // After a number that ends a statement: an operator would make it part of an expression.
    bool AtStatementEnd() const {
        // Line ends are not tokens, so a name or number that follows is taken as the next
        // statement. In "connect dend(0), 0.5*2" the star shows that 0.5 is not the whole value,
        // and the statement is refused.
        if (m_at >= m_tokens.size() || m_tokens[m_at].kind != Kind::Symbol) return true;
        const char c = m_tokens[m_at].text[0];
        return c == ';' || c == '}' || c == '{';
    }

    // Handles one statement, or one piece of it, and moves on by at least one token unless it
    // fails, so the loops that call it come to an end.
    void Statement() {
        if (++m_statements > k_maxStatements) {
            Fail(m_at, "the file runs more than " + std::to_string(k_maxStatements) + " statements");
            return;
        }
        // Taken away at once so that it serves one statement. The connect and point branches put
        // it back while they run, because Current reads it from the member.
        SectionPtr prefix = std::exchange(m_prefix, nullptr);
        if (IsName(m_at, "for")) {
            Loop();
        } else if (IsSymbol(m_at, '{')) {
            // Pushed even though it names no section, so that its closing brace does not pop the
            // block of a section around it.
            m_blocks.push_back(nullptr);
            ++m_at;
        } else if (IsSymbol(m_at, '}')) {
            if (!m_blocks.empty()) m_blocks.pop_back();
            ++m_at;
        } else if (IsName(m_at, "create")) {
            ++m_at;
            Create();
        } else if (IsName(m_at, "access") && IsSection(m_at + 1)) {
            ++m_at;
            bool literal = true;
            const SectionPtr section = Reference(literal);
            if (!literal) Fail(m_at - 1, k_expression);
            // Stays in force until the next access, across blocks and loops.
            m_accessed = section;
        } else if (IsName(m_at, "connect")) {
            m_prefix = prefix;
            Connect();
            m_prefix = nullptr;
        } else if (IsName(m_at, "pt3dclear") || IsName(m_at, "pt3dadd")) {
            m_prefix = prefix;
            Points();
            m_prefix = nullptr;
        } else if (IsSection(m_at)) {
            bool literal = true;
            const SectionPtr section = Reference(literal);
            const bool statement = IsName(m_at, "connect") || IsName(m_at, "pt3dadd") || IsName(m_at, "pt3dclear");
            // An unknown index matters when a block or one of these statements would go to that
            // section. Elsewhere, as in a printed expression, it is passed over.
            if (!literal && (IsSymbol(m_at, '{') || statement)) {
                Fail(m_at, k_expression);
                return;
            }
            if (IsSymbol(m_at, '{')) {
                m_blocks.push_back(section);
                ++m_at;
            } else {
                m_prefix = section;
            }
        } else {
            // Anything else is skipped a token at a time. The braces of a procedure body are
            // therefore read as a plain block: its statements run once where they stand, and calls
            // to it have no effect.
            ++m_at;
        }
    }

    // An integer written out, with its sign.
    bool Integer(int64_t& value) {
        // Unlike Number this does not put the position back on failure; Loop gives up in that
        // case.
        const bool negative = IsSymbol(m_at, '-');
        if (negative || IsSymbol(m_at, '+')) ++m_at;
        if (m_at >= m_tokens.size() || m_tokens[m_at].kind != Kind::Number ||
            !ProjectIO::ParseInt64(m_tokens[m_at].text, value))
            return false;
        ++m_at;
        if (negative) value = -value;
        return true;
    }

    // "for VAR = FIRST, LAST BODY": the body (a block, or the rest of its line) runs once for
    // each value, with VAR naming sections in it ("for i = 1, 2 connect dend[i](0), dend(1)").
    void Loop() {
        // Repeats the body by setting m_at back to its first token for each value. A last value
        // below the first runs it zero times and goes on behind it.
        const size_t start = m_at++;
        int64_t first = 0, last = 0;
        if (m_at >= m_tokens.size() || m_tokens[m_at].kind != Kind::Name || !IsSymbol(m_at + 1, '=')) {
            Fail(start, "a for statement this reader cannot follow (it reads for VARIABLE = FIRST, LAST with numbers "
                        "written out)");
            return;
        }
        const std::string name(m_tokens[m_at].text);
        m_at += 2;
        // The comma operator steps over the "," before the second number is read. The last test
        // makes sure there is a body, so each round runs at least one statement and the statement
        // limit also stops huge loops.
        if (!Integer(first) || !IsSymbol(m_at, ',') || (++m_at, !Integer(last)) || m_at >= m_tokens.size()) {
            Fail(start, "a for statement this reader cannot follow (it reads for VARIABLE = FIRST, LAST with numbers "
                        "written out)");
            return;
        }
        const size_t body = m_at;
        size_t end = body;
        if (IsSymbol(body, '{')) {
            // Ends just behind the brace that closes the body; without one the body takes the rest
            // of the file.
            for (int depth = 0; end < m_tokens.size(); ++end) {
                if (IsSymbol(end, '{')) ++depth;
                if (IsSymbol(end, '}') && --depth == 0) break;
            }
            end = std::min(end + 1, m_tokens.size());
        } else {
            // Takes the first token and goes on to the end of its line or just past the first
            // semicolon, whichever comes first.
            for (++end; end < m_tokens.size() && m_tokens[end].line == m_tokens[body].line && !IsSymbol(end - 1, ';');)
                ++end;
        }
        const auto before = m_variables.find(name);
        // A nested loop may use the name of the outer one, so the outer value is kept and put back
        // afterwards.
        const std::optional<int64_t> outer = before == m_variables.end() ? std::nullopt : std::optional<int64_t>(before->second);
        for (int64_t value = first; value <= last && m_outcome.reason.empty(); ++value) {
            m_variables[name] = value;
            // A section name left over from the end of one round must not apply to the first
            // statement of the next.
            m_prefix = nullptr;
            for (m_at = body; m_at < end && m_outcome.reason.empty();) Statement();
            // Leaves before ++value could overflow.
            if (value == std::numeric_limits<int64_t>::max()) break;
        }
        if (outer) {
            m_variables[name] = *outer;
        } else {
            m_variables.erase(name);
        }
        m_prefix = nullptr;
        m_at = end;
    }

    void Create() {
        // One round for each name in the list: "create soma, dend[3]" makes soma with index 0 and
        // the three dend sections with indexes 1 to 3.
        for (;;) {
            if (m_at >= m_tokens.size() || m_tokens[m_at].kind != Kind::Name) {
                Fail(m_at, "create is not followed by a section name");
                return;
            }
            const std::string name(m_tokens[m_at++].text);
            int64_t count = 1;
            if (IsSymbol(m_at, '[')) {
                if (!(m_at + 2 < m_tokens.size() && m_tokens[m_at + 1].kind == Kind::Number && IsSymbol(m_at + 2, ']') &&
                      ProjectIO::ParseInt64(m_tokens[m_at + 1].text, count))) {
                    Fail(m_at, "create " + name + "[...] gives the number of sections by a variable or an expression");
                    return;
                }
                m_at += 3;
            }
            // Compared by subtraction, as adding a huge count to the present number could
            // overflow. Replaced sections still count towards the limit, and a count of 0 is
            // allowed.
            if (count < 0 || count > k_maxSections - int64_t(m_created.size())) {
                Fail(m_at - 1, "create " + name + " asks for " + std::to_string(count) + " sections");
                return;
            }
            Array& array = m_arrays[name];
            // Creating a name again drops its old sections. m_created keeps them alive, so their
            // addresses are not reused and stay valid as keys in m_replaced.
            for (const SectionPtr& old : array.sections) m_replaced.insert(old.get());
            array.sections.clear();
            const int32_t type = TypeOf(name);
            for (int64_t k = 0; k < count; ++k) {
                auto section = std::make_shared<HOCSection>();
                // The position in m_created, counted across all names of the file; the limit above
                // keeps it well inside 32 bits.
                section->index = int32_t(m_created.size());
                section->type = type;
                array.sections.push_back(section);
                m_created.push_back(section);
            }
            if (!IsSymbol(m_at, ',')) return;
            ++m_at;
        }
    }

    // "connect CHILD(0 or 1), PARENT(X)" or, with the current section as the parent,
    // "connect CHILD(0 or 1), X"; X from 0 to 1 along the parent.
    void Connect() {
        // Reads and checks the whole statement before it changes the child, so a refused connect
        // leaves no half-made link.
        const size_t start = m_at++;
        const char* k_form = "a connect statement this reader cannot follow (it reads connect CHILD(0 or 1), PARENT(X) "
                             "and PARENT connect CHILD(0 or 1), X with section names and numbers written out)";
        if (!IsSection(m_at)) {
            Fail(start, k_form);
            return;
        }
        bool literal = true;
        const SectionPtr child = Reference(literal);
        // Reference has already recorded an index out of range, so there is nothing to add.
        if (!m_outcome.reason.empty()) return;
        if (!literal) {
            Fail(start, k_expression);
            return;
        }
        float end = 0.0f, position = 1.0f;
        if (!IsSymbol(m_at, '(')) {
            Fail(start, k_form);
            return;
        }
        ++m_at;
        if (!Number(end) || !IsSymbol(m_at, ')') || !IsSymbol(m_at + 1, ',')) {
            Fail(start, k_form);
            return;
        }
        m_at += 2;
        SectionPtr parent;
        if (IsSection(m_at)) {
            parent = Reference(literal);
            if (!m_outcome.reason.empty()) return;
            if (!literal) {
                Fail(start, k_expression);
                return;
            }
            if (!IsSymbol(m_at, '(')) {
                Fail(start, k_form);
                return;
            }
            ++m_at;
            if (!Number(position) || !IsSymbol(m_at, ')')) {
                Fail(start, k_form);
                return;
            }
            ++m_at;
        } else {
            // The short form, as in "soma connect dend(0), 1", where soma is the parent. The
            // closing parenthesis is missing here, which is why the end of the number needs its
            // own check.
            parent = Current();
            if (!Number(position) || !AtStatementEnd()) {
                Fail(start, k_form);
                return;
            }
            if (!parent) {
                Fail(start, "connect CHILD(0 or 1), X without a current section to connect to");
                return;
            }
        }
        if (end != 0.0f && end != 1.0f) {
            Fail(start, "a connected section joins with its end 0 or 1");
            return;
        }
        if (!(position >= 0.0f && position <= 1.0f)) {
            Fail(start, "a connection's position along its parent lies from 0 to 1");
            return;
        }
        // Climbs from the parent to the root. After "connect dend(0), soma(1)", a "connect
        // soma(0), dend(1)" meets soma above dend and is refused. This keeps every chain of
        // parents finite, this climb included, and also catches a section connected to itself.
        for (HOCSection* up = parent.get(); up; up = up->parent.get())
            if (up == child.get()) {
                Fail(start, "the connect statements make a loop of sections");
                return;
            }
        // A second connect of the same child replaces the first.
        child->parent = parent;
        child->parentPosition = position;
        child->childEnd = end == 1.0f ? 1 : 0;
    }

    void Points() {
        const size_t start = m_at;
        const bool add = IsName(m_at, "pt3dadd");
        ++m_at;
        const SectionPtr section = Current();
        if (!section) {
            Fail(start, std::string(add ? "pt3dadd" : "pt3dclear") + " outside any section");
            return;
        }
        if (!IsSymbol(m_at, '(')) {
            Fail(start, "pt3dadd or pt3dclear without its argument list");
            return;
        }
        ++m_at;
        // pt3dclear empties the section, so the points added after it replace the earlier ones.
        if (!add) {
            // pt3dclear(buffer size): the number is no point.
            while (m_at < m_tokens.size() && !IsSymbol(m_at, ')')) ++m_at;
            ++m_at;
            section->points.clear();
            return;
        }
        float values[4];
        for (int k = 0; k < 4; ++k) {
            // After each number the exact separator must follow, so "1+2" as a coordinate fails at
            // the plus sign.
            if (!Number(values[k]) || !IsSymbol(m_at, k == 3 ? ')' : ',')) {
                Fail(start, "pt3dadd takes four numbers x, y, z and diameter written out (not variables or expressions)");
                return;
            }
            ++m_at;
        }
        SWCP::Vertex point;
        // Run sets the real id once it is known which points remain.
        point.id = 0;
        point.x = values[0];
        point.y = values[1];
        point.z = values[2];
        point.radius = values[3] * 0.5f;
        point.type = section->type;
        point.visited = false;
        section->points.push_back(point);
    }

    // Both references belong to the caller and must outlive the reader. New type names go straight
    // into the caller's table, even if the run fails later.
    const std::vector<Token>& m_tokens;
    std::map<std::string, int32_t>& m_typeOfName;
    size_t m_at = 0;
    Outcome m_outcome;
    // std::less<> allows lookups by the string_view of a token without building a string.
    std::map<std::string, Array, std::less<>> m_arrays;
    std::map<std::string, int64_t, std::less<>> m_variables;  // of the for loops running
    int64_t m_statements = 0;
    std::vector<SectionPtr> m_created;
    std::unordered_set<const HOCSection*> m_replaced;
    std::vector<SectionPtr> m_blocks;  // the open braces: a section's block or another's (null)
    SectionPtr m_accessed;
    SectionPtr m_prefix;  // "SECTION statement": the section of the next statement only
};

}  // namespace

bool CreatesNamedSections(std::string_view text) {
    // Works on tokens, so the word create inside a comment or a string does not count.
    const std::vector<Token> tokens = Tokens(text);
    const size_t n = tokens.size();
    auto symbol = [&tokens](size_t at, char c) { return tokens[at].kind == Kind::Symbol && tokens[at].text[0] == c; };
    for (size_t i = 0; i < n; ++i) {
        if (tokens[i].kind != Kind::Name || tokens[i].text != "create") continue;
        size_t k = i + 1;
        // Goes through the whole list, so "create sections[4], soma" is found to hold a name of
        // its own.
        while (k < n && tokens[k].kind == Kind::Name) {
            if (tokens[k].text != "sections") return true;
            ++k;
            if (k < n && symbol(k, '[')) {
                while (k < n && !symbol(k, ']')) ++k;
                ++k;
            }
            if (k >= n || !symbol(k, ',')) break;
            ++k;
        }
    }
    return false;
}

Outcome Read(std::string_view text, std::map<std::string, int32_t>& typeOfName, int64_t& pointCounter,
             std::vector<std::shared_ptr<HOCSection>>& sections) {
    // The reader refers to these tokens and they refer to the text, so all three must last until
    // Run returns. The outcome holds its own copy of the reason.
    const std::vector<Token> tokens = Tokens(text);
    Reader reader(tokens, typeOfName);
    return reader.Run(pointCounter, sections);
}

}  // namespace HOCNamedSections
