// The definition checker: names, test values, the wrapped statement run alone and rolled back, the
// select-mode column checks, expressions and the fill-grid checks.
#include "transactions/uExecuteSQL.h"

#include <cctype>

#include "data/uDBManager.h"
#include "foundation/uDoDebug.h"
#include "foundation/uGeneralFunctions.h"
#include "models/FormCodes.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "transactions/uValidate_Internal.h"

using namespace platform;

namespace {

constexpr const char* kCheckSavepoint = "qo_definition_check";

// A transaction or savepoint around one check, always rolled back.
class RolledBack {
public:
    explicit RolledBack(db::IDbConnection* c) : c_(c) {
        if (!c_) return;
        nested_ = c_->InTransaction();
        if (nested_)
            c_->Savepoint(kCheckSavepoint);
        else
            c_->StartTransaction();
    }
    ~RolledBack() {
        if (!c_) return;
        try {
            if (nested_) {
                c_->RollbackToSavepoint(kCheckSavepoint);
                c_->ReleaseSavepoint(kCheckSavepoint);
            } else if (c_->InTransaction()) {
                c_->Rollback();
            }
        } catch (const std::exception&) {
            // the check's own failure is the one reported
        }
    }
    RolledBack(const RolledBack&) = delete;
    RolledBack& operator=(const RolledBack&) = delete;

private:
    db::IDbConnection* c_;
    bool nested_ = false;
};

std::string TestValue(char letter, bool forFillGrid) {
    switch (letter) {
        case 'C':
            return forFillGrid ? "1" : "'1'";
        case 'N':
            return "197509";
        case 'D':
            return "01/01/2002";
        case 'T':
            return "1";
        default:
            return {};
    }
}

}  // namespace

TKMVExecSQL::TKMVExecSQL(TQoProvider* QoP) : QoPro(QoP) {
    ExpParser = std::make_unique<TSorvoEVAL>(QoP);
    InitDataset();
}

TKMVExecSQL::~TKMVExecSQL() {
    try {
        FgMapFlds.Clear();
        Trace("TKMVExecSQL Destroying map field over");
        if (MXDS) {
            MXDS->close();
            Trace("TKMVExecSQL cds closing over");
            MXDS.reset();
            Trace("TKMVExecSQL xds destroying over");
        }
        ExpParser.reset();
    } catch (const std::exception& e) {
        Trace(std::string("Error in TKMVExecSQL Destroy : ") + e.what());
    }
}

TGeneralFunctions& TKMVExecSQL::G() const {
    return *QoPro->dbm->gf;
}

void TKMVExecSQL::Trace(const std::string& s) const {
    TGeneralFunctions& g = G();
    if (g.DoDebug && g.DoDebug->Msg) g.DoDebug->Msg(s);
}

std::unique_ptr<TXDS> TKMVExecSQL::NewDataset() const {
    std::unique_ptr<TXDS> q(QoPro->dbm->GetXDS(nullptr));
    q->setbuffered(true);
    return q;
}

void TKMVExecSQL::InitDataset() {
    MXDS = NewDataset();
}

void TKMVExecSQL::RegisterTestValue(const std::string& name, const std::string& typeLetter,
                                    bool forFillGrid) {
    if (typeLetter.empty() || name.empty()) return;
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(typeLetter[0])));
    if (forFillGrid && letter == 'T') return;
    const std::string value = TestValue(letter, forFillGrid);
    if (value.empty()) return;
    ExpParser->RegisterVar(name, std::string(1, static_cast<char>(std::tolower(letter))), value);
}

std::string TKMVExecSQL::ParserType(const std::string& name) {
    ExpParser->GetVarValue(name);
    return LowerCase(ExpParser->LastVarType());
}

