// The transaction controller's application-schema copy: saves and deletions of the definition-editor
// forms mirrored into the attached application schema, with the application variables, properties and
// page rows kept in step.
#include "transactions/uDbCall.h"

#include <memory>

#include "data/uDBManager.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Streams.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace {

// Table names from definitions go into statements: they must be identifiers.
const std::string& TableName(const std::string& name) {
    // The result refers to the argument itself and is valid only as long as the string passed in.
    if (!IsValidIdent(name, true)) throw EDatabaseError("'" + name + "' is not a valid table name");
    return name;
}

// The application element: the first child of the properties document's root, made when missing.
TXMLNode AppElement(TXMLDocument& doc) {
    if (doc.IsEmpty()) doc.AddChild("root");
    TXMLNode root = doc.DocumentElement();
    const std::vector<TXMLNode> kids = root.ChildElements();
    // The first child is taken whatever its name; "app" is used just when one has to be created.
    return kids.empty() ? root.AddChild("app") : kids.front();
}

// The document's text for the trace, without the mail password.
std::string WithoutPassword(const TXMLDocument& doc) {
    if (doc.IsEmpty()) return "";
    // Parsing the document's own text yields a separate tree, so blanking the password leaves the
    // live properties unchanged.
    TXMLDocument copy = TXMLDocument::FromXML(doc.Xml());
    const std::vector<TXMLNode> kids = copy.DocumentElement().ChildElements();
    if (!kids.empty())
        if (TXMLNode mail = kids.front().FindNode("mail"))
            if (TXMLNode pw = mail.FindNode("password")) pw.SetText("");
    return copy.Xml();
}

// The tables of a form's DCs, in DC order, each once.
std::vector<std::string> DcTables(const TStructDef& def) {
    std::vector<std::string> out;
    for (const auto& f : def.frames) {
        bool seen = false;
        // Names are compared without regard to case: Hdr, hdr and Det give Hdr and Det. The order
        // matters, as callers insert in this order and delete in reverse.
        for (const std::string& t : out) seen = seen || SameText(t, f->TableName);
        if (!seen && !f->TableName.empty()) out.push_back(f->TableName);
    }
    return out;
}

}  // namespace

// The caller owns the session and must keep it alive longer than the providers and datasets built
// on it.
std::unique_ptr<TDBManager> TDbCall::TargetSession(const std::string& target) {
    std::unique_ptr<TDBManager> t = qoprovider->GetDBM(target);
    // The target session writes its working files where this one does.
    t->gf->StartPath = G().StartPath;
    t->gf->AppName = G().AppName;
    return t;
}

// Two separate cases. A definition save is mirrored when an application connection is configured;
// the empty target name makes SaveDataToAppDB use the session's default. For the ad_pr form
// CreateAndSaveAppProps stands last in the condition, so it runs just for that form, and the
// properties are written only if it changed something.
void TDbCall::CopyToAppSchema() {
    TGeneralFunctions& g = G();
    const std::string& form = Struct->Transid;
    if (!g.WebAppConXML.IsEmpty() &&
        (g.actionName == "isave" || (g.actionName == "nextclk" && form == "ad_i"))) {
        SaveDataToAppDB(form, LastSavedId, "");
    } else if (g.actionName == "usave" && form == "ad_pr" && CreateAndSaveAppProps()) {
        Trace("Updating Qoprops in App Schema...");
        qoprovider->SetStructure("qoprops", "app", "", g.AppXML, false);
        Trace("Updating Qoprops in App Schema done...");
    }
}

// A false result is traced and makes the caller return without an error, so a session with no
// application connection simply skips the copy.
bool TDbCall::AppCopyParamsValid(const std::string& Transid, double Recid, const std::string& target) {
    Trace("TargetConnectionName=" + target);
    if (!Transid.empty() && Recid != 0 && !target.empty()) return true;
    Trace("Invalid param values.");
    Trace("TargetConnectionName=" + target);
    Trace("Transid=" + Transid);
    Trace("Recid=" + FloatToStr(Recid));
    return false;
}

