#pragma once
// The checker of SQL and expressions typed into the definition editor: every field or parameter a text
// refers to must be known (and, for a field of the form, defined before the edited one), test values
// stand in for placeholders, and the text, wrapped into a query that returns no rows, is run so that the
// database judges it. Expressions are evaluated with a parser that knows every field of the form.
//
// The checker reads the stored form definition (offline) or the designer views of the application schema
// (online). Every failure raises an exception carrying its message. A checked statement runs alone (a
// text holding a second statement is refused) inside a savepoint or transaction that is always rolled
// back, so a check never changes data.
#include <functional>
#include <memory>
#include <string>

#include "data/uXDS.h"
#include "formula/USorvoEVAL.h"
#include "platform/FieldType.h"
#include "platform/StringList.h"
#include "platform/Xml.h"

class TGeneralFunctions;
class TQoProvider;

class TKMVExecSQL {
public:
    explicit TKMVExecSQL(TQoProvider* QoP);
    ~TKMVExecSQL();
    TKMVExecSQL(const TKMVExecSQL&) = delete;
    TKMVExecSQL& operator=(const TKMVExecSQL&) = delete;

    // ---- fields, in declaration order
    std::string ParamList;  // fields accepted as placeholders or parameters, each followed by ","
    std::string Errstr;
    std::string FldType;            // type classes of the first one or two result columns (select mode)
    std::string sqltextexp, srcdc;  // SQL and source DC of the fill grid being checked
    std::unique_ptr<TSorvoEVAL> ExpParser;
    std::unique_ptr<TXDS> MXDS;
    platform::TStringList FgMapFlds;
    int gordno = -1;               // position of the checked field in the stored definition (offline)
    TQoProvider* QoPro = nullptr;  // not owned
    std::string sParamType;        // type letter of the name IsValidParam accepted last
    std::string sParamFrmNo;
    std::string fieldname, datatype, expression, transid, cfrom, sourcetable, sourcefield;
    std::string cmfrom;  // "select", "foriviewdef", "fgval", "fgfootstr" or empty
    std::string fgname, fldname, savenorm, refresh, autoselect, combobox, coldata;
    int fldordno = -1;  // order number of the field being checked (online); -1: any field may be used
    bool isparamsavail = false;
    bool isonline = false;
    bool IsMetaData = false;
    platform::TXMLNode enode;  // root of the stored form definition (offline); not owned
    std::string fcontrol = "f";

    // ---- registering names with test values
    void RegisterVariable(const std::string& strnsid);
    void RegisterVariableFromSXML(const platform::TXMLNode& X, const std::string& param,
                                  const std::string& paramtype);

    // ---- checks
    std::string CheckSQL(const std::string& sql, const std::string& fldname, const std::string& cfrom);
    bool ValidateSQL(const std::string& sql);
    bool ValidateSQLforSelect(const std::string& sqltext);
    bool ValidateSQLforSelectForm(const std::string& sqltext);
    bool ValidateExpression(const std::string& exp);
    // The traps ValidateExpression found in an expression it passed (a comparison mixed with arithmetic
    // without brackets, a quoted text, a name read as text), one line each; empty for none.
    std::string ExpressionWarnings;

    // ---- steps of the checks
    void InitDataset();
    bool IsValidParam(const std::string& Name, int OrdNo);
    std::string ResolveBraceParams(const std::string& SQL, int OrdNo);
    std::string ResolveColonParams(const std::string& SQL, int OrdNo);
    std::string GetFieldOrdNo(const std::string& FieldName);
    int FindStructureField(const std::string& FieldName);
    std::string GetTypeName(platform::TFieldType DataType) const;
    std::string GetColumnList(TXDS& XDS) const;
    void LoadFillGrid(const std::string& TransId, const std::string& FgName);
    void OpenFillGridSQL(TXDS& XDS, const std::string& FgName);
    void CheckFillGridExpression(const std::string& SQL, const std::string& Expression);
    void CheckFillGridExpressionFromDC();
    void CheckFooterString(const std::string& SQL, const std::string& Footer);
    void CheckFooterStringFromDC();

    // Raises when the text holds a statement after a ";" (outside literals, quoted names and comments).
    static void RequireOneStatement(const std::string& sql);

private:
    TGeneralFunctions& G() const;
    void Trace(const std::string& s) const;
    std::unique_ptr<TXDS> NewDataset() const;
    // Registers name with the test value of the type letter (first letter of a data type).
    void RegisterTestValue(const std::string& name, const std::string& typeLetter, bool forFillGrid = false);
    // Binds every parameter of q as the SQL check does (test values through IsValidParam).
    void BindCheckParams(TXDS& q, int OrdNo);
    // Opens q alone and rolled back.
    void OpenChecked(TXDS& q);
    // Opens SQL as a fill grid's query and hands its result to use; a failure is raised with its message.
    void WithFillGridResult(const std::string& SQL,
                            const std::function<void(platform::TClientDataSet& rows)>& use);
    // The scan of a footer string: every ":tot_" name is handed to check, which raises for a bad one.
    void ScanFooter(const std::string& text, const std::function<void(const std::string& name)>& check);
    std::string ParserType(const std::string& name);
};
