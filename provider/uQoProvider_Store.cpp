// The provider's definition store (reads, lists, writes, deletes) and the menu documents of qopages.
#include "provider/uQoProvider.h"

#include <algorithm>
#include <set>
#include <vector>

#include "data/uConnect.h"
#include "data/uDBManager.h"
#include "foundation/uCompress.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "provider/uQoProvider_Internal.h"

using namespace platform;

namespace {

// A bare file name inside `folder`; a name that would leave the folder is refused.
std::string FileIn(const std::string& folder, const std::string& fileName) {
    if (fileName.empty() || fileName == "." || fileName == ".." || fileName.find('/') != std::string::npos ||
        fileName.find('\\') != std::string::npos || fileName.find(':') != std::string::npos)
        throw EInOutError("Invalid file name '" + fileName + "'");
    return IncludeTrailingPathDelimiter(folder) + fileName;
}

// The lower-cased column names of a table. A definition write stores only the columns its table has, so
// a schema of an earlier version (before its stamp, page-type or icon columns) still takes definitions.
struct TableColumns {
    TableColumns(TQoProvider& provider, const std::string& table)
        : names(provider.DefinitionTableColumns(table)) {}
    // True when the table has the column, or when its columns could not be learnt (all are written then).
    bool Has(const char* column) const { return names.empty() || names.count(column) > 0; }
    std::set<std::string> names;
};

std::string Join(const std::string& a, const std::string& b) {
    return IncludeTrailingPathDelimiter(a) + b;
}

const char* GroupOf(const std::string& type) {
    if (type == "h") return "true";
    if (type == "s") return "pop";
    if (type == "c") return "child";
    return "false";
}

std::string KindLetter(const std::string& sname) {
    if (sname == "tstructs") return "t";
    if (sname == "iviews") return "i";
    if (sname == "lviews") return "l";
    return "p";
}

}  // namespace

std::set<std::string> TQoProvider::DefinitionTableColumns(const std::string& table) {
    if (keepColumns_ > 0) {
        const auto kept = keptColumns_.find(table);
        if (kept != keptColumns_.end()) return kept->second;
    }
    // Read through an unbuffered dataset of its own.
    const std::unique_ptr<TXDS> d = NewXDS(false);
    d->close();
    SetStatement(*d, "select * from " + table + " where 1=2");
    d->open();
    std::set<std::string> names;
    for (const std::string& f : d->Fields()) names.insert(LowerCase(f));
    d->close();
    if (keepColumns_ > 0 && !names.empty()) keptColumns_[table] = names;
    return names;
}

// ---------------------------------------------------------------------------------------------------
// Reading

std::string TQoProvider::ReadProps(const std::string& sname, const std::string& clause,
                                   const std::vector<std::pair<std::string, std::string>>& values) {
    return PropsOf(*PropsRead(sname, clause, values));
}

std::unique_ptr<TXDS> TQoProvider::PropsRead(const std::string& sname, const std::string& clause,
                                             const std::vector<std::pair<std::string, std::string>>& values) {
    qosql::CheckIdentifier(sname);
    auto d = NewXDS(false);
    // A stored definition or access document changes only through its writers, which move the
    // definition stamp.
    d->setdefinitionread(true);
    SetStatement(*d, "select props from " + sname + " where " + clause + " order by blobno");
    for (const auto& [n, v] : values) d->parambyname(n).SetAsString(v);
    return d;
}

std::string TQoProvider::PropsOf(TXDS& read) {
    read.open();
    std::string bytes;
    TXQuery* dq = read.Query();
    const int idx = dq ? dq->FieldIndex("props") : -1;
    for (read.first(); !read.eof(); read.next())
        bytes += idx >= 0 ? dq->FieldRaw(idx) : read.fieldbyname("props").AsString();
    read.close();
    return bytes;
}

TQoProvider::TStructureRead TQoProvider::StructureRead(const std::string& sname, const std::string& name,
                                                       const std::string& caption) const {
    TStructureRead r;
    r.clause = !name.empty() ? Lower() + "(name)= :name " : "caption= :name ";
    r.key = !name.empty() ? LowerCase(name) : caption;
    r.kept = sname + '\n' + r.clause + '\n' + r.key;
    r.quoted = (!name.empty() ? Lower() + "(name)= " : std::string("caption= ")) + QuotedStr(r.key) + " ";
    return r;
}