// Works in two stages. First the current schema's variables or page rows are updated, even when no
// target turns out to be usable. Then the record is deleted from the target and copied again
// inside one target transaction. Any failure in the second stage reaches the caller as an
// exception.
void TDbCall::SaveDataToAppDB(const std::string& Transid, double Recid,
                              const std::string& TargetConnectionName) {
    TGeneralFunctions& g = G();
    bool propsChanged = false;
    // A variable with isparam "F" belongs in the application properties. For any other value the
    // global definitions are read again through the action runner.
    if (Transid == "qovar") {
        if (Parser->GetVarValue("isparam") == "F")
            propsChanged = CreateAndSaveAppVars("save", Parser->GetVarValue("vpname"));
        else if (act)
            act->ReadQoGloDef();
    } else if (Transid == "sect" || Transid == "ad_sp") {
        // Passing true stores the page number and caption in members; the later call for the
        // target schema passes false and reuses them.
        UpdateAppPages("a", true, Dbm);
    }
    Trace("SaveDataToAppDB method starts.");
    const std::string target = TargetConnectionName.empty() ? Dbm->webAppCon : TargetConnectionName;
    if (!AppCopyParamsValid(Transid, Recid, target)) return;

    // Declared outside the try so that the handler can roll back, and in this order so that the
    // provider is destroyed before the session it uses.
    std::unique_ptr<TDBManager> tdbm;
    std::unique_ptr<TQoProvider> tprov;
    try {
        std::vector<std::string> tables;
        if (Transid == "ad_nf")
            tables = {"qopdef_tstruct"};
        else if (Transid == "ad_i")
            tables = {"dez_iviews"};
        else
            tables = DcTables(*Struct);
        // One condition serves all the tables: with primary table hdr and record 12 it reads
        // "hdrid=12". Each detail table must therefore carry the primary table's id column.
        const std::string key = TableName(Struct->PrimaryTable) + "id=" + FloatToStr(Recid);
        tdbm = TargetSession(target);
        tprov = std::make_unique<TQoProvider>(tdbm.get());
        std::unique_ptr<TXDS> src(Dbm->GetXDS(nullptr));
        std::unique_ptr<TXDS> dst(tdbm->GetXDS(nullptr));
        tdbm->StartTransaction(target);
        // Deletes from the last DC to the first, so dependent rows go before the rows they refer
        // to; the copy below runs in the opposite direction. TableName is called outside the inner
        // try, so an invalid name aborts the whole copy.
        for (auto t = tables.rbegin(); t != tables.rend(); ++t) {
            const std::string sql = "delete from " + TableName(*t) + " where " + key;
            Trace("Executing SQL in App Schema : " + sql);
            try {
                dst->SetSqlText(sql);
                dst->execsql();
            } catch (const std::exception&) {
                // a table the application schema lacks, or no rows: the copy goes on
            }
            dst->close();
        }
        const bool mssql = tdbm->Connection && LowerCase(tdbm->Connection->DbType) == "ms sql";
        for (const std::string& t : tables) {
            src->close();
            // The source is read through the current session, while the writes go through the
            // target's transaction.
            src->SetSqlText("select * from " + t + " where " + key);
            src->open();
            const std::vector<std::string> columns = src->Fields();
            for (src->first(); !src->eof(); src->next()) {
                dst->close();
                // Drops the values submitted for the previous row, which would otherwise mix with
                // this one.
                dst->ClearEdit();
                // A row is identified by its own table's id: det with 31 gives "detid=31". Each
                // copied table needs such a column.
                const std::string rowKey = t + "id=" + src->fieldbyname(t + "id").AsString();
                for (const std::string& c : columns) {
                    TXField& f = src->fieldbyname(c);
                    // Submit takes the type as one lower-case letter, the first of the type's
                    // name.
                    const std::string type = LowerCase(g.GetDataType(f.DataType).substr(0, 1));
                    // On SQL Server the column name "schema" is a reserved word and has to be
                    // quoted.
                    dst->Submit(mssql && LowerCase(c) == "schema" ? "\"" + c + "\"" : c, f.AsString(), type);
                }
                // A failed delete above is tolerated, so the row may still exist in the target; it
                // is then updated instead of inserted twice.
                dst->AddOrEdit(t, rowKey);
            }
        }
        src->close();
        // Properties and page rows are written before the commit, through the target's provider
        // and session, so they belong to the same unit of work as the copied rows.
        if (propsChanged) {
            Trace("Updating Qoprops in App Schema...");
            tprov->SetStructure("qoprops", "app", "", g.AppXML, false);
            Trace("Updating Qoprops in App Schema done...");
        }
        UpdateAppPages("a", false, tdbm.get());
        tdbm->Commit(target);
        Trace("SaveDataToAppDB method ends.");
    } catch (const std::exception& e) {
        const std::string msg = e.what();
        Trace("Error in SaveDataToAppDB :" + msg);
        if (g.DoDebug) g.DoDebug->Log(g.Qop_logstr + "\\uSorvoEval\\SaveDataToAppDB - " + msg);
        // The session is null when the failure came before it was opened. The rollback concerns
        // the target alone; changes already made in the current schema stay.
        if (tdbm && tdbm->InTransaction()) tdbm->RollBack(target);
        throw Exception("Error in SaveDataToAppDB." + msg);
    }
}

