// Definition delete services of the action engine: a stored form or iview definition with its file copy,
// designer rows, flattened copies, layout designs, toolbar rows, templates, menu pages with their access
// rows and, for forms, optionally the data tables of its containers.
#include "actions/uDoCoreAction.h"

#include <exception>

#include "actions/DefinitionDeleteSql.h"
#include "data/uConnect.h"
#include "data/uDBManager.h"
#include "definitions/uAutoPageCreate.h"
#include "definitions/uIViewTables.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Exception.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace {

const char* const kEmptyName = "Transid cannot be left Empty...!";

}  // namespace

std::string TDoCoreAction::DbKind() const {
    // Lower case, so that the statement builders and the missing-object test receive one spelling.
    // Without a connection the kind is an empty string.
    return qop->dbm->Connection ? LowerCase(qop->dbm->Connection->DbType) : std::string();
}

// ---------------------------------------------------------------------------------------------------
// Failures of single statements

void TDoCoreAction::NoteFailure(const std::exception& e) {
    // An error that only says the table or object does not exist is not counted: there was nothing
    // to delete. This lets one statement list run on schemas that lack some of the tables.
    if (deletesql::MissingObject(DbKind(), e)) return;
    // Keeps the first error text and counts the rest. Three failures give a count of 3 and the
    // message of the first.
    if (failedStatements_++ == 0) firstFailure_ = e.what();
}

void TDoCoreAction::RaiseFailedStatements(const std::string& name) {
    // The counters are copied and cleared before the throw, so a failure reported here is not
    // reported again by the next operation on this object.
    const int failed = failedStatements_;
    const std::string first = firstFailure_;
    failedStatements_ = 0;
    firstFailure_.clear();
    if (failed == 0) return;
    throw Exception("Removing " + name + " failed: " + std::to_string(failed) +
                    " statement(s) failed; first error: " + first);
}

void TDoCoreAction::RunDeleteStatement(const std::string& sql, const char* routine, TXDS* d, bool traced) {
    // Held in a local, so it spans the statement and the handling of its error, and ends when the
    // function returns.
    const TDefinitionWrite definitionWrite(qop->dbm);
    try {
        // With a dataset the statement runs through it, otherwise through the provider. The caller
        // keeps ownership of the dataset.
        if (d)
            defsql::Run(*qop, *d, sql);
        else
            qop->ExecSQL(sql, "", "", false);
    } catch (const std::exception& e) {
        Log(std::string("\\uDoCoreAction\\") + routine + " - " + e.what());
        if (traced) Trace("Firing SQL " + sql + " <error> " + e.what());
        // The error is counted rather than thrown, so the remaining deletes still run. An
        // operation that uses this must call RaiseFailedStatements at its end, or the failure
        // stays hidden from its caller.
        NoteFailure(e);
    }
}

void TDoCoreAction::DeleteFromCoreStruct(const std::string& SQLText) {
    if (!SQLText.empty()) RunDeleteStatement(SQLText, "DeleteFromCoreStruct", nullptr, false);
}

// ---------------------------------------------------------------------------------------------------
// Steps

std::string TDoCoreAction::ResolveName(const std::string& argument, bool forVariable) {
    // ":tid" gives the value of the variable tid in both modes. Plain "tid" gives that same value
    // when forVariable is true, and the text "tid" when it is false. Callers must test for an
    // empty result, as nothing is thrown here.
    if (!argument.empty() && argument[0] == ':') {
        const std::string value = CoreParser->GetVarValue(Copy(argument, 2));
        Trace("Transid " + value);
        return value;
    }
    return forVariable ? CoreParser->GetVarValue(argument) : argument;
}

void TDoCoreAction::DropDCTables(const std::string& tables) {
    try {
        // Failing drops are counted inside DeleteFromCoreStruct. The catch below deals with an
        // exception outside them, such as one from building the list; that is logged and not
        // counted.
        for (const std::string& sql : deletesql::DropTableStatements(DbKind(), tables)) {
            Trace("Drop DC Query : " + sql);
            DeleteFromCoreStruct(sql);
        }
    } catch (const std::exception& e) {
        Log(std::string("\\uDoCoreAction\\DropDCTables - ") + e.what());
    }
}

void TDoCoreAction::RemoveUserAccess(const std::string& name) {
    std::unique_ptr<TXDS> d = defsql::NewBufferedXDS(*qop);
    RunDeleteStatement("delete from qouseraccess where stype = 'i' and sname = " + QuotedStr(name),
                       "RemoveUserAccess", d.get(), true);
}

void TDoCoreAction::RemoveFromQoScripts(const std::string& name) {
    std::unique_ptr<TXDS> d = defsql::NewBufferedXDS(*qop);
    RunDeleteStatement("delete from qoscripts where stype = 'iview' and sname = " + QuotedStr(name),
                       "RemoveFromQoScripts", d.get(), true);
}

