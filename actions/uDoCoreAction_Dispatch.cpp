// The task dispatcher: the task of one step found by its name, its small work done here (commands for the
// client, calls of the owner's events) or handed to the method that implements it, and the error
// convention of the walk ("@error*" results and breakonerror).
#include "actions/uDoCoreAction.h"

#include <filesystem>

#include "actions/ActionNodes.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Exception.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;
using actionnodes::ChildValue;
using actionnodes::FirstChildText;

namespace {

// An owner event the task needs and the owner did not assign.
[[noreturn]] void Unassigned(const char* event) {
    // Thrown inside DispatchTask, so ExecTask treats an unassigned event like a failed task.
    throw Exception(std::string(event) + " is not assigned");
}

}  // namespace

std::string TDoCoreAction::ReportPath() const {
    return qop->dbm->gf->StartPath + "\\Results.txt";
}

void TDoCoreAction::OpenReportWhenPresent() {
    // The path is built with a backslash, so it goes through NativePath before the disk is asked.
    // The client receives the bare file name, not the server path.
    if (std::filesystem::exists(NativePath(ReportPath()))) {
        createcmdnode("openfile", "Results.txt");
        cmdnode += "},";
    }
}

std::string TDoCoreAction::ExecTask(int i) {
    Error_msg.clear();
    std::string result;
    try {
        // A root with "localnum" holds the steps as children and i selects one; otherwise the root
        // is itself the step and i is not used to find it.
        tnode = root.HasAttribute("localnum") ? StepNode(i) : root;
        name = tnode.NodeName();
        // The task name is lowered once here, which is why DispatchTask compares with lower-case
        // names.
        act = LowerCase(tnode.Attribute("task"));
        Trace("Executing task - " + act);
        // The parameters are in the step's first child. A step without children stands in for
        // itself, so the handlers still get a node.
        pnode = tnode.ChildCount() > 0 ? tnode.Child(0) : tnode;
        result = DispatchTask(i);
    } catch (const std::exception& e) {
        Error_msg = e.what();
        if (qop) Log("\\uDoCoreAction\\ExecTask - " + Error_msg);
        // With breakonerror the original exception goes on to the caller and no message node is
        // written.
        if (breakonerror) throw;
        Trace("Error in Executing task " + act);
        createmsgnode(Error_msg);
        Trace(Error_msg);
        // This is a prefix test. "@error*Stock low" is returned as the task's result so the caller
        // can go on; plain "Stock low" is thrown. In both cases the message node has already been
        // created.
        if (Error_msg.rfind("@error*", 0) != 0) throw Exception(Error_msg);
        result = Error_msg;
    }
    Trace("Executing task " + act + " over");
    return result;
}

std::string TDoCoreAction::PrintSource(const std::string& listName) {
    std::string source = Trim(LowerCase(ChildValue(pnode, "source")));
    const std::string list = Trim(ChildValue(pnode, listName));
    // A source written in the step wins. Otherwise a list value starting with a colon is used to
    // look the format up. An empty answer makes the callers use their default printing.
    if (source.empty() && !list.empty() && list[0] == ':') source = GetPrintSourceFormat(list);
    return source;
}

std::string TDoCoreAction::AfterUserDefinedTask() {
    std::string result;
    const std::string E = CoreParser->ExpSqlFileName, F = CoreParser->FilesGeneratedByFunctions;
    if (!E.empty() || !F.empty()) {
        std::string files = E.empty() ? F : E + "," + F;
        // Drops the trailing comma. "q.sql" with no further files gives "q.sql," and then "q.sql";
        // with "a.txt," it gives "q.sql,a.txt". The second list must therefore end in a comma, or
        // its last name loses a character.
        files.pop_back();
        createcmdnode("openfile", files);
        cmdnode += "},";
        result = files;
    }
    if (qop->dbm->gf->CopyTrans) {
        createcmdnode("copytrans", "true");
        cmdnode += "},";
    }
    return result;
}

