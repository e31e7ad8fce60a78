/*
 * Describes spoken commands as a tree: an expression holds phrases and further expressions through
 * one common node interface, and a rule gives the root expression a name. Children are held by
 * shared pointers, so one subtree can serve several parents, and a change to it reaches them all.
 * The nodes have no field for a finished text, only the structure and flags it is made from.
 */
#pragma once
// Trees of rule nodes (phrases combined as alternatives or sequences, optional or captured)
// and the two texts made from them: a JSGF expansion for the recogniser and an ECMAScript
// regular expression for matching recognised phrases. Phrases are emitted verbatim.
#include <memory>
#include <string>
#include <vector>

namespace VoiceCmd {

class RuleNode {
public:
    enum Type { Expression = 0, Phrase = 1 };

    virtual std::string ToRegex() const = 0;
    virtual std::string ToJsgf() const = 0;
    virtual bool IsCapture() const = 0;
    virtual Type GetType() const = 0;
    virtual void SetOptional(bool optional) = 0;
    virtual bool IsOptional() const = 0;
    virtual bool IsEmpty() const = 0;

protected:
    // Not virtual, but protected, so nobody can delete a node through this base. A shared_ptr made
    // for the concrete class keeps that class's deleter when converted to shared_ptr<RuleNode>.
    ~RuleNode() = default;
};

class PhraseNode final : public RuleNode {
public:
    PhraseNode(const std::string& phrase, bool capture) : m_phrase(phrase), m_capture(capture) {}
    std::string ToRegex() const override;
    std::string ToJsgf() const override;
    bool IsCapture() const override { return m_capture; }
    Type GetType() const override { return Phrase; }
    void SetOptional(bool optional) override { m_optional = optional; }
    bool IsOptional() const override { return m_optional; }
    bool IsEmpty() const override;

private:
    std::string m_phrase;
    bool m_capture;
    bool m_optional = false;
};

class RuleExpression final : public RuleNode {
public:
    enum Mode { Alternatives = 0, Sequence = 1 };

    // The mode is a plain int, so the compiler does not check that it is one of the Mode values.
    RuleExpression(int mode, bool capture) : m_capture(capture), m_mode(mode) {}
    RuleExpression& AddPhrase(const std::string& phrase);
    RuleExpression& AddNode(std::shared_ptr<RuleNode> node);
    // Drops only this expression's references; children with other owners live on, and the mode
    // and flags stay as they were.
    void Clear() { m_nodes.clear(); }

    std::string ToRegex() const override;
    std::string ToJsgf() const override;
    bool IsCapture() const override { return m_capture; }
    Type GetType() const override { return Expression; }
    void SetOptional(bool optional) override { m_optional = optional; }
    bool IsOptional() const override { return m_optional; }
    bool IsEmpty() const override;

private:
    std::vector<std::shared_ptr<RuleNode>> m_nodes;
    bool m_capture;
    bool m_optional = false;
    int m_mode;
};

class GrammarRule {
public:
    GrammarRule(const std::string& name, std::shared_ptr<RuleExpression> expression)
        : m_name(name), m_expression(std::move(expression)) {}
    std::string GetName() const { return m_name; }
    // A rule without an expression counts as empty, so this can be asked before the expression is
    // used.
    bool IsEmpty() const { return !m_expression || m_expression->IsEmpty(); }
    std::string ToJsgfRule(bool isPublic) const;
    std::string MakeJsgfGrammar(const std::string& grammarName) const;

private:
    std::string m_name;
    std::shared_ptr<RuleExpression> m_expression;
};

}  // namespace VoiceCmd
