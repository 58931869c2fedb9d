// Line scripts: assignments, expression statements, if-chains and while loops over one evaluator.
#include "formula/UParse.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "foundation/uGeneralFunctions.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

// Drops blanks and control characters. The cast matters: bytes of UTF-8 letters may be negative as
// plain char and would be stripped too.
std::string StripLeading(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && static_cast<unsigned char>(s[i]) <= ' ') ++i;
    return s.substr(i);
}

// The word ends at a blank only, so "if (a)" is a keyword line, but "if(a)" is not. Text without a
// blank is returned whole.
std::string FirstWord(const std::string& stripped) {
    return LowerCase(stripped.substr(0, stripped.find(' ')));
}

// A positive whole number from setting `name`, else `fallback`.
long long BoundSetting(const char* name, long long fallback) {
    const char* text = std::getenv(name);
    if (!text || !*text) return fallback;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    // Overflow sets errno, and trailing text such as "10x" leaves end short of the terminator;
    // both fall back.
    return errno == 0 && end && *end == '\0' && v > 0 ? v : fallback;
}

}  // namespace

long long TEVAL::LoopBound() const {
    return MaxLoopRepeats > 0 ? MaxLoopRepeats : BoundSetting("QO_FORMULA_MAX_LOOP_REPEATS", 10000000);
}

// The setting is read as a long long, so it is capped before it is narrowed to int.
int TEVAL::EvalDepthBound() const {
    if (MaxEvalDepth > 0) return MaxEvalDepth;
    return static_cast<int>(std::min<long long>(BoundSetting("QO_FORMULA_MAX_EVAL_DEPTH", 1000), INT_MAX));
}

// With raiseonactionerr set, a pending action error or a failed evaluation throws and ends the
// script. Otherwise a false result from Evaluate is ignored, and only an EExpressionError is
// caught; other exceptions still end the run.
void TEVAL::EvalLine(const std::string& expr) {
    if (raiseonactionerr) {
        if (!gf().ErrorInActionExecution.empty()) throw Exception(gf().ErrorInActionExecution);
        if (!Evaluate(expr)) throw Exception("");
        return;
    }
    // A failed line is skipped, one the language cannot read as well: its refusal is traced (and kept in
    // ErrorMsg) and the run goes on. A pending action error is no refusal and stops the run.
    try {
        Evaluate(expr);
    } catch (const EExpressionError& refusal) {
        Trace("   Line skipped - " + std::string(refusal.what()));
    }
}

