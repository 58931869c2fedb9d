/*
 * Compiles a filter expression into a tree once and then evaluates that tree for one row at a
 * time. The parser first cuts the text into tokens, then a descent through or, and, not,
 * comparison and operand builds the nodes, with column names already resolved to indexes.
 * Evaluation walks the tree from the root, turns row cells into typed values on demand and lets a
 * null value stand for "unknown" on its way up. A row passes when the final value is known and
 * true. Syntax errors and wrong names therefore surface at construction, before a row is looked
 * at.
 */
#include "platform/CdsFilter.h"

#include <cmath>

#include "platform/CdsText.h"
#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"

namespace platform {

namespace {

// Words such as "and", "like" or "null" have no kind of their own. They arrive as Name, and the
// parser recognises them by the place where they stand.
enum class TokKind { End, Name, Text, Number, Op, LParen, RParen, Comma };

struct Token {
    TokKind Kind;
    std::string Text;
    // Zero-based byte offset into the expression. Error adds one for its message, and ParseOperand
    // looks at the character there to tell a quoted name from a bare one.
    size_t Pos;
};

// A value met while evaluating: null, text, number (dates as serials) or truth value.
struct Val {
    // K says which of S, N and B counts; a Val left at its defaults is null.
    enum Kind { Null, Text, Number, Bool } K = Null;
    std::string S;
    double N = 0;
    bool B = false;
    // Set beside K == Number. It makes Compare read a text on the other side as a date, and makes
    // the text functions format N as a date.
    bool IsDate = false;
};

}  // namespace

// One step of the compiled expression; the meaning of Kids depends on K. Compare and Like have
// two, Func, IsNull and Not one, And and Or two or more. In holds the tested value first and the
// list entries after it.
struct TFilterNode {
    enum Kind { Field, Literal, Func, Compare, Like, In, IsNull, And, Or, Not } K;
    // Index into the column list given to the constructor, and equally into the cells of a row; -1
    // for nodes that are no field.
    int FieldIndex = -1;
    Val Lit;
    std::string Op;  // comparison operator or function name
    // Set for "not like", "not in" and "is not null". A "not" in front of a condition becomes a
    // Not node instead.
    bool Negate = false;
    std::vector<std::unique_ptr<TFilterNode>> Kids;
};

namespace {

// Recursive descent with one method per binding strength, from the weakest, ParseOr, down to
// ParseOperand. "a or b and c" thus becomes Or(a, And(b, c)). Each method leaves at_ on the first
// token it did not use.
class Parser {
public:
    Parser(const std::string& text, const std::vector<TFieldDef>& fields) : text_(text), fields_(fields) {
        Tokenize();
    }

    std::unique_ptr<TFilterNode> Parse() {
        auto n = ParseOr();
        // ParseOr stops at the first token it cannot use, so leftovers must be refused here. In "A
        // = 1 B" the tree for "A = 1" is complete and "B" is reported.
        if (Peek().Kind != TokKind::End) Error("unexpected '" + Peek().Text + "'");
        return n;
    }

private:
    // Held by reference, as are the fields, so both must outlive the parser.
    const std::string& text_;
    const std::vector<TFieldDef>& fields_;
    std::vector<Token> toks_;
    size_t at_ = 0;

    [[noreturn]] void Error(const std::string& what) const {
        // The current token supplies the position. Code that reports an error must therefore leave
        // at_ on the offending token.
        size_t pos = at_ < toks_.size() ? toks_[at_].Pos : text_.size();
        throw EDatabaseError("Filter expression incorrectly formatted: " + what + " at position " +
                             std::to_string(pos + 1) + " of \"" + text_ + "\"");
    }