std::string TQoProvider::StructureText(const std::string& sname, const std::string& bytes) {
    if (bytes.empty()) return "<root/>";
    if (sname != "tstructs") return Trim(bytes);
    // A form's calls read the same stored bytes call after call, and the same bytes always inflate to the
    // same text: the text this thread made last is taken again while the bytes are the same. Per thread
    // and keyed by the bytes themselves, it is shared by no two calls at once and never out of date.
    constexpr size_t kMostKept = 1 << 20;  // stored bytes above this are inflated every time
    thread_local std::string lastBytes, lastText;
    if (bytes.size() > kMostKept) return Trim(TCompress::DecompressText(bytes, true));
    if (bytes != lastBytes) {
        std::string text = Trim(TCompress::DecompressText(bytes, true));
        lastBytes = bytes;
        lastText = std::move(text);
    }
    return lastText;
}

const std::string& TQoProvider::StructureTextOf(const std::string& sname, const std::string& name,
                                                const std::string& caption, std::string& read) {
    const TStructureRead r = StructureRead(sname, name, caption);
    if (const auto it = keptStructures_.find(r.kept); keepStructures_ > 0 && it != keptStructures_.end())
        return it->second;
    read = StructureText(sname, ReadProps(sname, r.clause, {{"name", r.key}}));
    if (keepStructures_ > 0) keptStructures_[r.kept] = read;
    return read;
}

std::string TQoProvider::GetStructureText(const std::string& sname, const std::string& name,
                                          const std::string& caption) {
    std::string read;
    return StructureTextOf(sname, name, caption, read);
}

platform::TXMLDocument TQoProvider::GetStructure(const std::string& sname, const std::string& name,
                                                 const std::string& caption, const std::string&) {
    std::string read;
    TXMLDocument doc = TXMLDocument::FromXML(StructureTextOf(sname, name, caption, read));
    Trace("Step5");
    if (sname == "printprops") {
        const std::string file = ExtractFileName(NativePath(doc.DocumentElement().Attribute("filename")));
        if (!file.empty()) EnsurePrintTemplate(sname, name, file);
    }
    return doc;
}

platform::TXMLDocument TQoProvider::GetStructureForScript(const std::string& sname, const std::string& name,
                                                          const std::string& caption,
                                                          const std::string& purpose) {
    return GetStructure(sname, name, caption, purpose);
}

platform::TXMLDocument TQoProvider::GetStructure(const std::string& sname, const std::string& name,
                                                 const std::string& caption, const std::string& purpose,
                                                 const std::string& uname) {
    (void)purpose;
    // The per-form read with an empty transid would differ in its clause; this form has none.
    qosql::CheckIdentifier(sname);
    const std::string clause = !name.empty() ? Lower() + "(name)= :name and username= :uname"
                                             : "caption= :name and username= :uname";
    const std::string key = !name.empty() ? LowerCase(name) : caption;
    std::vector<std::pair<std::string, std::string>> values{{"name", key}, {"uname", uname}};
    return ReadUserStructure(sname, clause, values);
}

platform::TXMLDocument TQoProvider::GetStructure(const std::string& sname, const std::string& name,
                                                 const std::string& caption, const std::string&,
                                                 const std::string& uname, const std::string& transid) {
    qosql::CheckIdentifier(sname);
    const std::string clause = !name.empty()
                                   ? Lower() + "(name)= :name and username= :uname and transid = :transid"
                                   : "caption= :name and username= :uname and transid = :transid";
    const std::string key = !name.empty() ? LowerCase(name) : caption;
    std::vector<std::pair<std::string, std::string>> values{
        {"name", key}, {"uname", uname}, {"transid", transid}};
    return ReadUserStructure(sname, clause, values);
}

void TQoProvider::EnsurePrintTemplate(const std::string&, const std::string& name,
                                      const std::string& filename) {
    const std::string docs = Join(G().StartPath, "Docs");
    if (!DirectoryExists(docs) && !CreateDir(docs)) throw EInOutError("Unable to create directory " + docs);
    const std::string target = FileIn(docs, filename);
    if (FileExists(target)) return;
    dbm->ReadBlob("template", "prints", Lower() + "(name)=" + LowerCase(QuotedStr(name)), target);
}

platform::TXMLDocument TQoProvider::GetAllStructures(const std::string& sname) {
    if (sname == "qopages") return GetPageOrderXML();
    qosql::CheckIdentifier(sname);
    const std::string letter = KindLetter(sname);
    TXMLDocument doc = TXMLDocument::FromXML("<root></root>");
    std::string sql;
    if (HasDefaultRole(G().userroles)) {
        sql = "select name,caption from " + sname + " where blobno=1 order by " + Lower() + "(caption)";
    } else {
        // A session without roles is granted nothing.
        if (Trim(G().inuserroles).empty()) return doc;
        const std::string grants = "(SELECT SNAME FROM QOUSERACCESS WHERE STYPE = " + QuotedStr(letter) +
                                   " AND RNAME IN (" + G().inuserroles + ")) order by " + Lower() +
                                   "(caption)";
        if (LowerCase(sname) != "prints")
            sql = "select name,caption from " + sname + " where blobno=1 and name in " + grants;
        else if (LowerCase(Kind()) == "ms sql")
            sql =
                "select name,caption from " + sname + " where blobno=1 and substring(sname,2,6) in " + grants;
        else
            sql = "select name,caption from " + sname + " where blobno=1 and substr(sname,2,6) in " + grants;
    }
    x->close();
    SetStatement(*x, sql);
    x->open();
    TXMLNode root = doc.DocumentElement();
    for (x->first(); !x->eof(); x->next())
        root.AddChild(x->fieldbyname("name").AsString()).SetText(x->fieldbyname("caption").AsString());
    x->close();
    return doc;
}