void TKMVExecSQL::RegisterVariable(const std::string& strnsid) {
    try {
        auto readRows = [&](const std::string& sql, const std::function<void(TClientDataSet&)>& row) {
            MXDS->close();
            MXDS->CDS->SetCommandText(sql);
            MXDS->AssignParam(0, LowerCase(strnsid), "c");
            QoPro->GetDataFromAppDB(MXDS.get(), "");
            TClientDataSet& rows = *MXDS->CDS;
            if (!rows.Active()) return;
            for (rows.First(); !rows.Eof(); rows.Next()) row(rows);
        };
        const std::string lower = G().SQLLower;
        readRows("select name,datatype,fldordno,expression from vw_field_informations where " + lower +
                     "(transid)= :ntransid",
                 [&](TClientDataSet& rows) {
                     datatype = rows.FieldByName("datatype").AsString();
                     RegisterTestValue(rows.FieldByName("name").AsString(), datatype);
                 });
        if (fcontrol == "t") {
            auto asCharacter = [&](TClientDataSet& rows) {
                RegisterTestValue(rows.Fields(0).AsString(), "c");
            };
            readRows("select name from qopdef_dc where " + lower + "(stransid)= :ntransid", asCharacter);
            readRows("select title from qotoolbar where stype= 'tstruct' and " + lower + "(name)= :ntransid",
                     asCharacter);
        }
    } catch (const std::exception& e) {
        if (std::string(e.what()).empty()) return;
        throw;
    }
}

void TKMVExecSQL::RegisterVariableFromSXML(const TXMLNode& X, const std::string& param,
                                           const std::string& paramtype) {
    std::string letter;
    if (!param.empty() && !paramtype.empty()) {
        letter = UpperCase(paramtype.substr(0, 1));
    } else if (X) {
        const TXMLNode dataType = X.FindNode(formcode::kFieldDataType);
        if (!dataType) return;
        letter = UpperCase(LeftStr(dataType.Text(), 1));
    }
    RegisterTestValue(!param.empty() ? param : (X ? X.NodeName() : std::string()), letter);
}

int TKMVExecSQL::FindStructureField(const std::string& FieldName) {
    sParamType.clear();
    if (!enode) return -1;
    const std::vector<TXMLNode> children = enode.ChildElements();
    for (size_t i = 0; i < children.size(); ++i) {
        const TXMLNode& c = children[i];
        if (c.Attribute("cat") != "field" || LowerCase(c.NodeName()) != LowerCase(FieldName)) continue;
        const TXMLNode dataType = c.FindNode(formcode::kFieldDataType),
                       expression = c.FindNode(formcode::kFieldExpression);
        sParamType = LowerCase(LeftStr(dataType ? dataType.Text() : std::string(), 1));
        const std::string exp = expression ? expression.Text() : std::string();
        if (!exp.empty()) {
            ExpParser->Evaluate(exp);
            ExpParser->RegisterVar(FieldName, sParamType, ExpParser->Value());
        }
        return static_cast<int>(i);
    }
    return -1;
}

std::string TKMVExecSQL::GetFieldOrdNo(const std::string& FieldName) {
    TClientDataSet& rows = *MXDS->CDS;
    if (!rows.Active() || rows.IsEmpty()) return "-1";
    for (rows.First(); !rows.Eof(); rows.Next()) {
        if (!SameText(rows.Fields(0).AsString(), FieldName)) continue;
        sParamType = LowerCase(LeftStr(rows.FieldByName("datatype").AsString(), 1));
        const std::string exp = rows.FieldByName("expression").AsString();
        if (!exp.empty()) {
            ExpParser->Evaluate(exp);
            ExpParser->RegisterVar(FieldName, sParamType, ExpParser->Value());
        }
        return rows.FieldByName("fldordno").AsString();
    }
    return "-1";
}

bool TKMVExecSQL::IsValidParam(const std::string& Name, int OrdNo) {
    if (ContainsText(Name, "dynamicfilter")) {
        sParamType = "c";
        return true;
    }
    int ord = -1;
    if (cmfrom != "foriviewdef")
        ord = isonline ? StrToInt(Trim(GetFieldOrdNo(Name))) : FindStructureField(Name);
    if (ord == -1) {
        TGeneralFunctions& g = G();
        if (g.IsSysVar(Name) || g.IsAppVar(Name)) {
            sParamType = ParserType(Name);
            return true;
        }
        if (cmfrom == "foriviewdef") {
            sParamType = ParserType(Name);
            return !sParamType.empty();
        }
        return false;
    }
    if (OrdNo <= -1 || ord < OrdNo) {
        ParamList += Name + ",";
        return true;
    }
    return false;
}