    void Tokenize() {
        size_t i = 0, n = text_.size();
        while (i < n) {
            char c = text_[i];
            if (static_cast<unsigned char>(c) <= ' ') {
                ++i;
                continue;
            }
            size_t start = i;
            if (c == '\'') {
                std::string s;
                ++i;
                bool closed = false;
                while (i < n) {
                    if (text_[i] == '\'') {
                        // A doubled quote inside a text stands for one quote: 'it''s' yields it's.
                        // A single one ends the text.
                        if (i + 1 < n && text_[i + 1] == '\'') {
                            s += '\'';
                            i += 2;
                            continue;
                        }
                        closed = true;
                        ++i;
                        break;
                    }
                    s += text_[i++];
                }
                if (!closed) {
                    // While tokenizing, at_ does not yet follow the text, so an End token is added
                    // at the start of the bad part and at_ set to it. For "A = 'x" the quote is at
                    // offset 4 and the message says position 5.
                    at_ = toks_.size();
                    toks_.push_back({TokKind::End, "", start});
                    Error("unterminated quoted text");
                }
                toks_.push_back({TokKind::Text, s, start});
            } else if (c == '[' || c == '"') {
                // Within brackets or double quotes everything up to the closing character belongs
                // to the name, blanks included; there is no escape for that character.
                char close = c == '[' ? ']' : '"';
                size_t e = text_.find(close, i + 1);
                if (e == std::string::npos) {
                    at_ = toks_.size();
                    toks_.push_back({TokKind::End, "", start});
                    Error("unterminated name");
                }
                toks_.push_back({TokKind::Name, text_.substr(i + 1, e - i - 1), start});
                i = e + 1;
            } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                       (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(text_[i + 1])))) {
                while (i < n && (std::isdigit(static_cast<unsigned char>(text_[i])) || text_[i] == '.')) ++i;
                // The "e" is taken only if digits follow, with or without a sign. "1e5" is one
                // number, while "1e" gives the number 1 and then the name "e".
                if (i < n && (text_[i] == 'e' || text_[i] == 'E')) {
                    size_t j = i + 1;
                    if (j < n && (text_[j] == '+' || text_[j] == '-')) ++j;
                    if (j < n && std::isdigit(static_cast<unsigned char>(text_[j]))) {
                        i = j;
                        while (i < n && std::isdigit(static_cast<unsigned char>(text_[i]))) ++i;
                    }
                }
                toks_.push_back({TokKind::Number, text_.substr(start, i - start), start});
            } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' ||
                       static_cast<unsigned char>(c) >= 0x80) {
                // Bytes from 0x80 up keep multi-byte UTF-8 letters whole, and a point stays inside
                // the name, so "T.Code" is looked up as one name.
                while (i < n && (std::isalnum(static_cast<unsigned char>(text_[i])) || text_[i] == '_' ||
                                 text_[i] == '.' || static_cast<unsigned char>(text_[i]) >= 0x80))
                    ++i;
                toks_.push_back({TokKind::Name, text_.substr(start, i - start), start});
            } else if (c == '(') {
                toks_.push_back({TokKind::LParen, "(", start});
                ++i;
            } else if (c == ')') {
                toks_.push_back({TokKind::RParen, ")", start});
                ++i;
            } else if (c == ',') {
                toks_.push_back({TokKind::Comma, ",", start});
                ++i;
            } else if (c == '<' || c == '>' || c == '=' || c == '!') {
                std::string op(1, c);
                if (i + 1 < n && (text_[i + 1] == '=' || (c == '<' && text_[i + 1] == '>')))
                    op += text_[i + 1];
                if (op == "!") {
                    at_ = toks_.size();
                    toks_.push_back({TokKind::End, "", start});
                    Error("unexpected '!'");
                }
                // Both spellings of "not equal" become "<>", the one form Eval tests for.
                if (op == "!=") op = "<>";
                if (op == "==") op = "=";
                toks_.push_back({TokKind::Op, op, start});
                i += op.size() == 1 ? 1 : 2;
            } else {
                at_ = toks_.size();
                toks_.push_back({TokKind::End, "", start});
                Error(std::string("unexpected '") + c + "'");
            }
        }
        // The closing End token lets Peek work without a bounds check: no parsing step moves at_
        // past it.
        toks_.push_back({TokKind::End, "", n});
    }

    const Token& Peek() const { return toks_[at_]; }
    bool IsWord(const char* w) const { return Peek().Kind == TokKind::Name && SameText(Peek().Text, w); }

    // K has no default value, so nodes are made through here to have it set.
    std::unique_ptr<TFilterNode> Make(TFilterNode::Kind k) {
        auto n = std::make_unique<TFilterNode>();
        n->K = k;
        return n;
    }

    // Parentheses, function arguments and "not" nest; deeper nesting is refused before the stack runs out.
    static constexpr int kMaxDepth = 256;
    int depth_ = 0;
    // One level deeper for the scope: counted, and refused when too deep, on entry (more than a clean-up).
    struct Nesting {
        Parser& P;
        explicit Nesting(Parser& p) : P(p) {
            // Level 256 is still accepted and level 257 raises. The destructor does not run for a
            // constructor that throws, so the count stays raised, which is harmless because the
            // exception ends the parse.
            if (++P.depth_ > kMaxDepth)
                P.Error("nested more than " + std::to_string(kMaxDepth) + " levels deep");
        }
        ~Nesting() { --P.depth_; }
    };

    // A run of "or" (or "and") is one node with a kid per operand, so a long run does not nest.
    std::unique_ptr<TFilterNode> ParseOr() {
        auto left = ParseAnd();
        // A single operand is handed up unwrapped, so an Or node has at least two kids and "A = 1"
        // alone gives just a Compare node.
        if (!IsWord("or")) return left;
        auto n = Make(TFilterNode::Or);
        n->Kids.push_back(std::move(left));
        while (IsWord("or")) {
            ++at_;
            n->Kids.push_back(ParseAnd());
        }
        return n;
    }

    std::unique_ptr<TFilterNode> ParseAnd() {
        auto left = ParseNot();
        if (!IsWord("and")) return left;
        auto n = Make(TFilterNode::And);
        n->Kids.push_back(std::move(left));
        while (IsWord("and")) {
            ++at_;
            n->Kids.push_back(ParseNot());
        }
        return n;
    }

    std::unique_ptr<TFilterNode> ParseNot() {
        // "not" binds weaker than a comparison but stronger than "and": "not A = 1 and B = 2"
        // reads as (not (A = 1)) and (B = 2).
        if (IsWord("not")) {
            ++at_;
            const Nesting nesting(*this);
            auto n = Make(TFilterNode::Not);
            n->Kids.push_back(ParseNot());
            return n;
        }
        return ParseCompare();
    }

    std::unique_ptr<TFilterNode> ParseCompare() {
        auto left = ParseOperand();
        // One comparison per level. In "A < B < C" the second "<" is left over and is refused by
        // the caller; a comparison used as an operand needs parentheses.
        if (Peek().Kind == TokKind::Op) {
            auto n = Make(TFilterNode::Compare);
            n->Op = Peek().Text;
            ++at_;
            n->Kids.push_back(std::move(left));
            n->Kids.push_back(ParseOperand());
            return n;
        }
        // A "not" behind an operand must belong to "like" or "in", so the word after it is checked
        // before either branch is tried.
        bool negate = false;
        if (IsWord("not")) {
            ++at_;
            negate = true;
            if (!IsWord("like") && !IsWord("in")) Error("'like' or 'in' expected after 'not'");
        }
        if (IsWord("like")) {
            ++at_;
            auto n = Make(TFilterNode::Like);
            n->Negate = negate;
            n->Kids.push_back(std::move(left));
            n->Kids.push_back(ParseOperand());
            return n;
        }
        if (IsWord("in")) {
            ++at_;
            auto n = Make(TFilterNode::In);
            n->Negate = negate;
            n->Kids.push_back(std::move(left));
            if (Peek().Kind != TokKind::LParen) Error("'(' expected after 'in'");
            ++at_;
            for (;;) {
                // An operand is required at the start and after each comma, so "in ()" and "in
                // (1,)" are syntax errors.
                n->Kids.push_back(ParseOperand());
                if (Peek().Kind == TokKind::Comma) {
                    ++at_;
                    continue;
                }
                if (Peek().Kind != TokKind::RParen) Error("')' expected");
                ++at_;
                break;
            }
            return n;
        }
        // This is the form that finds nulls. "A = null" compiles as well but evaluates to unknown
        // for every row, so it selects none.
        if (IsWord("is")) {
            ++at_;
            auto n = Make(TFilterNode::IsNull);
            if (IsWord("not")) {
                ++at_;
                n->Negate = true;
            }
            if (!IsWord("null")) Error("'null' expected");
            ++at_;
            n->Kids.push_back(std::move(left));
            return n;
        }
        // A bare operand is a valid condition too; IsTrue decides what it counts as.
        return left;
    }

    std::unique_ptr<TFilterNode> ParseOperand() {
        // The reference stays valid while at_ moves on, because the token list no longer changes
        // once parsing has begun.
        const Token& t = Peek();
        switch (t.Kind) {
            case TokKind::LParen: {
                ++at_;
                const Nesting nesting(*this);
                auto n = ParseOr();
                if (Peek().Kind != TokKind::RParen) Error("')' expected");
                ++at_;
                return n;
            }
            case TokKind::Text: {
                auto n = Make(TFilterNode::Literal);
                n->Lit.K = Val::Text;
                n->Lit.S = t.Text;
                ++at_;
                return n;
            }
            case TokKind::Number: {
                auto n = Make(TFilterNode::Literal);
                n->Lit.K = Val::Number;
                // The tokenizer accepts any run of digits and points, so malformed numbers are
                // caught here. "1.2.3" arrives as one token and fails, since its conversion stops
                // before the second point.
                if (!cdstext::ParsePacketFloat(t.Text, n->Lit.N)) Error("invalid number '" + t.Text + "'");
                ++at_;
                return n;
            }
            case TokKind::Name: {
                std::string name = t.Text;
                // Quoting turns off the special meaning of a name in this method: [null] or "true"
                // is looked up as a column, and a quoted name is never a function.
                bool quoted = text_[t.Pos] == '[' || text_[t.Pos] == '"';
                ++at_;
                if (!quoted && Peek().Kind == TokKind::LParen) {
                    std::string fn = LowerCase(name);
                    // Eval handles "lower" and "upper" by name and treats any other function as a
                    // trim. A name added here needs its own branch there.
                    if (fn != "lower" && fn != "upper" && fn != "trim" && fn != "ltrim" && fn != "rtrim") {
                        // at_ already stands on the parenthesis; stepping back makes the message
                        // point to the function name.
                        --at_;
                        Error("unknown function '" + name + "'");
                    }
                    ++at_;
                    const Nesting nesting(*this);
                    auto n = Make(TFilterNode::Func);
                    n->Op = fn;
                    // Exactly one argument, which may be a whole condition; a comma after it ends
                    // in "')' expected".
                    n->Kids.push_back(ParseOr());
                    if (Peek().Kind != TokKind::RParen) Error("')' expected");
                    ++at_;
                    return n;
                }
                if (!quoted && SameText(name, "null")) {
                    // Lit keeps its defaults, which already mean null.
                    return Make(TFilterNode::Literal);
                }
                if (!quoted && (SameText(name, "true") || SameText(name, "false"))) {
                    auto n = Make(TFilterNode::Literal);
                    n->Lit.K = Val::Bool;
                    n->Lit.B = SameText(name, "true");
                    return n;
                }
                // Names compare without regard to case, and with duplicates the first column wins.
                int idx = -1;
                for (size_t i = 0; i < fields_.size(); ++i)
                    if (SameText(fields_[i].Name, name)) {
                        idx = static_cast<int>(i);
                        break;
                    }
                if (idx < 0) throw EDatabaseError("Field '" + name + "' not found");
                auto n = Make(TFilterNode::Field);
                n->FieldIndex = idx;
                return n;
            }
            default:
                Error(t.Kind == TokKind::End ? "unexpected end" : "unexpected '" + t.Text + "'");
        }
    }
};