// Runs from the zero-based line startpos to the next line that begins with "{", or to the end of
// the list. exec tells whether plain lines run now, matched whether the current if-chain has
// already taken a branch, and brk that lines are being skipped up to "endloop". There is one set
// of these flags, not a stack.
void TEVAL::EvalExprSet(int startpos) {
    if (!ExprSet || ExprSet->Count() == 0) return;
    // An error left by an earlier run would make the strict mode of EvalLine throw at the first
    // line.
    gf().ErrorInActionExecution.clear();
    loops.Clear();
    loopcond.Clear();
    std::vector<long long> repeats;  // repetitions of each open loop, same positions as `loops`
    long long bound = 0;             // read when a loop first repeats
    int line = startpos;
    bool exec = true, matched = false, brk = false;
    try {
        while (line < ExprSet->Count()) {
            const std::string text = (*ExprSet)[line];
            const std::string stripped = StripLeading(text);
            if (stripped.empty() || stripped.rfind("//", 0) == 0) {
                ++line;
                continue;
            }
            if (stripped[0] == '{') break;
            const std::string first = FirstWord(stripped);
            if (brk && first != "endloop") {
                ++line;
                continue;
            }
            if (first == "if") {
                EvalLine(Trim(stripped.substr(2)));
                exec = ValueText() == "1";
                matched = exec;
            } else if (first == "elseif") {
                // Once a branch has been taken, later conditions are not even evaluated, so their
                // side effects do not happen.
                exec = matched ? false : !exec;
                if (exec) {
                    EvalLine(Trim(stripped.substr(6)));
                    exec = ValueText() == "1";
                    matched = exec;
                }
            } else if (first == "else") {
                if (matched) {
                    exec = false;
                } else {
                    exec = !exec;
                    matched = exec;
                }
            } else if (first == "end") {
                exec = true;
                matched = false;
            } else if (first == "endloop") {
                if (brk) {
                    brk = false;
                    // The loop closes without testing its condition. The three lists are shortened
                    // together, as they share positions.
                    if (loopcond.Count() > 0) loopcond.Delete(loopcond.Count() - 1);
                    if (loops.Count() > 0) loops.Delete(loops.Count() - 1);
                    if (!repeats.empty()) repeats.pop_back();
                } else {
                    EvalLine(loopcond.Strings(loopcond.Count() - 1));
                    if (ValueText() == "1") {
                        // Goes back to the "while" line; the increment at the bottom then moves on
                        // to the first line of the body, so the "while" itself is not run again.
                        line = std::stoi(loops.Strings(loops.Count() - 1));
                        if (bound == 0) bound = LoopBound();
                        // The first pass is no repetition: with a bound of 3 the body may run four
                        // times, and the next repetition throws.
                        if (++repeats.back() > bound)
                            throw Exception("Loop at line " + std::to_string(line) + " repeated more than " +
                                            std::to_string(bound) + " times");
                    } else {
                        loopcond.Delete(loopcond.Count() - 1);
                        loops.Delete(loops.Count() - 1);
                        repeats.pop_back();
                    }
                }
            } else if (first == "while") {
                const std::string cond = Trim(stripped.substr(5));
                // A loop in a branch not taken never opens: its statements would not run, so a true
                // condition would never change.
                bool opens = false;
                if (exec) {
                    EvalLine(cond);
                    opens = ValueText() == "1";
                }
                if (opens) {
                    loops.Add(std::to_string(line));
                    loopcond.Add(cond);
                    repeats.push_back(0);
                } else {
                    // No loop opens: go on after the matching "endloop" (nested loops counted), or stop at
                    // the next section.
                    int depth = 0;
                    int at = line + 1;
                    for (; at < ExprSet->Count(); ++at) {
                        const std::string s = StripLeading((*ExprSet)[at]);
                        if (!s.empty() && s[0] == '{') break;
                        const std::string w = FirstWord(s);
                        if (w == "while") ++depth;
                        // An inner "while" raises depth and its "endloop" lowers it, so only the
                        // "endloop" met at depth 0 belongs to this loop.
                        if (w == "endloop" && depth-- == 0) break;
                    }
                    if (at < ExprSet->Count() && StripLeading((*ExprSet)[at]).rfind('{', 0) == 0) {
                        // The line is not advanced, so the section check at the top sees the "{"
                        // and ends the run.
                        line = at;
                        continue;
                    }
                    // The increment below steps over the "endloop", which would otherwise look for
                    // an open loop.
                    line = at;
                }
            } else if (first == "break") {
                brk = true;
                exec = true;
                matched = false;
            } else if (exec) {
                if (SetProgress) SetProgress("Evaluating Line " + std::to_string(line));
                std::string target, expr = text;
                const size_t assign = text.find(":=");
                if (assign != std::string::npos) {
                    target = Trim(text.substr(0, assign));
                    expr = text.substr(assign + 2);
                }
                EvalLine(expr);
                if (SetProgress) SetProgress("");
                const std::string& value = ValueText();
                // A value with this prefix is an error reported as text; it stops the script
                // before the variable is stored.
                if (value.rfind("@error*", 0) == 0) throw Exception(value);
                if (!target.empty()) RegisterVar(target, ExpressionType, value);
            }
            ++line;
        }
    } catch (const std::exception& e) {
        const std::string message = e.what();
        std::string script = ScriptName;
        // Without a script name, the line before the start, where a section's heading would stand,
        // names the script in the log.
        if (script.empty() && startpos > 0 && startpos <= ExprSet->Count())
            script = Trim((*ExprSet)[startpos - 1]);
        if (qop && gf().DoDebug)
            gf().DoDebug->Log(gf().Qop_logstr + "\\uParse\\EvalExprSet - " + message +
                              (script.empty() ? std::string() : " (script " + script + ")"));
        // Callers get the same message as a plain Exception, whatever type was thrown. The loop
        // lists stay filled here; the next run clears them at its start.
        throw Exception(message);
    }
    loops.Clear();
    loopcond.Clear();
}

void TEVAL::EvalExps(TStringList* slist) {
    if (!slist || slist->Count() == 0) return;
    // Only the pointer is kept, so the list must stay alive while ExprSet is in use.
    ExprSet = slist;
    EvalExprSet(0);
}