void TDoCoreAction::RemovePageAccess(const std::string& pstype, const std::string& pname) {
    TAutoPageCreate pages;
    pages.Qop = qop;
    pages.dtopint = dtopint;
    pages.stype = pstype;
    const bool iview = pstype == "iview";
    // Access rows may stand under two page names, so both are removed. For the iview "sales" they
    // are "PageIvsales" and "iv_sales"; for a form, "PageTssales" and "ts_sales". A pstype other
    // than "iview" is treated as a form.
    pages.pname = (iview ? "PageIv" : "PageTs") + pname;
    pages.RemoveUserAccess();
    pages.pname = (iview ? "iv_" : "ts_") + pname;
    pages.RemoveUserAccess();
}

void TDoCoreAction::DeleteFlatStructRows(const std::string& ptransid) {
    // Runs without the catch of RunDeleteStatement, so the first failing statement throws and ends
    // the whole operation.
    for (const std::string& sql : deletesql::FlatStructStatements(ptransid)) qop->ExecSQL(sql, "", "", false);
}

// Removes the layout rows of a form. Rows in both tables are deleted only if qo_layoutdesign holds
// one for the name.
void TDoCoreAction::LayoutDesign(const std::string& ptransid) {
    try {
        std::unique_ptr<TXDS> d = defsql::NewBufferedXDS(*qop);
        d->close();
        SetStatement(*d, "select *  from qo_layoutdesign where transid = " + QuotedStr(ptransid));
        d->open();
        const bool found = !d->isempty();
        d->close();
        if (!found) return;
        DeleteFromCoreStruct("delete from qo_layoutdesign where transid = " + QuotedStr(ptransid));
        DeleteFromCoreStruct("delete from qo_layoutdesign_saved where transid = " + QuotedStr(ptransid));
    } catch (const std::exception& e) {
        Log(std::string("\\uDoCoreAction\\LayoutDesign - ") + e.what());
        // Covers a failing select: a missing layout table is passed over, while other errors are
        // counted like those of a failed delete.
        NoteFailure(e);
    }
}

std::string TDoCoreAction::GetDCTables(const std::string& ptransid) {
    std::unique_ptr<TXDS> d = defsql::NewBufferedXDS(*qop);
    d->close();
    SetStatement(*d, "Select tablename from qopdc where tstruct = " + QuotedStr(ptransid));
    d->open();
    std::string tables;
    for (d->first(); !d->eof(); d->next()) tables += "," + d->fieldbyname("tablename").AsString();
    d->close();
    // Each name was added with a comma in front, so the copy starts at the second character:
    // ",t1,t2" becomes "t1,t2". Without rows the result is empty.
    return Copy(tables, 2);
}

void TDoCoreAction::DeleteIviewTableRows(const std::string& pname) {
    TIViewTables tables(qop);
    tables.iname = pname;
    tables.DeleteRecordsInIviewTables();
}

void TDoCoreAction::AddResultMessage(const std::string& result, const std::string& pname) {
    createmsgnode(result);
    // Drops the last character of the new message node and closes its value, then adds the name.
    // The transid value is left open with a trailing comma, so code that appends more must first
    // do the same.
    msgnode.pop_back();
    msgnode += "\",\"transid\":\"" + FragmentText(pname) + ",";
}

// ---------------------------------------------------------------------------------------------------
// Operations

std::string TDoCoreAction::InFailureFrame(const char* routine, const std::function<std::string()>& work) {
    // Shared wrapper of the operations. Whatever standard exception the work throws, callers see a
    // platform Exception with the same text, and the text stays readable in
    // ErrorInActionExecution. Code after the work inside the lambda, such as the success message,
    // is skipped on failure.
    try {
        return work();
    } catch (const std::exception& e) {
        const std::string message = e.what();
        TGeneralFunctions& g = *qop->dbm->gf;
        if (g.DoDebug) g.DoDebug->Log(g.Qop_logstr + "\\uDoCoreAction\\" + routine + " - " + message);
        g.ErrorInActionExecution = message;
        throw Exception(message);
    }
}

std::string TDoCoreAction::DeleteTStructDef(const std::string& sTransId, bool bIsAppSchema,
                                            const std::string& sDelTransTables) {
    Trace("DeleteTStructDef starts.");
    return InFailureFrame("DeleteTStructDef", [&] {
        // Clears a count that an earlier, interrupted operation may have left. The stored text
        // needs no reset, because NoteFailure overwrites it while the count is zero.
        failedStatements_ = 0;
        const std::string pname = ResolveName(sTransId, false);
        if (pname.empty()) throw Exception(kEmptyName);
        std::string result;
        // The application schema loses the stored structure, layouts, page access and the tables
        // named by the caller. The other branch clears just the designer rows of the form.
        if (bIsAppSchema) {
            const std::string tables = Trim(sDelTransTables);
            Trace("Transaction tables to be deleted : " + tables);
            qop->DeleteStructure("tstructs", pname);
            LayoutDesign(pname);
            Trace("DC tables are : " + tables);
            RemovePageAccess("tstruct", pname);
            // The tables come from the caller's list, not from GetDCTables; an empty list drops
            // none.
            if (!tables.empty()) DropDCTables(tables);
            for (const std::string& sql : deletesql::FormAppStatements(pname)) DeleteFromCoreStruct(sql);
            result = "Structure and DC tables removed successfully...!";
        } else {
            for (const std::string& sql : deletesql::FormDesignerStatements(DbKind(), pname))
                DeleteFromCoreStruct(sql);
            result = "DEZ core definition tables cleared successfully for TStruct " + pname + ".";
        }
        // Must come before the message is added, so that a partly failed removal does not report
        // success. Deletes that already ran are not undone here.
        RaiseFailedStatements(pname);
        AddResultMessage(result, pname);
        return result;
    });
}