// Matches p from pi against s from si and must use up both. For "ABCD" and "A%D" the A matches,
// then the rest "D" is tried at offsets 1, 2 and 3 and fits at 3. Case counts here; the caller
// folds both sides beforehand.
bool LikeMatch(const std::string& s, const std::string& p, size_t si = 0, size_t pi = 0) {
    // "%" stands for any run of characters; every other character, "_" included, for itself.
    while (pi < p.size()) {
        if (p[pi] == '%') {
            while (pi < p.size() && p[pi] == '%') ++pi;
            // A trailing "%" accepts whatever is left, even nothing, so "A%" matches "A".
            if (pi == p.size()) return true;
            for (size_t k = si; k <= s.size(); ++k)
                if (LikeMatch(s, p, k, pi)) return true;
            // Every start for the rest of the pattern has been tried, so nothing after this point
            // could still match.
            return false;
        }
        if (si >= s.size() || s[si] != p[pi]) return false;
        ++si;
        ++pi;
    }
    return si == s.size();
}

}  // namespace

// Evaluates against one filter and one row, both held by reference, so it must not outlive them.
// It is a friend of TCdsFilter and reads the column kinds and compare options from there.
struct TFilterEval {
    const TCdsFilter& F;
    const TValues& Row;

    Val FieldValue(int i) const {
        Val v;
        const auto& cell = Row[static_cast<size_t>(i)];
        // An absent cell leaves v at its default, which is null.
        if (!cell) return v;
        switch (F.kinds_[static_cast<size_t>(i)]) {
            case TValueKind::Integer:
            case TValueKind::Float:
            case TValueKind::Decimal:
                v.K = Val::Number;
                cdstext::ParsePacketFloat(*cell, v.N);
                break;
            case TValueKind::Boolean:
                v.K = Val::Bool;
                // Any content other than "TRUE", in whatever case, counts as false.
                v.B = SameText(*cell, "TRUE");
                break;
            case TValueKind::Date:
            case TValueKind::Time:
            case TValueKind::DateTime:
                v.K = Val::Number;
                v.IsDate = true;
                PacketTextToDateTime(F.kinds_[static_cast<size_t>(i)], *cell, v.N);
                break;
            // Memo bytes become UTF-8 text here, by the column's type, so that they compare with
            // the literals like any other text.
            case TValueKind::Bytes:
                v.K = Val::Text;
                v.S = F.types_[static_cast<size_t>(i)] == TFieldType::ftWideMemo
                          ? Utf16LEToUtf8(*cell)
                          : cdstext::MemoBytesToText(*cell);
                break;
            case TValueKind::Text:
                v.K = Val::Text;
                v.S = *cell;
                break;
        }
        return v;
    }

