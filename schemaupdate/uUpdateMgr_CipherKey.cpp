// The deployment's field cipher key: the check value of the program's key, recorded under the run's lock
// where the application properties hold none, and only once the enciphered values the schema already holds
// read with that key (a run without the deployment's key would otherwise bind the deployment to another).
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "data/drivers/DbDriver.h"
#include "data/drivers/DbPolicy.h"
#include "data/uConnect.h"
#include "data/uDBManager.h"
#include "foundation/FieldCipherKeyCheck.h"
#include "foundation/uAES.h"
#include "models/FormCodes.h"
#include "models/StructDefText.h"
#include "platform/Exception.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "platform/Xml.h"
#include "provider/uQoProvider.h"
#include "schemaupdate/uUpdateMgr.h"

using platform::TXMLDocument;
using platform::TXMLNode;

namespace {

// Of each place, this many values are read; of the places, this many.
constexpr std::size_t kValuesOfOnePlace = 4;
constexpr std::size_t kMostPlaces = 16;

// A column whose values are enciphered: a form table's column of an enciphered field, or the users'
// passwords (enciphered where they are longer than a digest).
struct TCipherColumn {
    std::string table, column;
    bool passwords = false;
};

// The statement that reads a few non-empty values of the column on a server of `kind`.
std::string FirstValuesStatement(const std::string& kind, const TCipherColumn& p) {
    const bool top = kind == "ms sql" || kind == "access";
    std::string where = p.column + " is not null";
    if (p.passwords)
        where += std::string(" and ") + (top ? "len(" : "length(") + p.column + ") > 32";
    else if (kind != "oracle")  // where an empty text is null already
        where += " and " + p.column + " <> ''";
    const std::string n = std::to_string(kValuesOfOnePlace);
    if (top) return "select top " + n + " " + p.column + " from " + p.table + " where " + where;
    if (kind == "oracle")
        return "select " + p.column + " from " + p.table + " where " + where + " and rownum <= " + n;
    return "select " + p.column + " from " + p.table + " where " + where + " limit " + n;
}

// The columns of the enciphered fields of one form definition: fields stored in their DC's table, of data
// type "c" or "t" (the types the cipher enciphers), marked encrypted="T"; names that are no identifiers are
// left out.
void AddEncipheredColumns(const TXMLDocument& doc, std::vector<TCipherColumn>& columns) {
    using structdeftext::IsTrue;
    using structdeftext::Txt;
    const TXMLNode root = doc.IsEmpty() ? TXMLNode() : doc.DocumentElement();
    if (!root) return;
    std::string table;  // of the DC the fields that follow it belong to
    for (const TXMLNode& child : root.ChildElements()) {
        const std::string cat = child.Attribute("cat");
        if (cat == "dc") table = Txt(child, formcode::kDcTableName);
        if (cat != "field" || child.Attribute("encrypted") != "T" ||
            !IsTrue(child, formcode::kFieldSaveValue))
            continue;
        const std::string type =
            platform::LowerCase(platform::LeftStr(Txt(child, formcode::kFieldDataType), 1));
        const std::string column = Txt(child, formcode::kFieldName);
        if ((type == "c" || type == "t") && qosql::IsIdentifier(table) && qosql::IsIdentifier(column))
            columns.push_back({table, column, false});
    }
}

// How many of the values that are cipher texts read under `key`, and how many do not.
struct TKeyReading {
    std::size_t read = 0, unread = 0;
};

TKeyReading ReadingOf(const std::vector<TupdateMgr::TCipherValue>& values, const std::string& key) {
    TKeyReading r;
    for (const TupdateMgr::TCipherValue& v : values) {
        const TFieldValueReading reading = ReadingUnderKey(v.value, key);
        if (reading == TFieldValueReading::Readable) ++r.read;
        if (reading == TFieldValueReading::Unreadable) ++r.unread;
    }
    return r;
}

// A key reads the values when more of them read under it than do not (a few saved under another key by a
// program the deployment did not refuse yet do not outvote the rest); with none, nothing tells.
bool Reads(const TKeyReading& r) {
    return r.read > r.unread || r.read + r.unread == 0;
}

}  // namespace

std::vector<TupdateMgr::TCipherValue> TupdateMgr::StoredCipherValues(const TXMLDocument& props) {
    std::vector<TCipherValue> values;
    // The mail password of the application properties.
    const TXMLNode root = props.IsEmpty() ? TXMLNode() : props.DocumentElement();
    if (const TXMLNode section = root ? structdeftext::FirstChildElement(root) : TXMLNode()) {
        const TXMLNode mail = section.FindNode("mail");
        const TXMLNode password = mail ? mail.FindNode("password") : TXMLNode();
        if (password && !password.InnerText().empty())
            values.push_back({"the mail password of the application properties", password.InnerText()});
    }
    db::IDbConnection& c = Conn();
    const std::string kind = StoredKindLower();
    std::vector<TCipherColumn> columns{{"qousers", "password", true}};
    try {
        auto forms = c.QueryDirect("select name from tstructs where blobno = 1");
        for (int64_t r = 0; r < forms->RowCount() && columns.size() < kMostPlaces; ++r) {
            try {
                AddEncipheredColumns(
                    qop->GetStructure("tstructs", platform::Trim(CellText(*forms, r, 0)), "", ""), columns);
            } catch (const db::DbError& e) {
                if (e.ConnectionLost()) throw;
            } catch (const std::exception&) {
                // a definition that does not read holds no field this could tell
            }
        }
    } catch (const db::DbError& e) {
        if (e.ConnectionLost()) throw;  // a schema without forms has no enciphered fields
    }
    std::set<std::string> seen;
    for (const TCipherColumn& p : columns) {
        const std::string where = p.table + "." + p.column;
        if (seen.size() == kMostPlaces || !seen.insert(platform::LowerCase(where)).second) continue;
        try {
            db::RunUnderPgSavepoint(c, [&] {
                auto rows = c.QueryDirect(FirstValuesStatement(kind, p));
                for (int64_t r = 0; r < rows->RowCount(); ++r)
                    values.push_back({where, CellText(*rows, r, 0)});
            });
        } catch (const db::DbError& e) {
            if (e.ConnectionLost()) throw;  // a table a definition names and the schema lacks holds nothing
        }
    }
    return values;
}