std::string TDoCoreAction::DeleteIviewDef(const std::string& sTransid, bool bIsAppSchema) {
    Trace("DeleteIviewDef method starts");
    const std::string result = InFailureFrame("DeleteIviewDef", [&] {
        failedStatements_ = 0;
        const std::string pname = ResolveName(sTransid, false);
        if (pname.empty()) throw Exception(kEmptyName);
        std::string text;
        if (bIsAppSchema) {
            qop->DeleteStructure("iviews", pname);
            RemoveUserAccess(pname);
            RemoveFromQoScripts(pname);
            RemovePageAccess("iview", pname);
            // The statement list is built for the current user name as well as the iview.
            for (const std::string& sql : deletesql::IviewAppStatements(pname, qop->dbm->gf->username))
                DeleteFromCoreStruct(sql);
            text = "Iview removed successfully...!";
        } else {
            for (const std::string& sql : deletesql::IviewDesignerStatements(pname))
                DeleteFromCoreStruct(sql);
            text = "DEZ core definition tables cleared successfully for Iview " + pname + ".";
        }
        RaiseFailedStatements(pname);
        AddResultMessage(text, pname);
        return text;
    });
    Trace("DeleteIviewDef method ends");
    return result;
}

std::string TDoCoreAction::DeleteStructure(const std::string& sname) {
    return RemoveStructure(sname, false);
}

std::string TDoCoreAction::DeleteStructureWithDC(const std::string& sname) {
    Trace("DeleteStructureWithDC Started");
    return RemoveStructure(sname, true);
}

std::string TDoCoreAction::RemoveStructure(const std::string& sname, bool withDC) {
    // An empty argument ends quietly with an empty result, whereas a name that resolves to nothing
    // raises the empty-name error below.
    if (sname.empty()) return {};
    return InFailureFrame("DeleteStructure", [&] {
        failedStatements_ = 0;
        const std::string pname = ResolveName(sname, true);
        if (pname.empty()) throw Exception(kEmptyName);
        qop->DeleteStructure("tstructs", pname);
        const std::vector<std::string> designer = deletesql::FormDesignerStatements(DbKind(), pname);
        // Runs just the first 14 statements of the list. This depends on the list holding at least
        // that many and on their order, so changes to FormDesignerStatements must take this loop
        // into account.
        for (size_t i = 0; i < 14; ++i) DeleteFromCoreStruct(designer[i]);
        LayoutDesign(pname);
        std::string tables;
        if (withDC) {
            // Read before the flattened rows go: they hold the container tables.
            tables = GetDCTables(pname);
            Trace("DC tables are : " + tables);
        }
        DeleteFlatStructRows(pname);
        RemovePageAccess("tstruct", pname);
        // Dropped late, once the definition and its access rows are handled; the names were
        // collected above, before their rows were deleted.
        if (withDC) DropDCTables(tables);
        RaiseFailedStatements(pname);
        const std::string result = withDC ? "Structure and DC Tables Removed Successfully...!"
                                          : "Structure Removed Successfully...!";
        createmsgnode(result);
        return result;
    });
}

// Reports failure through its return value instead of throwing: an empty string means success.
// Callers must therefore examine the result. The name is used as given, without variable lookup.
std::string TDoCoreAction::DeleteIview(const std::string& ivName) {
    Trace("DeleteIview module starts");
    std::string result;
    try {
        failedStatements_ = 0;
        qop->DeleteStructure("iviews", ivName);
        RemoveUserAccess(ivName);
        RemoveFromQoScripts(ivName);
        RemovePageAccess("iview", ivName);
        DeleteIviewTableRows(ivName);
        RaiseFailedStatements(ivName);
    } catch (const std::exception& e) {
        result = e.what();
        // An exception may come from a step before RaiseFailedStatements has cleared the count, so
        // it is cleared here too.
        failedStatements_ = 0;
    }
    if (!result.empty()) {
        Log("\\uDoAction\\DeleteIview - " + result);
        Trace(qop->dbm->gf->Qop_logstr + "\\uDoAction\\DeleteIview - " + result);
    }
    Trace("DeleteIview module ends");
    return result;
}
