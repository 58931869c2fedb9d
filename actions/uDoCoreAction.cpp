// The action engine: its life cycle, the walk of a node list, the result fragments and the parameter
// lookup.
#include "actions/uDoCoreAction.h"

#include <cstdio>

#include "data/uDBManager.h"
#include "definitions/uAutoPageCreate.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "models/uStructDef.h"
#include "platform/Exception.h"
#include "platform/Grid.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "transactions/uValidate.h"

using namespace platform;

// The openings are deliberately incomplete JSON: pieces are appended after them and the closing
// brackets are not part of the text built here. MessageOpening even ends inside an open string
// value, so createmsgnode adds bare text without quotes of its own.
const char* const TDoCoreAction::DataOpening = "{\"data\":[";
const char* const TDoCoreAction::CommandOpening = "{\"command\":[";
const char* const TDoCoreAction::FormControlOpening = "{\"formcontrol\":[";
const char* const TDoCoreAction::MessageOpening = "{\"message\":[{\"msg\":\"";

// ---------------------------------------------------------------------------------------------------
// The walk

std::string WalkActionSteps(const TXMLNode& root, const TActionWalkSteps& steps) {
    // The steps are taken once: reading child i of a long list again at every step would make the walk
    // quadratic.
    const std::vector<TXMLNode> children = root.ChildNodes();
    const int count = static_cast<int>(children.size());
    // The loop below tests for its end only after a step has run, so an empty list has to be
    // refused here or children[0] would be read out of range.
    if (count == 0) throw Exception("Action " + root.NodeName() + " has no steps");
    // active tells whether tasks run now; taken tells that a branch of the current chain has
    // already matched. Starting active lets an osDo that stands before the first osIf run.
    bool active = true, taken = false;
    std::string result;
    for (int i = 0;;) {
        const TOpset op =
            static_cast<TOpset>(StrToInt(children[static_cast<size_t>(i)].AttributeStrict("op")));
        // Told before the op is applied, so that Execute's op field already holds this step's op
        // when its condition or task runs.
        if (steps.Entered) steps.Entered(op);
        switch (op) {
            case TOpset::osIf:
                active = taken = steps.Condition(i);
                break;
            case TOpset::osElse:
                if (taken) {
                    active = false;
                } else {
                    // Flipping, rather than setting true, respects an osOr, which changes active
                    // but not taken. If false, Or true gives active = true and taken = false, so
                    // the else branch is switched off; a plain If false is switched on.
                    active = !active;
                    taken = active;
                }
                break;
            case TOpset::osElseif:
                if (taken || active)
                    active = false;
                else
                    active = taken = steps.Condition(i);
                break;
            case TOpset::osAnd:
                // Short circuit: once active is false the condition is not evaluated, so it can
                // neither raise nor have side effects. osOr does the same when active is already
                // true.
                if (active) active = steps.Condition(i);
                break;
            case TOpset::osOr:
                if (!active) active = steps.Condition(i);
                break;
            case TOpset::osDo:
                // Each task that runs replaces the result, so an empty answer from a later task
                // wipes an earlier one.
                if (active) result = steps.Task(i);
                break;
            case TOpset::osEnd:
                // One pair of flags serves the whole walk and there is no stack, so osEnd returns
                // to the starting state and not to that of an enclosing block.
                active = true;
                taken = false;
                break;
            default:  // osCond, osPrm and unknown ops change nothing
                break;
        }
        if (result == "Exceptions") break;
        ++i;
        if (i == count || (steps.MovedToOtherPage && steps.MovedToOtherPage())) break;
    }
    return result;
}

std::string FragmentText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the < 0x20 test
        // below; the unsigned copy lets the bytes of UTF-8 text through unchanged.
        const unsigned char u = static_cast<unsigned char>(c);
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (u < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", u);
                    out += buf;
                } else {
                    out += c;
                }
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------------
// Life cycle

TDoCoreAction::TDoCoreAction(TQoProvider* QoPro) : qop(QoPro) {
    // Checked once here because Trace, Log and Execute follow these pointers without testing them
    // again.
    if (!qop || !qop->dbm || !qop->dbm->gf)
        throw Exception("The action engine needs a provider with a database session");
    ownParser_ = std::make_unique<TSorvoEVAL>(qop);
    CoreParser = ownParser_.get();
    fldnode = DataOpening;
    cmdnode = CommandOpening;
    formControlNode = FormControlOpening;
    msgnode = MessageOpening;
    cxds = qop->dbm->GetXDS(nullptr);
    cxds->setbuffered(true);
}

TDoCoreAction::~TDoCoreAction() {
    try {
        // Destructors are noexcept by default, so an exception leaving this one would end the
        // program.
        if (cxds) cxds->close();
    } catch (const std::exception&) {
        // a dataset that cannot close is released all the same
    }
}

void TDoCoreAction::Trace(const std::string& s) const {
    defsql::Trace(*qop, s);
}

void TDoCoreAction::Log(const std::string& s) const {
    TGeneralFunctions& g = *qop->dbm->gf;
    if (g.DoDebug) g.DoDebug->Log(g.Qop_logstr + s);
}

// ---------------------------------------------------------------------------------------------------
// Execute