// ---------------------------------------------------------------------------------------------------
// Writing and deleting

bool TQoProvider::ReadStoredStamps(const std::string& table, const std::string& where) {
    CreatedOn.clear();
    CreatedBy.clear();
    ImportedOn.clear();
    ImportedBy.clear();
    qosql::CheckIdentifier(table);
    const TableColumns have(*this, table);
    auto d = NewXDS(true);
    // Only the stamps the table has; a table without any still tells whether a row is stored.
    std::string list;
    for (const char* c : {"createdon", "createdby", "importedon", "importedby"})
        if (have.Has(c)) list += std::string(list.empty() ? "" : ", ") + c;
    if (list.empty()) list = "name";
    SetStatement(*d, "select " + list + " from " + table + " where " + where);
    d->open();
    bool found = false;
    if (!d->isempty()) {
        d->first();
        const auto read = [&](const char* column) {
            return have.Has(column) ? d->fieldbyname(column).AsString() : std::string();
        };
        CreatedOn = read("createdon");
        CreatedBy = read("createdby");
        ImportedOn = read("importedon");
        ImportedBy = read("importedby");
        found = true;
    }
    d->close();
    return found;
}

void TQoProvider::SetStructure(const std::string& sname, const std::string& name, const std::string& caption,
                               platform::TXMLDocument& xml, bool UpdSrcDate) {
    WriteStructure(0, sname, name, caption, {}, {}, xml, UpdSrcDate);
}

void TQoProvider::SetStructure(const std::string& sname, const std::string& name, const std::string& caption,
                               const std::string& uname, platform::TXMLDocument& xml, bool UpdSrcDate) {
    WriteStructure(1, sname, name, caption, uname, {}, xml, UpdSrcDate);
}

void TQoProvider::SetStructure(const std::string& sname, const std::string& name, const std::string& caption,
                               const std::string& uname, const std::string& transid,
                               platform::TXMLDocument& xml, bool UpdSrcDate) {
    WriteStructure(2, sname, name, caption, uname, transid, xml, UpdSrcDate);
}

void TQoProvider::SetStructure(const std::string& sname, const std::string& name, const std::string& caption,
                               const std::string& uname, const std::string& transid, const std::string&,
                               platform::TXMLDocument& xml, bool UpdSrcDate) {
    WriteStructure(3, sname, name, caption, uname, transid, xml, UpdSrcDate);
}

const TQoProvider::TProbedColumns* TQoProvider::KeptProbe(const std::string& table) const {
    const auto it = keptProbes_.find(LowerCase(table));
    return keepStructures_ > 0 && it != keptProbes_.end() ? &it->second : nullptr;
}

void TQoProvider::KeepProbe(const std::string& table, const TProbedColumns& columns) {
    if (keepStructures_ > 0) keptProbes_[LowerCase(table)] = columns;
}