// The counterpart of SaveDataToAppDB, with the same two stages. It reads the variable's fields
// from the store instead of the parser, and it takes the tables from the form's DCs for all forms.
void TDbCall::DeleteDataFromAppDB(const std::string& Transid, double Recid,
                                  const std::string& TargetConnectionName) {
    TGeneralFunctions& g = G();
    bool propsChanged = false;
    if (Transid == "qovar") {
        if (Struct->GetField("isparam")) {
            // A form without an isparam field skips this step entirely. The value is compared
            // without regard to case.
            if (LowerCase(StoreData->GetFieldValue("isparam", 1)) == "f") {
                if (Struct->GetField("vpname"))
                    propsChanged = CreateAndSaveAppVars("delete", StoreData->GetFieldValue("vpname", 1));
            } else if (act) {
                act->ReadQoGloDef();
            }
        }
    } else if (Transid == "sect" || Transid == "ad_sp") {
        UpdateAppPages("d", true, Dbm);
    }
    Trace("DeleteDataFromAppDB method starts.");
    const std::string target = TargetConnectionName.empty() ? Dbm->webAppCon : TargetConnectionName;
    if (!AppCopyParamsValid(Transid, Recid, target)) return;

    std::unique_ptr<TDBManager> tdbm;
    std::unique_ptr<TQoProvider> tprov;
    try {
        const std::vector<std::string> tables = DcTables(*Struct);
        const std::string key = TableName(Struct->PrimaryTable) + "id=" + FloatToStr(Recid);
        tdbm = TargetSession(target);
        tprov = std::make_unique<TQoProvider>(tdbm.get());
        std::unique_ptr<TXDS> dst(tdbm->GetXDS(nullptr));
        tdbm->StartTransaction(target);
        for (auto t = tables.rbegin(); t != tables.rend(); ++t) {
            try {
                // TableName is called inside the inner try here, so a name it refuses skips that
                // table and the deletion goes on.
                dst->SetSqlText("delete from " + TableName(*t) + " where " + key);
                dst->execsql();
            } catch (const std::exception&) {
            }
            dst->close();
        }
        if (propsChanged) tprov->SetStructure("qoprops", "app", "", g.AppXML, false);
        UpdateAppPages("d", false, tdbm.get());
        tdbm->Commit(target);
        Trace("DeleteDataFromAppDB method ends.");
    } catch (const std::exception& e) {
        const std::string msg = e.what();
        Trace("Error in DeleteDataFromAppDB :" + msg);
        if (g.DoDebug) g.DoDebug->Log(g.Qop_logstr + "\\uSorvoEval\\DeleteDataFromAppDB - " + msg);
        // The provider is created after the session, so a non-null provider also proves that the
        // session exists.
        if (tprov && tdbm->InTransaction()) tdbm->RollBack(target);
        throw Exception("Error in DeleteDataFromAppDB." + msg);
    }
}