std::string TDoCoreAction::Execute() {
    TGeneralFunctions& g = *qop->dbm->gf;
    Error_msg.clear();
    failmessage.clear();
    std::string result;
    breakonerror = false;
    SavefrToDB = false;
    if (const std::string fm = root.Attribute("failmessage"); !fm.empty()) failmessage = fm;
    if (root.HasAttribute("breakonerror") && root.Attribute("breakonerror") == "yes") breakonerror = true;
    g.breakonerror = breakonerror;
    g.execActName = root.NodeName();
    Trace("");
    Trace("");
    Trace("");
    Trace("Starting Action Execution - " + g.execActName);
    if (g.GenMapTrans) qop->DeleteFromTransCheck();

    // Keeps the steps for StepNode, so the callbacks need not look up child i in the tree each
    // time. WalkActionSteps makes its own list from the same root, so the indexes agree.
    walkRoot_ = root;
    walkSteps_ = root.ChildNodes();
    TActionWalkSteps steps;
    steps.Condition = [this](int step) { return GetCResult(StepNode(step)); };
    steps.Task = [this](int step) { return ExecTask(step); };
    steps.Entered = [this](TOpset stepOp) { op = stepOp; };
    steps.MovedToOtherPage = [this] { return Moved_To_Other_Page; };
    try {
        result = WalkActionSteps(root, steps);
    } catch (const std::exception& e) {
        // Held back instead of passed on, so that the step cache and execActName are cleared
        // before the error is raised again below.
        Error_msg = e.what();
    }
    walkSteps_.clear();
    walkRoot_ = TXMLNode();
    // Any text in Error_msg after the walk counts as a failure, even if nothing was thrown, which
    // is why it is cleared at the start.
    if (!Error_msg.empty()) {
        Log("\\uDoCoreAction\\Execute - " + Error_msg);
        g.execActName.clear();
        // The log has received the real error by now; the caller may get another text. With
        // breakonerror on and failmessage "Not saved", an error "Bad date" is logged as it is but
        // raised as "Not saved". The text is copied before Error_msg is cleared.
        const std::string message = breakonerror && !failmessage.empty() ? failmessage : Error_msg;
        Error_msg.clear();
        throw Exception(message);
    }
    Trace("Action Execution over - " + root.NodeName());
    Trace("");
    Trace("");
    Trace("");
    g.execActName.clear();
    return result;
}

TXMLNode TDoCoreAction::StepNode(int i) const {
    // The cached list is valid only while root is still the node the walk began with. After
    // SetRoot, outside a walk or for an index out of range, the step is read from root itself.
    if (walkRoot_ == root && i >= 0 && i < static_cast<int>(walkSteps_.size()))
        return walkSteps_[static_cast<size_t>(i)];
    return root.Child(i);
}

// ---------------------------------------------------------------------------------------------------
// Fragments

void TDoCoreAction::createmsgnode(const std::string& msg) {
    Trace("Creating message node");
    if (Trim(msg).empty()) return;
    // Cached under the text as passed in. Double quotes are removed from the looked-up text before
    // it is stored, because FragmentText leaves them alone and one would end the open JSON string
    // early.
    auto known = mappedMessages_.find(msg);
    if (known == mappedMessages_.end())
        known =
            mappedMessages_.emplace(msg, StringReplace(qop->dbm->GetZantroMsg(msg), "\"", "", rfReplaceAll))
                .first;
    // Messages share one string value, each followed by a comma, so the fragment ends with a
    // trailing comma.
    msgnode += FragmentText(known->second) + ",";
}

void TDoCoreAction::createcmdnode(const std::string& cmd, const std::string& val) {
    // The entry's object stays open: ("openfile", "Results.txt") appends
    // {"cmd":"openfile","cmdval":"Results.txt" without the closing brace.
    cmdnode += "{\"cmd\":\"" + FragmentText(cmd) + "\",\"cmdval\":\"" + FragmentText(val) + "\"";
}

// ---------------------------------------------------------------------------------------------------
// Parameters

std::string TDoCoreAction::GetParamValue(const std::string& paramstring) {
    // A leading colon sends the lookup to another task's parser: ":t1.amount" is passed on as
    // "t1.amount". A colon name without a dot gives empty, and a name without a colon is read from
    // the current parser.
    if (!paramstring.empty() && paramstring[0] == ':') {
        const std::string rest = Copy(paramstring, 2, 100);
        if (Pos(".", rest) == 0) return {};
        return GetValueFromTask(rest);
    }
    return CoreParser->GetVarValue(paramstring);
}

std::string TDoCoreAction::GetValueFromTask(const std::string& paramString) {
    if (!OnGetparser) return {};
    // Splits at the first dot, so "a.b.c" means variable "b.c" of task "a". Positions count from 1
    // and 0 means not found, so a name without a dot gives an empty task and is itself the
    // variable.
    const int dot = Pos(".", paramString);
    const std::string task = dot > 0 ? Copy(paramString, 1, dot - 1) : std::string();
    const std::string variable = Copy(paramString, dot + 1, 100);
    TSorvoEVAL* parser = OnGetparser(task);
    return parser ? parser->GetVarValue(variable) : std::string();
}

// ---------------------------------------------------------------------------------------------------
// Parsers

void TDoCoreAction::SetParser(TSorvoEVAL* tp) {
    // The own parser stays alive, untouched, while the outside one is current.
    CoreParser = tp ? tp : ownParser_.get();
}

void TDoCoreAction::ReSetParser() {
    // The outside parser is only let go, not freed. Its owner must keep it alive until this call,
    // since CoreParser is a bare pointer.
    CoreParser = ownParser_.get();
}

// ---------------------------------------------------------------------------------------------------
// Start-up

void InstallActionEngine() {
    SetActionRunnerFactory([](TQoProvider& provider) -> std::unique_ptr<IActionRunner> {
        // The runner keeps the provider's address without owning it, so the provider must outlive
        // the runner. The constructor's check for a database session raises through this factory.
        return std::make_unique<TDoCoreAction>(&provider);
    });
}