void TQoProvider::WriteStructure(int variant, const std::string& sname, const std::string& nameIn,
                                 const std::string& captionIn, const std::string& uname,
                                 const std::string& transid, platform::TXMLDocument& xml, bool UpdSrcDate) {
    const TDefinitionWrite definitionWrite(dbm);
    keptStructures_.clear();
    TGeneralFunctions& g = G();
    if (variant == 0 && sname == "qopages" && nameIn == "pageorder") return;
    if (LowerCase(nameIn) == "resource") {
        const std::string msg = "Resource is an reserved word..Use another name to save the structure..";
        Trace(msg);
        LogPlain(msg);
        return;
    }
    qosql::CheckIdentifier(sname);
    const std::string structures = Join(g.StartPath, "Structures");
    const std::string folder = Join(structures, g.AppName);
    auto makeFolders = [&] {
        for (const std::string& f : {g.StartPath, structures, folder})
            if (!DirectoryExists(f) && !CreateDir(f)) throw EInOutError("Unable to create directory " + f);
    };
    if (variant <= 1) makeFolders();
    TXMLNode root = xml.DocumentElement();
    if (!root) throw EXMLDocError("No document element");
    if (variant == 0 && sname == "tstructs") {
        for (const char* ext : {".res", ".cls", ".pfx", ".agf"}) {
            const std::string f = FileIn(folder, nameIn + ext);
            if (FileExists(f)) DeleteFile(f);
        }
        if (DirectoryExists(folder))
            for (const std::string& f : ListFiles(folder, nameIn + "_*.cds")) DeleteFile(FileIn(folder, f));
    }
    if (root.HasAttribute("readonly")) root.SetAttribute("readonly", "");
    if (g.RemoteLogin) {
        RemoteSetStructure(sname, nameIn, captionIn, uname, xml);
        return;
    }
    std::string name = nameIn, caption = captionIn;
    if (name.empty())
        name = Utf8Copy(caption, 1, 15);
    else if (caption.empty())
        caption = name;

    const std::string keyPart = !name.empty() ? "name=" + QuotedStr(name) : "caption=" + QuotedStr(caption);
    std::string clause = keyPart;
    if (variant == 1 || variant == 2) clause += "and username=" + QuotedStr(uname);
    if (variant == 3) clause += " and username=" + QuotedStr(uname) + " and transid =" + QuotedStr(transid);

    const bool found = ReadStoredStamps(sname, clause);
    const TableColumns columns(*this, sname);
    const std::string now = g.ConvertToDBDateTime(Kind(), dbm->GetServerDateTime());
    const std::string user = g.username;
    root.SetAttribute("name", name);
    root.SetAttribute("caption", caption);
    if (variant > 0) root.SetAttribute("type", "lview");
    if (UpdSrcDate) {
        root.SetAttribute("importedon", now);
        root.SetAttribute("importedby", user);
        if (found) {
            root.SetAttribute("createdon", CreatedOn);
            root.SetAttribute("createdby", CreatedBy);
        }
    } else {
        if (!found) {
            root.SetAttribute("createdon", now);
            root.SetAttribute("createdby", user);
            root.SetAttribute("importedon", "");
            root.SetAttribute("importedby", "");
        } else if (!root.HasAttribute("createdon") && !CreatedOn.empty()) {
            // A document that never carried the stamps (a release's file, a form built again) replaces the
            // stored row: it keeps the row's creation and import stamps instead of clearing them.
            root.SetAttribute("createdon", CreatedOn);
            root.SetAttribute("createdby", CreatedBy);
            root.SetAttribute("importedon", ImportedOn);
            root.SetAttribute("importedby", ImportedBy);
        }
        root.SetAttribute("updatedon", now);
        root.SetAttribute("updatedby", user);
    }

    bool pageExisted = false;
    if (variant == 0 && sname == "qopages") {
        q->close();
        std::string list;
        for (const char* c : {"type", "parent", "ordno", "levelno", "img", "visible", "pagetype", "icon"})
            if (columns.Has(c)) list += std::string(list.empty() ? "" : ",") + c;
        SetStatement(*q, "select " + (list.empty() ? std::string("name") : list) + " from " + sname +
                             " where " + clause);
        q->open();
        if (!q->isempty()) {
            q->first();
            for (const char* a : {"img", "visible", "type", "ordno", "levelno", "parent", "pagetype", "icon"})
                if (columns.Has(a)) root.SetAttribute(a, q->fieldbyname(a).AsString());
            pageExisted = true;
        }
        q->close();
    }

    auto saveCompressed = [&](const std::string& copyName) {
        const std::string xmlFile = FileIn(folder, name + ".xml");
        const std::string packed = FileIn(folder, copyName);
        WriteFileBytes(xmlFile, xml.Xml());
        TCompress().CompressFile(xmlFile, packed);
        if (FileExists(xmlFile) && FileExists(packed)) DeleteFile(xmlFile);
        return packed;
    };

    if (g.structSetTo != "folder") {
        bool own = false;
        try {
            if (!dbm->InTransaction()) {
                dbm->StartTransaction(g.connectionname);
                own = true;
            }
            // On PostgreSQL the old rows' delete and the new row go to the server with the value's write,
            // each under its guard, in one round trip.
            db::IDbConnection* driver = dbm->Connection ? dbm->Connection->DriverConnection() : nullptr;
            const bool together = driver && driver->Kind() == "postgre" && driver->InTransaction();
            std::vector<db::IDbConnection::AheadStatement> before;
            if (together) {
                before.push_back({"delete from " + sname + " where " + clause, {}});
            } else {
                q->close();
                SetStatement(*q, "delete from " + sname + " where " + clause);
                q->execsql();
            }
            x->close();
            x->ClearEdit();
            // The stamp, form and page columns go in where the table has them.
            const auto submit = [&](const char* column, const std::string& value, const char* type) {
                if (columns.Has(column)) x->Submit(column, value, type);
            };
            x->Submit("caption", caption, "c");
            x->Submit("name", name, "c");
            if (variant == 1) x->Submit("username", uname, "c");
            if (variant >= 2) {
                x->Submit("transid", transid, "c");
                x->Submit("username", uname, "c");
            }
            x->Submit("blobno", "1", "n");
            if (UpdSrcDate) {
                submit("createdon", found ? CreatedOn : root.Attribute("createdon"), "c");
                submit("createdby", found ? CreatedBy : root.Attribute("createdby"), "c");
                submit("updatedon", root.Attribute("updatedon"), "c");
                submit("updatedby", root.Attribute("updatedby"), "c");
                submit("importedon", now, "c");
                submit("importedby", user, "c");
            } else {
                if (found) {
                    submit("createdon", root.Attribute("createdon"), "c");
                    submit("createdby", root.Attribute("createdby"), "c");
                    submit("importedon", ImportedOn, "c");
                    submit("importedby", ImportedBy, "c");
                } else {
                    submit("createdon", now, "c");
                    submit("createdby", user, "c");
                }
                submit("updatedon", now, "c");
                submit("updatedby", user, "c");
            }
            if (variant == 0 && sname == "tstructs") {
                if (root.HasAttribute("wflow")) submit("workflow", root.Attribute("wflow"), "c");
                if (root.HasAttribute("runtimemod")) submit("runtimemod", root.Attribute("runtimemod"), "c");
                if (root.HasAttribute("runtimetstruct"))
                    submit("runtimetstruct", root.Attribute("runtimetstruct"), "c");
            }
            if (pageExisted) {
                for (const char* a : {"img", "visible", "type", "parent"}) submit(a, root.Attribute(a), "c");
                for (const char* a : {"ordno", "levelno"}) {
                    const std::string v = root.Attribute(a);
                    if (!v.empty()) {
                        StrToFloat(v);  // a number, or the conversion error
                        submit(a, v, "n");
                    }
                }
                for (const char* a : {"pagetype", "icon"}) {
                    const std::string v = root.Attribute(a);
                    if (!v.empty()) submit(a, v, "c");
                }
            }
            // The delete above left no row of the clause in this transaction: the row goes in.
            {
                const platform::Restore<bool> hold(x->DeferInserts, together);
                x->insert(sname);
                x->Post();
                for (db::IDbConnection::AheadStatement& held : x->TakeDeferred())
                    before.push_back(std::move(held));
            }
            x->close();
            if (variant == 0 && sname == "tstructs") {
                const std::string packed = saveCompressed(name + ".tstructs");
                if (!FileExists(packed)) throw EInOutError("Cannot compress the definition " + name);
                dbm->WritePieces("props", sname, clause, ReadFileBytes(packed), true, false, before);
            } else {
                const std::string temp = Join(g.StartPath, "temp");
                if (!DirectoryExists(g.StartPath)) CreateDir(g.StartPath);
                if (!DirectoryExists(temp) && !CreateDir(temp))
                    throw EInOutError("Unable to create directory " + temp);
                // The text goes as it is; the session's serial moves as it did when the text went through a
                // temporary file named by it.
                (void)g.GetNumber();
                dbm->WritePieces("props", sname, clause, xml.Xml(), false, false, before);
            }
            if (own) dbm->Commit(g.connectionname);
        } catch (const std::exception& e) {
            if (variant >= 2 && dbm->gf && dbm->gf->DoDebug)
                LogPlain(g.Qop_logstr + "\\uQoprovider\\SetStructure(Overload with 7 params) - " + e.what());
            if (!own) throw;
            try {
                dbm->RollBack(g.connectionname);
            } catch (const std::exception&) {
            }
            // A write that did not reach the database is a failure for the caller, not a success.
            if (variant < 2) Log("SetStructure", e.what());
            throw;
        }
    }

    if (variant == 3) makeFolders();
    if (variant == 0) {
        if (name == "pageorder" || sname == "tstructs" || (sname == "qopages" && !pageExisted)) return;
        saveCompressed(name + "." + sname);
    } else {
        if (name == "pageorder") return;
        if (variant == 2 && !DirectoryExists(folder)) return;
        saveCompressed(name + "." + sname + "." + uname);
    }
}