std::string TupdateMgr::StoredValuesKeyRefusal(const std::vector<TCipherValue>& values,
                                               const std::string& project) {
    std::string refusal = FieldCipherKeyRefusal(
        [&values](const std::string& key) { return Reads(ReadingOf(values, key)); }, project);
    if (refusal.empty()) return {};
    const TKeyReading r = ReadingOf(values, FieldCipherKey());
    std::vector<std::string> places;
    for (const TCipherValue& v : values)
        if (ReadingUnderKey(v.value, FieldCipherKey()) != TFieldValueReading::Plain &&
            std::find(places.begin(), places.end(), v.where) == places.end())
            places.push_back(v.where);
    std::string in;
    for (std::size_t i = 0; i < places.size(); ++i)
        in += (i == 0 ? "" : i + 1 == places.size() ? " and " : ", ") + places[i];
    refusal += " (no check value was recorded: " + std::to_string(r.unread) + " of the " +
               std::to_string(r.read + r.unread) + " enciphered values read, in " + in +
               ", do not read with this key)";
    return refusal;
}

TXMLDocument TupdateMgr::ReadAppPropsDocument() {
    db::IDbConnection& c = Conn();
    const std::string lower = qop->dbm->gf->SQLLower.empty() ? std::string("lower") : qop->dbm->gf->SQLLower;
    std::string text;
    try {
        db::RunUnderPgSavepoint(c, [&] {
            auto r =
                c.QueryDirect("select props from qoprops where " + lower + "(name) = 'app' order by blobno");
            for (int64_t i = 0; i < r->RowCount(); ++i) text += CellText(*r, i, 0);
        });
    } catch (const db::DbError& e) {
        if (e.ConnectionLost()) throw;  // a schema without the properties' table holds none
    }
    text = platform::Trim(text);
    return text.empty() ? TXMLDocument() : TXMLDocument::FromXML(text);
}

void TupdateMgr::RefuseKeyOfStoredValues() {
    const TXMLDocument props = ReadAppPropsDocument();
    // A recorded check value was compared as the session opened.
    if (!props.IsEmpty() && !props.DocumentElement().Attribute(kFieldCipherKeyCheckAttribute).empty()) return;
    if (const std::string refused =
            StoredValuesKeyRefusal(StoredCipherValues(props), qop->dbm->Connection->ConnectionName);
        !refused.empty())
        throw EFieldCipherKeyRefused(refused);
}

bool TupdateMgr::UpdateAndRecordFieldCipherKeyCheck() {
    TakeRunLock();
    const platform::ScopeExit release([this] { ReleaseRunLock(); });
    execUpdate();
    return RecordFieldCipherKeyCheck();
}

bool TupdateMgr::RecordFieldCipherKeyCheck() {
    const std::string project = qop->dbm->Connection->ConnectionName;
    // Under the run's lock: of two runs with different keys, the one that records second finds the first's
    // value and is refused, as any later program with its key.
    TakeRunLock();
    const platform::ScopeExit release([this] { ReleaseRunLock(); });
    db::IDbConnection& c = Conn();
    try {
        const TXMLDocument props = ReadAppPropsDocument();
        const std::string recorded = props.IsEmpty()
                                         ? std::string()
                                         : props.DocumentElement().Attribute(kFieldCipherKeyCheckAttribute);
        if (!recorded.empty()) {
            if (const std::string refused = FieldCipherKeyRefusal(recorded, project); !refused.empty())
                throw EFieldCipherKeyRefused(refused);
            return false;
        }
        if (const std::string refused = StoredValuesKeyRefusal(StoredCipherValues(props), project);
            !refused.empty())
            throw EFieldCipherKeyRefused(refused);
        // The properties' rows change together, or not at all.
        const bool own = !c.InTransaction();
        if (own) c.StartTransaction();
        platform::ScopeExit rollBack([&] {
            if (own && c.InTransaction()) c.Rollback();
        });
        const bool written = WriteAppProps([](TXMLNode root) {
            if (!root.Attribute(kFieldCipherKeyCheckAttribute).empty()) return false;
            root.SetAttribute(kFieldCipherKeyCheckAttribute, FieldCipherKeyCheck(FieldCipherKey()));
            return true;
        });
        if (own) c.Commit();
        rollBack.Release();
        return written;
    } catch (const EFieldCipherKeyRefused&) {
        throw;
    } catch (const std::exception& e) {
        const bool lost = db::IsConnectionLoss(e) || !c.Connected();
        throw platform::Exception(
            "The check value of the field cipher key of " + project + " could not be recorded: " +
            (lost ? "the connection to the server was lost (" + std::string(e.what()) + ")"
                  : std::string(e.what())));
    }
}