// Refreshes the global properties document from the application schema, applies one variable to it
// and saves it through the current provider. Callers take true as the signal to write the same
// document to the target. Errors in the second part are traced and give false, so the target's
// properties are then left alone.
bool TDbCall::CreateAndSaveAppVars(const std::string& Act, const std::string& VarName) {
    TGeneralFunctions& g = G();
    Trace("CreateAndSaveAppProps method starts...");
    if (!Dbm->webAppCon.empty()) {
        Trace("Getting webapp qoprops ...");
        try {
            std::unique_ptr<TDBManager> app = qoprovider->GetDBM(Dbm->webAppCon);
            if (app) {
                TStringStream stm;
                app->ReadMemo("props", "qoprops", app->gf->SQLLower + "(name)='app'", stm);
                const std::string text = Trim(stm.DataString());
                // Blank stored text is replaced by a bare root element, so there is a valid
                // document to add to. If reading fails, the document already in memory is used.
                g.AppXML = TXMLDocument::FromXML(text.empty() ? "<root/>" : text);
                Trace("webapp qoprops xml  = " + WithoutPassword(g.AppXML));
            }
        } catch (const std::exception&) {
            Trace("Error in getting webapp qopropd " + WithoutPassword(g.AppXML));
        }
        Trace("Getting webapp qoprops completed...");
    }
    Trace("CreateAndSaveAppVars method starts...");
    Trace("Act : " + Act);
    Trace("Variable Name : " + VarName);
    std::unique_ptr<TXDS> q(Dbm->GetXDS(nullptr));
    try {
        q->SetSqlText("select vpname,vpvalue,vscript from qop_vp where vpname = " + QuotedStr(VarName));
        q->open();
        int n = 0;
        // Counting leaves the cursor at the end, which is why first() is called again before the
        // values are read.
        for (q->first(); !q->eof(); q->next()) ++n;
        Trace("Variable Count : " + IntToStr(n));
        TXMLNode app = AppElement(g.AppXML);
        // Any action other than "save" removes the variable. A missing section or variable is not
        // an error, and the document is saved just the same.
        if (Act != "save") {
            if (TXMLNode vars = app.FindNode("appvars"))
                if (TXMLNode v = vars.FindNode(VarName)) vars.RemoveChild(v);
        } else {
            TXMLNode vars = app.GetOrAddChild("appvars");
            q->first();
            // The element gets the name as stored in the table, not as passed in. With no row
            // found, nothing beyond the appvars element is added.
            const std::string name = n > 0 ? q->fieldbyname("vpname").AsString() : std::string();
            Trace("Variable Name : " + name);
            if (n > 0) {
                const std::string value = q->fieldbyname("vpvalue").AsString();
                TXMLNode v = vars.FindNode(name);
                // An existing variable gets a new value but keeps its param and hidden settings;
                // the defaults apply to new ones.
                if (v) {
                    v.SetAttribute("value", value);
                } else {
                    v = vars.AddChild(name);
                    v.SetAttribute("value", value);
                    v.SetAttribute("param", "f");
                    v.SetAttribute("hidden", "false");
                }
                const std::string script = q->fieldbyname("vscript").AsString();
                // A non-blank script replaces the old children, one element per line. A blank
                // script leaves earlier lines in place.
                if (!Trim(script).empty()) {
                    v.ClearChildNodes();
                    TStringList lines;
                    lines.SetText(script);
                    for (int i = 0; i < lines.Count(); ++i) v.AddChild("l").SetText(lines[i]);
                }
            }
        }
        q->close();
        qoprovider->SetStructure("qoprops", "app", "", g.AppXML, false);
        return true;
    } catch (const std::exception& e) {
        q->close();
        Trace(std::string("Error in CreateAndSaveAppVars :") + e.what());
        return false;
    }
}