std::string TKMVExecSQL::ResolveBraceParams(const std::string& SQL, int OrdNo) {
    std::string s = validate::ReplaceBraceGroups(SQL, [&](const std::string& inner) {
        std::string name = Trim(inner);
        if (!name.empty() && name.back() == '*') name.pop_back();
        if (!IsValidParam(name, OrdNo)) throw EDatabaseError("Invalid FieldName " + name);
        const std::string t = LowerCase(sParamType);
        const std::string value = ExpParser->GetVarValue(name);
        if (value.empty()) return std::string(t == "n" ? "0" : t == "d" ? "'01/01/1800'" : "");
        return t == "c" || t == "d" ? QuotedStr(value) : value;
    });
    if (cmfrom != "foriviewdef") s = ResolveColonParams(s, OrdNo);
    return s;
}

std::string TKMVExecSQL::ResolveColonParams(const std::string& SQL, int OrdNo) {
    std::string s = SQL;
    size_t from = 0;
    for (;;) {
        const size_t open = s.find("(:", from);
        if (open == std::string::npos) break;
        const size_t close = s.find(')', open + 2);
        if (close == std::string::npos) break;
        const std::string name = s.substr(open + 2, close - open - 2);
        if (!IsValidParam(name, OrdNo)) throw EDatabaseError("Invalid FieldName " + name);
        const std::string t = LowerCase(sParamType);
        std::string value = ExpParser->GetVarValue(name);
        if (value.empty()) value = t == "n" ? "0" : t == "d" ? "'01/01/1800'" : "''";
        const std::string replacement = "(" + value + ")";
        s.replace(open, close - open + 1, replacement);
        from = open + replacement.size();
    }
    return s;
}

std::string TKMVExecSQL::CheckSQL(const std::string& sql, const std::string& fldname,
                                  const std::string& cfrom) {
    std::string s = sql;
    if (cfrom != "foriviewdef") {
        int ord;
        if (isonline) {
            ord = StrToInt(Trim(GetFieldOrdNo(fldname)));
        } else {
            gordno = FindStructureField(fldname);
            ord = gordno;
        }
        s = ResolveBraceParams(s, ord);
    }
    const pConnection c = QoPro->dbm->Connection;
    if (c && LowerCase(c->DbType) == "ms sql") {
        s = Trim(LowerCase(G().RemoveExtraSpaces(s)));
        const size_t order = s.find("order by");
        if (order != std::string::npos) s.erase(order);
        return "select * from ( " + s + " ) a  where 1=2";
    }
    return "select * from ( " + s + " ) a where 1=2";
}