void TQoProvider::DeleteStructure(const std::string& tName, const std::string& cvName) {
    const TDefinitionWrite definitionWrite(dbm);
    keptStructures_.clear();
    qosql::CheckIdentifier(tName);
    x->DeleteRecord(tName, "name=" + QuotedStr(cvName));
    const std::string folder = Join(Join(G().StartPath, "Structures"), G().AppName);
    const std::string f = FileIn(folder, cvName + ".xml");
    if (FileExists(f)) DeleteFile(f);
}

void TQoProvider::DeleteStructure(const std::string& tName, const std::string& cvName,
                                  const std::string& transid) {
    const TDefinitionWrite definitionWrite(dbm);
    keptStructures_.clear();
    qosql::CheckIdentifier(tName);
    x->DeleteRecord(tName, "name=" + QuotedStr(cvName) + " and " + " transid=" + QuotedStr(transid));
    const std::string folder = Join(Join(G().StartPath, "Structures"), G().AppName);
    const std::string f = FileIn(folder, cvName + ".xml");
    if (FileExists(f)) DeleteFile(f);
    const std::string f2 = FileIn(folder, cvName + "." + transid + "." + G().username);
    if (FileExists(f2)) DeleteFile(f2);
}

void TQoProvider::DeleteStructure(const std::string& sname, const std::string& name, const std::string&,
                                  const std::string& transid) {
    const TDefinitionWrite definitionWrite(dbm);
    keptStructures_.clear();
    qosql::CheckIdentifier(sname);
    const std::string user = G().username;
    x->DeleteRecord(sname, "name=" + QuotedStr(name) + " and transid =" + QuotedStr(transid) +
                               "and username = " + QuotedStr(user));
    const std::string folder = Join(Join(G().StartPath, "Structures"), G().AppName);
    const std::string f = FileIn(folder, name + "." + sname);
    if (FileExists(f)) {
        DeleteFile(f);
        return;
    }
    const std::string f2 = FileIn(folder, name + "." + sname + "." + user);
    if (FileExists(f2)) DeleteFile(f2);
}