// Acts for the two page forms and does nothing for others. With ReadValues false it relies on the
// page number and caption stored by an earlier call, so a call with true must come first.
void TDbCall::UpdateAppPages(const std::string& Act, bool ReadValues, TDBManager* dbm) {
    const std::string t = LowerCase(StoreData->TransType());
    // Pos counts from 1: sect gives 1, ad_sp gives 6, and 0 means the type is not in the list.
    if (t.empty() || Pos(t, "sect,ad_sp") == 0) return;
    if (ReadValues) {
        sHTMLPageNo = StoreData->GetFieldValue("pageno", 1);
        sHTMLPageCaption = StoreData->GetFieldValue("caption", 1);
    }
    if (Act == "a") {
        qoprovider->UpdateQopagesTableforHTMLPage(sHTMLPageNo, sHTMLPageCaption, t, StoreData->NewTrans, dbm);
    } else {
        // Page 12 is named HP12 for sect and SP12 for ad_sp.
        const std::string name = (t == "sect" ? "HP" : "SP") + sHTMLPageNo;
        qoprovider->ExecuteSQL("delete from qopages where name = " + QuotedStr(name), dbm);
    }
}

// Brings the properties document in memory into line with the form's variables and reports whether
// anything changed; saving is left to the caller. An exception is only traced, so changes made
// before it still count in the result.
bool TDbCall::CreateAndSaveAppProps() {
    TGeneralFunctions& g = G();
    Trace("CreateAndSaveAppProps method starts...");
    bool changed = false;
    try {
        TXMLNode app = AppElement(g.AppXML);
        struct Prop {
            const char* element;
            const char* var;
        };
        struct Section {
            const char* name;
            std::vector<Prop> props;
        };
        // Each pair links an element of the document to the parser variable that supplies it; the
        // names often differ, as with maxlogintry and loginattempt.
        static const std::vector<Section> sections = {
            {"mail",
             {{"host", "smtphost"}, {"port", "smtpport"}, {"userid", "smtpuser"}, {"password", "smtppwd"}}},
            {"pwdsetting",
             {{"maxlogintry", "loginattempt"},
              {"pwdexpdays", "pwdexp"},
              {"pwdalertdays", "pwdchange"},
              {"pwdminchars", "pwdminchar"},
              {"pwdprevnos", "pwdreuse"},
              {"ispwdalphanum", "pwdalphanum"},
              {"pwdaes", "pwdencrypt"}}},
            {"envvar",
             {{"siteno", "siteno"},
              {"millions", "amtinmillions"},
              {"cursep", "currseperator"},
              {"postauto", "autogen"},
              {"oraerrfrom", "customfrom"},
              {"oraerrto", "customto"}}}};
        for (const Section& s : sections) {
            const bool mail = std::string(s.name) == "mail";
            // The mail password is kept enciphered in the document; it is compared in the clear.
            const auto stored = [&](const Prop& prop, const std::string& value) {
                return mail && std::string(prop.element) == "password" ? g.EncryptFldValue(value, "c")
                                                                       : value;
            };
            const auto clear = [&](const Prop& prop, const std::string& value) {
                // An empty stored password is passed through as it is and not handed to the
                // decryption.
                return mail && std::string(prop.element) == "password" && !value.empty()
                           ? g.DecryptFldValue(value, "c")
                           : value;
            };
            TXMLNode section = app.FindNode(s.name);
            if (section) {
                for (const Prop& p : s.props) {
                    TXMLNode e = section.FindNode(p.element);
                    // In an existing section, elements that are absent are skipped, not added.
                    if (!e) continue;
                    const std::string v = Trim(Parser->GetVarValue(p.var));
                    // Equal values are skipped, so saving an unchanged form leaves the result
                    // false and causes no write.
                    if (clear(p, e.Text()) == v) continue;
                    e.SetText(stored(p, v));
                    changed = true;
                }
            } else if (!mail || !Parser->GetVarValue("smtphost").empty()) {
                section = app.AddChild(s.name);
                for (const Prop& p : s.props) {
                    const std::string raw = Parser->GetVarValue(p.var);
                    // In a new section the mail values go in as entered, while those of the other
                    // sections are trimmed.
                    section.AddChild(p.element).SetText(stored(p, mail ? raw : Trim(raw)));
                }
                changed = true;
            }
        }
    } catch (const std::exception& e) {
        Trace(std::string("Error in CreateAndSaveAppProps :") + e.what());
    }
    return changed;
}