    static Val Truth(bool b) {
        Val v;
        v.K = Val::Bool;
        v.B = b;
        return v;
    }

    // Brings a text to a number when the other side is one; false when it does not convert.
    static bool AsNumber(const Val& v, bool date, double& n) {
        // The date flag matters only for texts; numbers and truth values convert regardless of it.
        // Nulls must be sorted out by the caller, because this method would treat one as a text.
        if (v.K == Val::Number) {
            n = v.N;
            return true;
        }
        if (v.K == Val::Bool) {
            n = v.B ? 1 : 0;
            return true;
        }
        // A text that does not convert must not abort the filtering, so the exception becomes a
        // plain false and Compare answers -2.
        try {
            n = date ? StrToDateTime(v.S) : StrToFloat(v.S);
            return true;
        } catch (const Exception&) {
            return false;
        }
    }

    // -2: not comparable
    int Compare(const Val& a, const Val& b, bool fold) const {
        // Two texts compare as texts even when both look like numbers, so '10' sorts before '9'.
        // As soon as one side is a number, a date or a truth value, both are compared as numbers.
        if (a.K == Val::Text && b.K == Val::Text) {
            int c = fold ? CompareText(a.S, b.S) : a.S.compare(b.S);
            return c < 0 ? -1 : c > 0 ? 1 : 0;
        }
        double x, y;
        bool date = a.IsDate || b.IsDate;
        if (!AsNumber(a, date, x) || !AsNumber(b, date, y)) return -2;
        return x < y ? -1 : x > y ? 1 : 0;
    }