// ---------------------------------------------------------------------------------------------------
// Menu and page documents

std::string TQoProvider::RoleFilterList(const std::string& accessSql, const std::string& head) {
    x->close();
    SetStatement(*x, accessSql);
    x->open();
    if (x->isempty()) {
        x->close();
        throw Exception("User Roles not defined for this user");
    }
    std::string list;
    std::set<std::string> seen;
    auto add = [&](const std::string& name, bool checked) {
        const std::string item = QuotedStr(name) + ",";
        if (checked && seen.count(item)) return;
        seen.insert(item);
        list += item;
    };
    for (x->first(); !x->eof(); x->next()) {
        const std::string n = x->fieldbyname("name").AsString();
        const std::string p = x->fieldbyname("parent").AsString();
        if (!head.empty() && p == head) {
            add(n, false);
            continue;
        }
        add(n, true);
        add(p, true);
    }
    x->close();
    if (!list.empty()) list.pop_back();
    if (list.empty()) throw Exception("User Roles not defined for this user");
    return list;
}

platform::TXMLDocument TQoProvider::GetPageOrderXML() {
    TXMLDocument doc = TXMLDocument::FromXML("<root></root>");
    const std::string head = "select name,caption,type,visible,img,parent from qopages where blobno=1 ";
    const std::string order = "order by levelno , ordno";
    std::string sql;
    if (HasDefaultRole(G().userroles)) {
        sql = head + order;
    } else {
        const std::string access = head + "and name in (SELECT SNAME FROM QOUSERACCESS WHERE RNAME IN (" +
                                   G().inuserroles + ") and stype = " + QuotedStr("p") + " ) " + order;
        sql = head + "and name in ( " + RoleFilterList(access, {}) + " ) " + order;
    }
    x->close();
    SetStatement(*x, sql);
    x->open();
    TXMLNode root = doc.DocumentElement();
    for (x->first(); !x->eof(); x->next()) {
        TXMLNode e = root.AddChild(x->fieldbyname("name").AsString());
        e.SetAttribute("group", GroupOf(x->fieldbyname("type").AsString()));
        e.SetAttribute("img", x->fieldbyname("img").AsString());
        e.SetAttribute("visible", x->fieldbyname("visible").AsString());
        e.SetAttribute("parent", x->fieldbyname("parent").AsString());
        e.SetText(x->fieldbyname("caption").AsString());
    }
    x->close();
    return doc;
}

namespace {
struct PageRow {
    std::string name, caption, type, visible, img, parent, levelno, category, pagetype;
};
}  // namespace

