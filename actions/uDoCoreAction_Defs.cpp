// Definition create, read and write services of the action engine: forms and iviews built from the
// designer rows, read back for the designer client inside the message fragment, and stored from the XML
// the designer sends back. The builders do the work; this side resolves names, hands the engine's flags
// on and reports the outcome.
#include "actions/uDoCoreAction.h"

#include <exception>

#include "data/uDBManager.h"
#include "definitions/uAutoPageCreate.h"
#include "definitions/uCreateIview.h"
#include "definitions/uCreateIviewStructure.h"
#include "definitions/uCreateStructure.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Exception.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace {

const char* const kEmptyName = "Transid cannot be left empty...!";
const char* const kStructureCreated = "Structure Created Successfully...!";

// A builder's error text fails the operation.
void RaiseBuilderError(TQoProvider& qop, const std::string& errormsg) {
    // Builders report problems as text in errormsg, so this must run after the builder call and
    // before a success message is added. An empty text means there is nothing to raise.
    if (errormsg.empty()) return;
    defsql::Trace(qop, "Error message - " + errormsg);
    throw Exception(errormsg);
}

// A failure whose exception carries no text still fails.
std::string FailureText(const std::exception& e, const char* routine) {
    const std::string message = e.what();
    // CreateIview and SaveIview take an empty result as success, so an exception with empty text
    // needs a substitute such as "SaveIview failed" or it would pass unnoticed.
    return message.empty() ? std::string(routine) + " failed" : message;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Escaping of definition XML carried inside a JSON string value

std::string TDoCoreAction::EscapeJsonText(const std::string& text) {
    // Line breaks are replaced before backslashes are doubled, and the reverse depends on that
    // order. A line feed becomes two backslashes and n, then four backslashes and n. A JSON parser
    // halves that to two backslashes and n, which is the form UnescapeJsonText looks for.
    std::string s = Trim(text);
    s = StringReplace(s, "\r\n", "\\\\r\\\\n", rfReplaceAll);
    s = StringReplace(s, "\n", "\\\\n", rfReplaceAll);
    s = StringReplace(s, "\r", "\\\\r", rfReplaceAll);
    s = StringReplace(s, "\\", "\\\\", rfReplaceAll);
    // Double quotes become a marker without quote or backslash, so they cannot end the JSON string
    // value that carries the definition.
    return StringReplace(s, "\"", "^^dq", rfReplaceAll);
}

std::string TDoCoreAction::UnescapeJsonText(const std::string& text) {
    // Expects text that a JSON parser has already decoded once: the break patterns have two
    // backslashes before each letter, not the four that EscapeJsonText emits. Other backslashes
    // stay as they are, since undoing their doubling is the parser's part.
    std::string s = Trim(text);
    s = StringReplace(s, "\\\\r\\\\n", "\r\n", rfReplaceAll);
    s = StringReplace(s, "\\\\n", "\n", rfReplaceAll);
    s = StringReplace(s, "\\\\r", "\r", rfReplaceAll);
    return StringReplace(s, "^^dq", "\"", rfReplaceAll);
}

std::string TDoCoreAction::GetDEZTables() {
    Trace("GetDEZTables method starts");
    // A fixed list with no spaces around the commas; no database is asked. A designer table that
    // is added or renamed has to be changed here by hand.
    const std::string tables =
        "qop_cards,sect4,htmlsections,sect2,qopstructconfig,qopstructconfigprops,qopstructconfigproval,"
        "QOUSERGROUPS,qodirectsql,qop_vp,qopdef_dc,qoimpdef,executeapidef,emaildef,qoprintdef,"
        "qopublishreport,dez_publishprops,qop_tabledescriptor,qopdef_jobs,qopdef_workflowhdr,"
        "qopdef_workflowdtl,qopdef_stdpages,qopdef_qovars,qopdef_qovars_dbvar,dez_iviews,qopdef_tstruct,"
        "qotoolbar";
    Trace("GetDEZTables : " + tables);
    Trace("GetDEZTables method ends.");
    return tables;
}

// ---------------------------------------------------------------------------------------------------
// Shared steps

void TDoCoreAction::AddReadEntry(const std::string& pname, const std::string& definitionXml) {
    // The last character that createmsgnode leaves is exchanged for a closing quote, so that
    // further entries can follow. For the name "ord" the text added after it is
    // ,"transid":"ord","structxml":"... and a final comma. The last value is left without its
    // closing quote, in the same shape AddResultMessage leaves, so code that appends later has to
    // close it first.
    createmsgnode("Success");
    msgnode.pop_back();
    msgnode += "\"";
    msgnode += ",\"transid\":\"" + FragmentText(pname) + "\"";
    // The escaped definition stands as it is: clients read it back through the reverse escape.
    msgnode += ",\"structxml\":\"" + EscapeJsonText(Trim(definitionXml)) + ",";
}

void TDoCoreAction::GetChangedColumnOrder(std::string& order, bool& changed) const {
    const TXMLNode r = MainXML.DocumentElement();
    // The flag tells a missing attribute from an empty one: an attribute that is present but empty
    // gives changed = true with an empty order. Without a root or the attribute, order keeps the
    // value the caller had in it.
    changed = r && r.HasAttribute("changedColumnOrder");
    if (changed) order = r.Attribute("changedColumnOrder");
}

void TDoCoreAction::GetChangedParamOrder(std::string& order, bool& changed) const {
    const TXMLNode r = MainXML.DocumentElement();
    changed = r && r.HasAttribute("changedParamOrder");
    if (changed) order = r.Attribute("changedParamOrder");
}

void TDoCoreAction::PrepareIviewBuilder(TCreateIviewStructure& b, const std::string& pname) {
    // Declared outside the try so that a failed read leaves an empty document. It then has no root
    // element, and the builder's two nodes keep their initial state.
    TXMLDocument stored;
    try {
        stored = qop->GetStructure("iviews", pname, "", "");
    } catch (const std::exception& e) {
        // Without a stored iview the builder works without its actions and tasks.
        Trace("No stored iview " + pname + ": " + e.what());
    }
    if (const TXMLNode r = stored.DocumentElement()) {
        b.actnode = r.FindNode("actions");
        b.dtasknode = r.FindNode("dtasks");
    }
    // The column order comes from the request document in MainXML, not from the stored iview, so
    // it is applied even when no stored iview was found.
    GetChangedColumnOrder(b.ColumnOrder, b.ChangedColumnOrder);
}

// ---------------------------------------------------------------------------------------------------
// Forms

std::string TDoCoreAction::CreateTStruct(const std::string& ptransid) {
    // The work runs inside InFailureFrame, so an exception thrown in it is logged, kept as the
    // action's error text and thrown again with the same message.
    return InFailureFrame("CreateTStruct", [&] {
        Trace("CreateTStruct Method Starts");
        TCreateStructure b(qop);
        // With true, a plain argument is itself taken as a variable name: "tid" gives the value of
        // tid, not the text "tid". An unknown or empty variable can therefore end in the
        // empty-name error below.
        const std::string pname = ResolveName(ptransid, true);
        b.servicename = "CreateStruct";
        if (pname.empty()) throw Exception(kEmptyName);
        Trace("Error message - " + b.errormsg);
        b.FName = pname;
        // The check answers with text when it objects and with an empty string otherwise. It runs
        // before SaveStructure, so an objection stops the operation with nothing saved by this
        // method.
        if (const std::string t = b.CheckFieldExists(pname); !t.empty()) throw Exception(t);
        // The engine's flags have to be on the builder before SaveStructure, which is the call
        // that works with them.
        b.bSkipSaveStructureToDB = bSkipSaveStructureToDB;
        b.bSkipLviewCreationONPublish = bSkipLviewCreationONPublish;
        b.SaveStructure(pname);
        // When saving to the database is skipped, the built document is handed to the engine's own
        // member instead. This happens before the error check, so the member is set even if the
        // builder's error text then fails the operation.
        if (bSkipSaveStructureToDB) ixmlDocStructureXML = b.fxml;
        Trace("Error message - " + b.errormsg);
        RaiseBuilderError(*qop, b.errormsg);
        createmsgnode(kStructureCreated);
        Trace("CreateTStruct Method Ends");
        return std::string(kStructureCreated);
    });
}

std::string TDoCoreAction::ReadTStructDef(const std::string& sTransid) {
    return InFailureFrame("ReadTStructDef", [&] {
        Trace("ReadTStructDef Method Starts");
        TCreateStructure b(qop);
        const std::string pname = ResolveName(sTransid, true);
        if (pname.empty()) throw Exception(kEmptyName);
        b.servicename = "ReadTStructDef";
        b.FName = pname;
        if (const std::string t = b.CheckFieldExists(pname); !t.empty()) throw Exception(t);
        b.ReadTStructDef(pname);
        RaiseBuilderError(*qop, b.errormsg);
        const std::string result = b.fxml.Xml();
        // The fragment gets the escaped definition, while the caller gets the plain XML as return
        // value.
        AddReadEntry(pname, result);
        Trace("ReadTStructDef Method Ends");
        return result;
    });
}

std::string TDoCoreAction::WriteTStructDef(const std::string& sTransid, const std::string& sXML) {
    return InFailureFrame("WriteTStructDef", [&] {
        Trace("WriteTStructDef Method Starts");
        TCreateStructure b(qop);
        // With false, a plain argument is the name itself; a leading colon still makes it a
        // variable reference. CreateTStruct and ReadTStructDef resolve theirs the other way.
        const std::string pname = ResolveName(sTransid, false);
        if (pname.empty()) throw Exception(kEmptyName);
        std::string xmlText = sXML;
        // The definition may be passed by reference: ":defxml" reads the variable defxml. Copy
        // counts from 1, so starting at 2 drops the colon. Definition XML starts with "<", so the
        // two forms cannot be confused.
        if (!xmlText.empty() && xmlText[0] == ':') {
            xmlText = CoreParser->GetVarValue(Copy(xmlText, 2));
            Trace("structure XML " + xmlText);
        }
        // Done after the variable is read, so that direct and referenced definitions are both
        // unescaped before the builder parses them.
        xmlText = UnescapeJsonText(xmlText);
        b.servicename = "WriteTStructDef";
        b.FName = pname;
        b.bIsPublishStructure = bIsPublishStructure;
        b.WriteTStructDef(pname, xmlText);
        RaiseBuilderError(*qop, b.errormsg);
        Trace(kStructureCreated);
        createmsgnode(kStructureCreated);
        Trace("WriteTStructDef Method Ends");
        return std::string(kStructureCreated);
    });
}

std::string TDoCoreAction::ReadQoGloDef() {
    return InFailureFrame("ReadQoGloDef", [&] {
        Trace("ReadQoGloDef Method Starts");
        TCreateStructure b(qop);
        b.servicename = "ReadQoGloDef";
        b.FName = "qoglo";
        if (const std::string t = b.CheckFieldExists("qoglo"); !t.empty()) throw Exception(t);
        b.ReadQoGloDef();
        RaiseBuilderError(*qop, b.errormsg);
        // Unlike ReadTStructDef and ReadIviewDef, this returns the escaped text, not plain XML.
        const std::string result = EscapeJsonText(b.fxml.Xml());
        // No message node is created here; the entries are inserted into a fragment that must
        // already hold a msg entry. If it is missing, the operation fails after the read, before
        // anything is inserted.
        const size_t p = msgnode.find("\"msg\":\"");
        if (p == std::string::npos) throw Exception("The message fragment holds no message entry");
        // The entry's text is escaped once more, as the clients of the global definition read it.
        msgnode.insert(p, "\"structxml\":\"" + EscapeJsonText(Trim(result)) + "\",");
        // Both inserts use the same position, so the later one ends up in front: the fragment
        // reads transid, structxml, msg.
        msgnode.insert(p, "\"transid\":\"qoglo\",");
        Trace("ReadQoGloDef Method Ends");
        return result;
    });
}

// ---------------------------------------------------------------------------------------------------
// Iviews

std::string TDoCoreAction::ReadIviewDef(const std::string& sTransid) {
    return InFailureFrame("ReadIviewDef", [&] {
        Trace("ReadIviewDef method starts...");
        const std::string pname = ResolveName(sTransid, false);
        if (pname.empty()) throw Exception(kEmptyName);
        TCreateIviewStructure b(qop);
        // Fills in the stored actions, tasks and column order. The parameter order is added
        // separately below, because SaveIview shares that helper and does not use it.
        PrepareIviewBuilder(b, pname);
        GetChangedParamOrder(b.ParamOrder, b.ChangedParamOrder);
        b.servicename = "ReadIviewDef";
        b.TblPrefix = "dez_";
        const std::string result = b.ReadIviewDef(pname);
        RaiseBuilderError(*qop, b.errormsg);
        AddReadEntry(pname, result);
        Trace("ReadIviewDef method ends.");
        return result;
    });
}

std::string TDoCoreAction::WriteIviewDef(const std::string& sTransid, const std::string& sDefaultPage,
                                         const std::string& sStructXML) {
    return InFailureFrame("WriteIviewDef", [&] {
        Trace("WriteIviewDef method starts...");
        TCreateIviewStructure b(qop);
        Trace("Error message - " + b.errormsg);
        b.servicename = "WriteIviewDef";
        b.TblPrefix = "dez_";
        b.WriteIviewDef(sTransid, sDefaultPage, UnescapeJsonText(sStructXML));
        RaiseBuilderError(*qop, b.errormsg);
        const std::string result = "Iview created successfully...!";
        Trace(result);
        createmsgnode(result);
        Trace("WriteIviewDef method ends.");
        return result;
    });
}

std::string TDoCoreAction::CreateIview(const std::string& ivName, const std::string& ivCap,
                                       const std::string& sqltext, const std::string& paramtext) {
    std::string result;
    // Read outside the try, so a failure here reaches the caller without the logging done below.
    const std::string recordid = CoreParser->GetVarValue("recordid");
    try {
        TCreateIview v(qop);
        if (!recordid.empty()) v.recid = recordid;
        v.CreateIview(ivName, ivCap, sqltext, paramtext);
    } catch (const std::exception& e) {
        result = FailureText(e, "CreateIview");
        Log("\\uSorvoEval\\CreateIview - " + result);
        Trace(result);
    }
    // The failure is raised again once it is logged. This method and SaveIview do not use
    // InFailureFrame, so they leave the action's stored error text unset.
    if (!result.empty()) throw Exception(result);
    return {};
}

std::string TDoCoreAction::SaveIview(const std::string& ivname, const std::string& defaultPage) {
    Trace("SaveIview Method Starts");
    std::string result;
    try {
        TCreateIviewStructure b(qop);
        PrepareIviewBuilder(b, ivname);
        Trace("Error message - " + b.errormsg);
        b.servicename = "CreateStruct_dez";
        b.TblPrefix = "dez_";
        b.bSkipSaveStructureToDB = bSkipSaveStructureToDB;
        b.CreateAndSaveIviewStructure(ivname, defaultPage);
        // As in CreateTStruct, the unsaved document is handed over before the builder's error text
        // is examined.
        if (bSkipSaveStructureToDB) ixmlDocStructureXML = b.ivxml;
        Trace("Error message - " + b.errormsg);
        // Thrown inside the try so that a builder error takes the same logging path as an
        // exception from the builder.
        if (!b.errormsg.empty()) throw Exception(b.errormsg);
        Trace("CreateIview Method Ends");
    } catch (const std::exception& e) {
        result = FailureText(e, "SaveIview");
        Log("\\uCreateStructXMLForm\\CreateIview - " + result);
    }
    if (!result.empty()) throw Exception(result);
    return {};
}