// Returns the text the caller receives for the step. A task name that matches no branch gives an
// empty string and raises no error. The branches depend on act and pnode, so ExecTask has to set
// them first.
std::string TDoCoreAction::DispatchTask([[maybe_unused]] int i) {
    const std::string& a = act;
    if (a == "open tstruct") return OpenTStruct(pnode, "open");
    if (a == "load transaction") return OpenTStruct(pnode, "load");
    if (a == "open iview") return "openiview," + OpenIview(pnode);
    if (a == "save") {
        if (!SaveFromAction) Unassigned("SaveFromAction");
        return SaveFromAction();
    }
    if (a == "delete row" || a == "delete transaction") {
        if (!DeleteDataInAction) Unassigned("DeleteDataInAction");
        const std::string answer = DeleteDataInAction();
        // An answer other than "done" is returned as it is, without a refresh for the client.
        // Cancelling below differs: it sends the refresh command whatever the answer.
        if (answer != "done") return answer;
        createcmdnode("refreshpage", answer);
        cmdnode += "},";
        return "refresh";
    }
    if (a == "cancel transaction") {
        if (!CancelDataInAction) Unassigned("CancelDataInAction");
        const std::string answer = CancelDataInAction();
        createcmdnode("refreshpage", answer);
        cmdnode += "},";
        return answer == "done" ? "refresh" : answer;
    }
    if (a == "user defined task" || a == "scripts") {
        // Evaluation comes first because the next call reads the parser's file lists and the copy
        // flag.
        EvalUserDefinedTask(pnode);
        return AfterUserDefinedTask();
    }
    if (a == "post") {
        if (!PostIviewFromAction) Unassigned("PostIviewFromAction");
        const std::string answer = PostIviewFromAction(pnode);
        Trace("Error1 : " + answer);
        // A refusal becomes an exception, so breakonerror and the "@error*" prefix apply to it in
        // ExecTask.
        if (answer != "done") throw Exception(answer);
        return answer;
    }
    if (a == "refresh") {
        std::string val = FirstChildText(pnode);
        if (val.empty()) val = "refresh";
        createcmdnode("refresh", val);
        cmdnode += "},";
        return val;
    }
    if (a == "new") {
        createcmdnode("new", "new");
        cmdnode += "},";
        return {};
    }
    if (a == "email") return SendMail(pnode);
    if (a == "csv import") {
        const std::string r = CSVImport(pnode);
        Trace("csv import completed.");
        return r;
    }
    if (a == "excel import") {
        const std::string r = ExcelImport(pnode);
        Trace("Excel import completed.");
        return r;
    }
    if (a == "dbf import") {
        Trace("dbf import completed.");
        OpenReportWhenPresent();
        return {};
    }
    if (a == "post from sql result") {
        const std::string r = SQLResultImport(pnode);
        Trace("SQL Result Import completed.");
        OpenReportWhenPresent();
        return r;
    }
    if (a == "import into grid") return CopyCSVToDC(pnode);
    if (a == "send") return SendMessage(pnode);
    if (a == "set value") {
        // Without StoreData the step is skipped and the event may stay unassigned. The "fill" task
        // follows the same rule.
        if (StoreData) {
            if (!SetValueInAction) Unassigned("SetValueInAction");
            SetValueInAction(pnode);
        }
        return {};
    }
    if (a == "set caption") {
        SetCaptionTask(pnode);
        return {};
    }
    if (a == "fill") {
        if (StoreData) {
            if (!DoFillInAction) Unassigned("DoFillInAction");
            DoFillInAction(pnode);
        }
        return {};
    }
    if (a == "field access") {
        FieldAccess(pnode);
        return {};
    }
    if (a == "set focus") {
        DoSetFocus(pnode);
        return {};
    }
    if (a == "show message") {
        const std::string answer = showUserMessage(pnode);
        createmsgnode(answer);
        return answer;
    }
    if (a == "page load") return "pageload," + OpenPage(pnode, "loadpage");
    if (a == "page open") return "pageopen," + OpenPage(pnode, "openpage");
    if (a == "pdf") {
        const std::string source = PrintSource("pdfformlist");
        if (source.empty() || source == "pdf") return PDF(pnode);
        if (source == "fastreport") return FastReportTask(pnode);
        // A source other than empty, "pdf" or "fastreport" produces nothing and raises no error.
        return {};
    }
    if (a == "doattach" || a == "attach") {
        const std::string answer = DoAttach(pnode);
        createmsgnode(answer);
        return answer;
    }
    if (a == "view attachment") return ViewAttachment(pnode);
    if (a == "print form" || a == "preview form") {
        const bool print = a == "print form";
        const std::string source = PrintSource(print ? "printformlist" : "previewformlist");
        std::string answer;
        if (source.empty() || source == "doc")
            answer = print ? PrintForm(pnode) : PreviewForm(pnode);
        else if (source == "fastreport")
            answer = FastReportTask(pnode);
        // The prefix is added even when no branch matched, so an unknown source returns
        // "opendocument," with nothing after it.
        return "opendocument," + answer;
    }
    if (a == "data syncronize" || a == "exchange data") return {};
    if (a == "ftp upload/download " || a == "ftp import/export" || a == "ftp file delete" ||
        a == "ftp folder create") {
        const std::string answer = a == "ftp file delete"     ? doftpfiledel(pnode)
                                   : a == "ftp folder create" ? doftpfoldercreate(pnode)
                                                              : doFtpJob(pnode);
        createmsgnode(answer);
        return answer;
    }
    if (a == "close window") {
        createcmdnode("close", "close window");
        cmdnode += "},";
        return {};
    }
    if (a == "clear form") {
        createcmdnode("clear", "clear form");
        cmdnode += "},";
        return {};
    }
    if (a == "xcall") {
        // When the root is itself the step, i may lie beyond its children. The bound check then
        // leaves an empty node, and the call gets an empty id.
        const TXMLNode step = i < root.ChildCount() ? StepNode(i) : TXMLNode();
        return doXCall(pnode, i + 1, step ? step.Attribute("id") : std::string());
    }
    if (a == "xml import") return "XML file Imported";
    return {};
}