    // Evaluates a node by first evaluating the kids it needs. A null result means "unknown" and is
    // passed up rather than turned into false, so that Not, And and Or can treat it properly.
    Val Eval(const TFilterNode& n) const {
        switch (n.K) {
            case TFilterNode::Field:
                return FieldValue(n.FieldIndex);
            case TFilterNode::Literal:
                return n.Lit;
            case TFilterNode::Func: {
                Val v = Eval(*n.Kids[0]);
                if (v.K == Val::Null) return v;
                // Numbers, dates and truth values are written out as text before the function
                // applies: lower on a true value gives "true".
                if (v.K == Val::Number) {
                    v.S = v.IsDate ? DateTimeToStr(v.N) : FloatToStr(v.N);
                } else if (v.K == Val::Bool) {
                    v.S = v.B ? "True" : "False";
                }
                v.K = Val::Text;
                // Without this, Compare would still take the result for a date and try to read the
                // other side as one.
                v.IsDate = false;
                if (n.Op == "lower") {
                    v.S = LowerCase(v.S);
                } else if (n.Op == "upper") {
                    v.S = UpperCase(v.S);
                } else {
                    // b and e enclose the part that is kept. The tests leave out the side that
                    // must stay: "rtrim" does not move b, "ltrim" does not move e. In an all-blank
                    // text they meet, giving an empty one.
                    size_t b = 0, e = v.S.size();
                    if (n.Op != "rtrim")
                        while (b < e && static_cast<unsigned char>(v.S[b]) <= ' ') ++b;
                    if (n.Op != "ltrim")
                        while (e > b && static_cast<unsigned char>(v.S[e - 1]) <= ' ') --e;
                    v.S = v.S.substr(b, e - b);
                }
                return v;
            }
            case TFilterNode::Compare: {
                Val a = Eval(*n.Kids[0]), b = Eval(*n.Kids[1]);
                if (a.K == Val::Null || b.K == Val::Null) return Val{};
                // Applies only when the right side is written as a literal; a column value that
                // ends in "*" is compared as it is. The other operators treat the "*" as an
                // ordinary character.
                if ((n.Op == "=" || n.Op == "<>") && F.partialCompare_ && a.K == Val::Text &&
                    b.K == Val::Text && n.Kids[1]->K == TFilterNode::Literal && !b.S.empty() &&
                    b.S.back() == '*') {
                    // A trailing "*" in a quoted text compares the beginning only.
                    std::string prefix = b.S.substr(0, b.S.size() - 1);
                    // substr stops at the end of a shorter text. With 'bo*' the value "book" gives
                    // the head "bo" and is equal, while "b" gives "b" and is not.
                    std::string head = a.S.substr(0, prefix.size());
                    bool eq = F.caseInsensitive_ ? SameText(head, prefix) : head == prefix;
                    return Truth(n.Op == "=" ? eq : !eq);
                }
                int c = Compare(a, b, F.caseInsensitive_);
                // Values that cannot be compared count as different: with a numeric column, "Qty
                // <> 'abc'" is true, and the other operators give false.
                if (c == -2) return Truth(n.Op == "<>");
                if (n.Op == "=") return Truth(c == 0);
                if (n.Op == "<>") return Truth(c != 0);
                if (n.Op == "<") return Truth(c < 0);
                if (n.Op == ">") return Truth(c > 0);
                if (n.Op == "<=") return Truth(c <= 0);
                return Truth(c >= 0);
            }
            case TFilterNode::Like: {
                Val a = Eval(*n.Kids[0]), b = Eval(*n.Kids[1]);
                if (a.K == Val::Null || b.K == Val::Null) return Val{};
                // Without two texts there is no pattern to match, so "like" becomes a test for
                // equal numbers. Sides that cannot be compared give -2, which makes "like" false
                // and "not like" true.
                if (a.K != Val::Text || b.K != Val::Text) {
                    int c = Compare(a, b, true);
                    return Truth((c == 0) != n.Negate);
                }
                // Both sides are folded whatever the filter's case option says, so "like" ignores
                // case even where "=" does not.
                bool m = LikeMatch(UpperCase(a.S), UpperCase(b.S));
                return Truth(m != n.Negate);
            }
            case TFilterNode::In: {
                Val a = Eval(*n.Kids[0]);
                if (a.K == Val::Null) return Val{};
                for (size_t i = 1; i < n.Kids.size(); ++i) {
                    Val b = Eval(*n.Kids[i]);
                    // Null entries in the list are passed over and do not make the result unknown;
                    // the first equal entry ends the search.
                    if (b.K != Val::Null && Compare(a, b, F.caseInsensitive_) == 0) return Truth(!n.Negate);
                }
                return Truth(n.Negate);
            }
            case TFilterNode::IsNull: {
                Val a = Eval(*n.Kids[0]);
                // Gives true or false, never unknown, since null is the very thing being tested.
                return Truth((a.K == Val::Null) != n.Negate);
            }
            case TFilterNode::Not: {
                Val a = Eval(*n.Kids[0]);
                // The opposite of unknown is still unknown, so a row with a null in A passes
                // neither "A = 1" nor "not A = 1".
                if (a.K == Val::Null) return a;
                return Truth(!IsTrue(a));
            }
            case TFilterNode::And:
            case TFilterNode::Or: {
                // One operand decides (false for "and", true for "or"); else an unknown one leaves it
                // unknown.
                const bool decisive = n.K == TFilterNode::Or;
                bool unknown = false;
                // An unknown operand does not end the loop, because a later one may still decide.
                // With A null, "A = 1 and B = 2" is false for B = 3 but unknown for B = 2.
                for (const auto& kid : n.Kids) {
                    const Val v = Eval(*kid);
                    if (v.K == Val::Null)
                        unknown = true;
                    else if (IsTrue(v) == decisive)
                        return Truth(decisive);
                }
                if (unknown) return Val{};
                return Truth(!decisive);
            }
        }
        return Val{};
    }