platform::TXMLDocument TQoProvider::MenuHeadInfo(const std::string& appname, const std::string& mname,
                                                 const std::string& level) {
    TXMLDocument doc = TXMLDocument::FromXML("<root></root>");
    const std::string head = "select name,caption,type,visible,img,parent from qopages where blobno=1 ";
    const std::string order = "order by levelno , ordno";
    std::string sql;
    if (HasDefaultRole(G().userroles)) {
        sql = head + order;
    } else {
        const std::string access = head + "and name in (SELECT SNAME FROM QOUSERACCESS WHERE RNAME IN (" +
                                   G().inuserroles + ") and stype = " + QuotedStr("p") + " ) " + order;
        sql = head + "and name in ( " + RoleFilterList(access, {}) + " ) " + order;
    }
    std::vector<PageRow> rows;
    x->close();
    SetStatement(*x, sql);
    x->open();
    for (x->first(); !x->eof(); x->next()) {
        PageRow r;
        r.name = x->fieldbyname("name").AsString();
        r.caption = x->fieldbyname("caption").AsString();
        r.type = x->fieldbyname("type").AsString();
        r.visible = x->fieldbyname("visible").AsString();
        r.img = x->fieldbyname("img").AsString();
        r.parent = x->fieldbyname("parent").AsString();
        rows.push_back(std::move(r));
    }
    x->close();

    std::string wname;
    const bool bareApp = !appname.empty() && appname != "." && appname != ".." &&
                         appname.find('/') == std::string::npos && appname.find('\\') == std::string::npos;
    // The application's home page lies in the program's folder (never looked for in the current folder).
    if (bareApp && FileExists(Join(Join(Join(G().exepath, "Zantro"), appname), "home.html")))
        wname = "home.html";
    TXMLNode root = doc.DocumentElement();
    auto element = [&](TXMLNode parent, const PageRow& row) {
        TXMLNode e = parent.AddChild(row.name);
        e.SetAttribute("group", GroupOf(row.type));
        e.SetAttribute("img", row.img);
        e.SetAttribute("visible", row.visible);
        e.SetAttribute("parent", row.parent);
        return e;
    };
    std::vector<TXMLNode> tops;
    for (const PageRow& r : rows) {
        if (!r.parent.empty() || (r.type != "h" && r.type != "p")) continue;
        TXMLNode e = element(root, r);
        e.SetAttribute("call", "1");
        e.SetAttribute("wname", wname);
        e.SetText(r.caption);
        tops.push_back(e);
    }
    for (TXMLNode& e : tops) {
        bool pop = false;
        for (const PageRow& r : rows)
            if (r.parent == e.NodeName() && r.type == "s") pop = true;
        e.SetAttribute("call", pop ? "2" : "3");
    }
    if (mname.empty()) return doc;
    if (level == "2") {
        TXMLNode block = root.AddChild("slevel");
        std::set<std::string> names;
        for (const PageRow& r : rows) {
            if (r.caption != mname && !names.count(r.parent)) continue;
            names.insert(r.name);
            TXMLNode e = element(block, r);
            e.SetAttribute("wname", wname);
            e.SetText(r.caption);
        }
    } else if (level == "3") {
        TXMLNode block = root.AddChild("tlevel");
        Trace("Level " + level);
        std::set<std::string> names;
        for (const PageRow& r : rows) {
            if (r.caption == mname) names.insert(r.name);
            if (!names.count(r.parent)) continue;
            TXMLNode e = element(block, r);
            e.SetAttribute("call", "");
            e.SetAttribute("wname", "");
            e.SetText(r.caption);
        }
    }
    return doc;
}