void TKMVExecSQL::RequireOneStatement(const std::string& sql) {
    const size_t n = sql.size();
    bool separated = false;
    for (size_t i = 0; i < n; ++i) {
        const char c = sql[i];
        if (c == '\'' || c == '"' || c == '`') {
            for (++i; i < n; ++i) {
                if (sql[i] != c) continue;
                if (i + 1 < n && sql[i + 1] == c) {
                    ++i;
                    continue;
                }
                break;
            }
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            while (i < n && sql[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            const size_t end = sql.find("*/", i + 2);
            i = end == std::string::npos ? n : end + 1;
        } else if (c == ';') {
            separated = true;
        } else if (separated && c != ' ' && c != '\t' && c != '\r' && c != '\n') {
            throw EDatabaseError("Only one SQL statement can be checked");
        }
    }
}

void TKMVExecSQL::BindCheckParams(TXDS& q, int OrdNo) {
    TParams& params = q.CDS->Params();
    for (int i = 0; i < params.Count(); ++i) {
        const std::string name = params[i].Name;
        std::string value, type;
        if (cmfrom == "foriviewdef") {
            value = ExpParser->GetVarValue(name);
            type = ExpParser->LastVarType();
        } else {
            if (!IsValidParam(name, OrdNo)) throw EDatabaseError("Invalid FieldName " + name);
            type = sParamType;
        }
        if (type.empty()) type = 'c';
        q.AssignParam(i, value, LowerCase(type));
    }
}

void TKMVExecSQL::OpenChecked(TXDS& q) {
    RequireOneStatement(q.CDS->CommandText());
    RolledBack scope(QoPro->dbm->Connection ? QoPro->dbm->Connection->DriverConnection() : nullptr);
    q.open();
}

bool TKMVExecSQL::ValidateSQL(const std::string& sql) {
    const int OrdNo = isonline ? fldordno : gordno;
    const std::string s = ResolveBraceParams(Trim(sql), OrdNo);
    if (s.empty()) return false;
    std::unique_ptr<TXDS> q = NewDataset();
    ScopeExit closeAfter([&q] {
        try {
            q->close();
        } catch (const std::exception&) {
        }
    });
    q->CDS->SetCommandText(s);
    BindCheckParams(*q, OrdNo);
    OpenChecked(*q);
    TClientDataSet& rows = *q->CDS;
    if (IsMetaData) coldata = GetColumnList(*q);
    if (cmfrom == "select" && rows.FieldCount() > 0) {
        FldType = GetTypeName(rows.Fields(0).DataType());
        if (rows.FieldCount() > 1) FldType += "," + GetTypeName(rows.Fields(1).DataType());
    }
    return true;
}

bool TKMVExecSQL::ValidateSQLforSelect(const std::string& sqltext) {
    if (Trim(sqltext).empty()) throw Exception("SQL should not be blank");
    if (LowerCase(combobox) == "f" && !ContainsText(sqltext, "dynamicfilter"))
        throw Exception("If Combo Box is unchecked,you need to provide dynamicfilter in SQL.");
    if (ValidateSQL(CheckSQL(sqltext, fieldname, "select"))) {
        TGeneralFunctions& g = G();
        if (LowerCase(savenorm) == "t") {
            if (Trim(sourcetable).empty() || Trim(sourcefield).empty())
                throw Exception("Source Table/Source Field should not be empty for normalized query");
            if (g.GetNthString(FldType, 2) != "Character")
                throw Exception("Datatype of second field should be character");
        } else if (g.GetNthString(FldType, 1) != "Character") {
            throw Exception("Datatype of first field should be character");
        }
    }
    return true;
}

bool TKMVExecSQL::ValidateSQLforSelectForm(const std::string& sqltext) {
    if (Trim(sqltext).empty()) throw Exception("SQL should not be blank");
    if (ContainsText(sqltext, "{viewfilter}") || ContainsText(sqltext, "{dynamicfilter"))
        throw Exception("Viewfilter/Dynamicfilter will work only for From SQL Result query");
    if (ValidateSQL(CheckSQL(sqltext, fieldname, "select")) && G().GetNthString(FldType, 2) != "Character")
        throw Exception("Datatype of  second field should be character");
    return true;
}

bool TKMVExecSQL::ValidateExpression(const std::string& exp) {
    if (cmfrom == "fgval") {
        LoadFillGrid(transid, fgname);
        CheckFillGridExpression(sqltextexp, exp);
    } else if (cmfrom == "fgfootstr") {
        LoadFillGrid(transid, fgname);
        CheckFooterString(sqltextexp, exp);
    } else if (ExpParser) {
        ExpParser->raiseonactionerr = true;
        if (!ExpParser->Evaluate(exp)) throw Exception(ExpParser->ErrorMsg);
        ExpressionWarnings.clear();
        for (const std::string& w : ExpParser->ExpressionWarnings(exp))
            ExpressionWarnings += (ExpressionWarnings.empty() ? "" : "\r\n") + w;
    }
    return true;
}

std::string TKMVExecSQL::GetTypeName(TFieldType DataType) const {
    return G().GetDataType(DataType);
}

std::string TKMVExecSQL::GetColumnList(TXDS& XDS) const {
    std::string out;
    TClientDataSet& rows = *XDS.CDS;
    for (int i = 0; i < rows.FieldCount(); ++i) out += (i ? "," : "") + rows.Fields(i).FieldName();
    return out;
}

void TKMVExecSQL::LoadFillGrid(const std::string& TransId, const std::string& FgName) {
    MXDS->close();
    const std::string& lower = G().SQLLower;
    MXDS->CDS->SetCommandText("select sql_editor_sql as sql,sourcedc,mappingdetails from v_fillgrid where " +
                              lower + "(stransid)=:trnsid and " + lower + "(name)=:fgname");
    MXDS->AssignParam(0, TransId, "c");
    MXDS->AssignParam(1, FgName, "c");
    if (isonline)
        QoPro->GetDataFromAppDB(MXDS.get(), "");
    else
        MXDS->open();
    TClientDataSet& rows = *MXDS->CDS;
    if (rows.Active() && !rows.IsEmpty()) {
        rows.First();
        sqltextexp = rows.FieldByName("sql").AsString();
        srcdc = rows.FieldByName("sourcedc").AsString();
        const std::string map = rows.FieldByName("mappingdetails").AsString();
        for (int n = 1;; ++n) {
            const std::string item = G().GetNthString(map, n, '$');
            if (item.empty()) break;
            FgMapFlds.Add(G().GetNthString(item, 1));
        }
    }
    MXDS->close();
}

void TKMVExecSQL::OpenFillGridSQL(TXDS& XDS, const std::string&) {
    try {
        const std::string s = ResolveBraceParams(XDS.CDS->CommandText(), -1);
        if (s.empty()) return;
        XDS.CDS->SetCommandText(s);
        BindCheckParams(XDS, -1);
        OpenChecked(XDS);
    } catch (const std::exception& e) {
        if (std::string(e.what()).empty()) return;
        throw;
    }
}

void TKMVExecSQL::WithFillGridResult(const std::string& SQL,
                                     const std::function<void(TClientDataSet& rows)>& use) {
    std::unique_ptr<TXDS> q = NewDataset();
    ScopeExit closeAfter([&q] { q->close(); });
    q->CDS->SetCommandText(SQL);
    OpenFillGridSQL(*q, fgname);
    use(*q->CDS);
}

void TKMVExecSQL::CheckFillGridExpression(const std::string& SQL, const std::string& Expression) {
    if (!Trim(srcdc).empty()) {
        CheckFillGridExpressionFromDC();
        return;
    }
    WithFillGridResult(SQL, [&](TClientDataSet& rows) {
        for (int i = 0; i < rows.FieldCount(); ++i) {
            const std::string name = rows.Fields(i).FieldName();
            const std::string cls = G().GetDataType(rows.Fields(i).DataType());
            RegisterTestValue(name, LeftStr(cls, 1), true);
            if (LeftStr(cls, 1) == "N") ExpParser->RegisterVar("tot+" + Trim(name), "n", "197509");
        }
        if (!ExpParser->Evaluate(Expression)) throw Exception(ExpParser->ErrorMsg);
    });
}

void TKMVExecSQL::CheckFillGridExpressionFromDC() {
    for (int i = 0; i < FgMapFlds.Count(); ++i) {
        const std::string& name = FgMapFlds[i];
        const std::string value = ExpParser->GetVarValue(name);
        const std::string type = value.empty() ? "c" : LowerCase(ExpParser->LastVarType());
        if (type == "n") ExpParser->RegisterVar("tot+" + Trim(name), "n", "197509");
    }
    if (!ExpParser->Evaluate(expression)) throw Exception(ExpParser->ErrorMsg);
}

void TKMVExecSQL::ScanFooter(const std::string& text,
                             const std::function<void(const std::string& name)>& check) {
    std::string f = LowerCase(text);
    const std::string mark = ":tot_";
    int p = Pos(":", f);
    if (p > 0 && Copy(f, p, 5) != mark) throw Exception("Variable name should start with ':tot_'");
    while (p > 0) {
        f = Copy(f, p + 5);
        size_t n = 0;
        while (n < f.size() && (std::isalnum(static_cast<unsigned char>(f[n])) || f[n] == '_')) ++n;
        check(f.substr(0, n));
        p = Pos(":", f);
        if (p >= 1 && Copy(f, p, 5) != mark) throw Exception("Variable name should start with ':tot_'");
    }
}

void TKMVExecSQL::CheckFooterString(const std::string& SQL, const std::string& Footer) {
    if (!Trim(srcdc).empty()) {
        CheckFooterStringFromDC();
        return;
    }
    WithFillGridResult(SQL, [&](TClientDataSet& rows) {
        ScanFooter(Footer, [&](const std::string& name) {
            TField* f = rows.FindField(name);
            if (!f) throw Exception("Column name " + name + " not found in the sql");
            if (G().GetDataType(f->DataType()) != "Numeric")
                throw Exception("Non numeric fields cannot be used for totaling.");
        });
    });
}

void TKMVExecSQL::CheckFooterStringFromDC() {
    ScanFooter(expression, [&](const std::string& name) {
        if (FgMapFlds.IndexOf(name) < 0) throw Exception("Field name " + name + " not found in " + srcdc);
        const std::string value = ExpParser->GetVarValue(name);
        const std::string type = value.empty() ? "c" : LowerCase(ExpParser->LastVarType());
        if (type != "n") throw Exception("Non numeric fields cannot be used for totaling.");
    });
}