    // Reads any value as a condition: a number is true unless zero, and a text is true unless
    // empty, whatever it says.
    static bool IsTrue(const Val& v) {
        switch (v.K) {
            case Val::Bool:
                return v.B;
            case Val::Number:
                return v.N != 0;
            case Val::Text:
                return !v.S.empty();
            default:
                return false;
        }
    }
};

TCdsFilter::TCdsFilter(const std::string& expression, const std::vector<TFieldDef>& fields,
                       bool caseInsensitive, bool partialCompare)
    : caseInsensitive_(caseInsensitive), partialCompare_(partialCompare) {
    // Both lists follow the order of the fields, so a node's FieldIndex serves for them and for
    // the row alike.
    for (auto& f : fields) {
        kinds_.push_back(ValueKindOf(f.DataType));
        types_.push_back(f.DataType);
    }
    // A blank expression raises "unexpected end", so a caller that wants no filtering must not
    // build a filter from one.
    root_ = Parser(expression, fields).Parse();
}

// Defined here because destroying root_ needs the complete TFilterNode, which the header only
// declares; the same goes for the moves.
TCdsFilter::~TCdsFilter() = default;
// The source of a move is left without a tree, and Matches must not be called on it until it is
// assigned again.
TCdsFilter::TCdsFilter(TCdsFilter&&) noexcept = default;
TCdsFilter& TCdsFilter::operator=(TCdsFilter&&) noexcept = default;

// The row needs its cells in the order of the constructor's fields, because they are reached by
// index without a check.
bool TCdsFilter::Matches(const TValues& row) const {
    TFilterEval e{*this, row};
    Val v = e.Eval(*root_);
    // An unknown result rejects the row just as false does.
    return v.K != Val::Null && TFilterEval::IsTrue(v);
}

}  // namespace platform