platform::TXMLDocument TQoProvider::GetMultiLevelMenuInfo(const std::string& head, const std::string& level) {
    TXMLDocument doc = TXMLDocument::FromXML("<root></root>");
    const std::string pageaccess = G().pageaccess;
    std::vector<std::string> categories;
    if (!pageaccess.empty())
        for (const std::string& c : SplitString(pageaccess, ",")) categories.push_back(LowerCase(c));
    Trace("Page Access Category : " + pageaccess);
    int lev = 0;
    if (!head.empty()) lev = StrToInt(level);

    const std::string cols =
        "select name,caption,type,visible,img,parent,levelno,category,pagetype from qopages where ";
    const std::string order = "order by ordno ,levelno ";
    const std::string grants = "(SELECT SNAME FROM QOUSERACCESS WHERE RNAME IN (" + G().inuserroles +
                               ") and stype = " + QuotedStr("p") + " ) ";
    const bool all = HasDefaultRole(G().userroles);
    std::string sql;
    double headOrd = 0;
    if (head.empty()) {
        const std::string base = cols + "levelno = 0 and type = 'h' and blobno=1 ";
        sql = all ? base + order
                  : cols + "blobno=1 and name in ( " +
                        RoleFilterList(base + "and name in " + grants + order, {}) + " ) " + order;
    } else {
        const std::string after =
            "ordno > (select ordno from qopages where name = " + QuotedStr(head) + ") and blobno=1 ";
        if (all) {
            sql = cols + after + order;
        } else {
            const std::string list = RoleFilterList(cols + after + "and name in " + grants + order, head);
            x->close();
            SetStatement(*x, "select ordno from qopages where name = " + QuotedStr(head) + " and blobno=1");
            x->open();
            headOrd = x->isempty() ? 0 : StrToFloatDef(x->fieldbyname("ordno").AsString(), 0);
            x->close();
            // Only the rows after the head are walked.
            sql = cols + "blobno=1 and ordno > " + FloatToStr(headOrd) + " and name in ( " + list + " ) " +
                  order;
        }
    }
    x->close();
    SetStatement(*x, sql);
    x->open();
    TXMLNode root = doc.DocumentElement();
    int maxDepth = 0;
    TXMLNode container, last;
    int prevDepth = -1;
    for (x->first(); !x->eof(); x->next()) {
        PageRow r;
        r.name = x->fieldbyname("name").AsString();
        r.caption = x->fieldbyname("caption").AsString();
        r.type = x->fieldbyname("type").AsString();
        r.visible = x->fieldbyname("visible").AsString();
        r.img = x->fieldbyname("img").AsString();
        r.parent = x->fieldbyname("parent").AsString();
        r.category = x->fieldbyname("category").AsString();
        r.pagetype = x->fieldbyname("pagetype").AsString();
        const int depth = StrToIntDef(x->fieldbyname("levelno").AsString(), 0);
        if (!head.empty() && depth <= lev) break;
        const std::string cat = LowerCase(r.category);
        if (!cat.empty() && !pageaccess.empty() &&
            std::find(categories.begin(), categories.end(), cat) == categories.end())
            continue;
        if (r.visible == "F" || r.name == "inbox") continue;
        if (depth > maxDepth) maxDepth = depth;
        if (head.empty()) {
            TXMLNode e = root.AddChild("parent");
            e.SetAttribute("target", r.name);
            e.SetAttribute("name", r.caption);
            e.SetAttribute("img", r.img);
            continue;
        }
        TXMLNode e;
        if (r.parent == head) {
            e = root.AddChild("parent");
            container = e;
        } else if (depth > lev + 1) {
            if (depth < prevDepth && last) {
                TXMLNode p = last.ParentNode();
                container = p ? p.ParentNode() : TXMLNode();
            }
            if (!container) continue;
            if (r.type == "h") {
                e = container.AddChild("parent");
                container = e;
            } else {
                e = container.AddChild("child");
            }
        } else {
            continue;
        }
        e.SetAttribute("target", qoprov::MenuTarget(r.pagetype, {}, true));
        e.SetAttribute("name", r.caption);
        e.SetAttribute("img", r.img);
        last = e;
        prevDepth = depth;
    }
    x->close();
    root.SetAttribute("max", IntToStr(maxDepth));
    return doc;
}

// Reads the user's own row of a per-user definition, else the row of "all" (with an empty transid where the
// clause has one), and returns its document with the row's name and caption set on the root.
platform::TXMLDocument TQoProvider::ReadUserStructure(
    const std::string& sname, const std::string& clause,
    std::vector<std::pair<std::string, std::string>> values) {
    TXMLDocument doc;
    x->close();
    SetStatement(*x, "select * from " + sname + " where " + clause);
    for (const auto& [n, v] : values) x->parambyname(n).SetAsString(v);
    x->open();
    // The shared row is asked for when the user's is not there; for the shared row itself that is the
    // question just answered.
    const bool askedShared = values[1].second == "all" && (values.size() <= 2 || values[2].second.empty());
    if (x->isempty() && !askedShared) {
        x->close();
        values[1].second = "all";
        if (values.size() > 2) values[2].second.clear();
        for (const auto& [n, v] : values) x->parambyname(n).SetAsString(v);
        x->open();
    }
    if (x->isempty()) {
        x->close();
        return TXMLDocument::FromXML("<root/>");
    }
    const std::string rowName = x->fieldbyname("name").AsString();
    TXField* cap = x->findfield("caption");
    const std::string rowCaption = cap ? cap->AsString() : std::string();
    x->close();
    const std::string bytes = ReadProps(sname, clause, values);
    doc = TXMLDocument::FromXML(bytes.empty() ? std::string("<root/>") : Trim(bytes));
    TXMLNode root = doc.DocumentElement();
    if (sname != "qopages") {
        GetStructName = rowName;
        GetStructCaption = rowCaption;
        root.SetAttribute("name", GetStructName);
        root.SetAttribute("caption", GetStructCaption);
    } else {
        GetPageName = rowName;
        GetPageCaption = rowCaption;
        GetPageImg.clear();
        GetPageVisible.clear();
        GetPageOrdNo = 0;
        root.SetAttribute("name", GetPageName);
        root.SetAttribute("caption", GetPageCaption);
        root.SetAttribute("orderno", IntToStr(GetPageOrdNo));
    }
    return doc;
}
