// The refresh of the flattened form tables: every form whose field rows do not match its stored
// definition has its flattened rows written again; four of the tables are then copied to the definition
// schema.
#include "actions/uDoCoreAction.h"
#include "data/uDBManager.h"
#include "definitions/uStructInTable.h"
#include "foundation/uGeneralFunctions.h"
#include "models/uStructDef.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

std::string TDoCoreAction::UpdateStructTables() {
    TGeneralFunctions& g = *qop->dbm->gf;
    std::string result;
    try {
        Trace("UpdateStructTables method starts.");
        TstructInTable writer(qop);
        std::unique_ptr<TXDS> forms(qop->dbm->GetXDS(nullptr));
        std::unique_ptr<TXDS> count(qop->dbm->GetXDS(nullptr));
        forms->setbuffered(true);
        count->setbuffered(true);
        SetStatement(*forms, "select name from tstructs");
        forms->open();
        Trace("Processing on tstructs table to update Struct tables.");
        for (forms->first(); !forms->eof(); forms->next()) {
            const std::string name = forms->fieldbyname("name").AsString();
            Trace("Updating table for Tstruct : " + name);
            const TXMLDocument doc = qop->GetStructure("tstructs", name, "", "");
            TStructDef model(*qop, name, "", "", doc);
            writer.sdef = &model;
            count->close();
            SetStatement(*count, "select count(tstruct) from qopflds where tstruct = " + QuotedStr(name));
            count->open();
            const int rows = StrToInt(count->fieldbyname(count->Fields().front()).AsString());
            count->close();
            const int fields = static_cast<int>(model.flds.size());
            Trace("Fields in QopFld : " + IntToStr(rows));
            Trace("Fields in Sdef : " + IntToStr(fields));
            if (rows != fields) {
                for (const char* table : {"qopflds", "qopdc", "qopmdmaps", "qopgenmaps", "qopgenmapdtl"})
                    qop->ExecSQL(std::string("delete from ") + table + " where tstruct = " + QuotedStr(name),
                                 "", "", false);
                writer.saveflds(name);
                writer.saveDC(name);
                writer.saveMDMaps(name);
                writer.saveGenmaps(name);
            }
            writer.sdef = nullptr;
        }
        forms->close();
        Trace(
            "Executing CopyFlatTableDataBetweenSchema method to update "
            "qopflds,qopmdmaps,qopgenmaps,qopgenmapdtl "
            "table data (from appschema to defschema).");
        for (const char* table : {"qopflds", "qopmdmaps", "qopgenmaps", "qopgenmapdtl"})
            qop->CopyFlatTableDataBetweenSchema(table, "tstruct", true, "");
        Trace("UpdateStructTables method ends.");
        result = "Zantro core definition tables updated successfully.";
        createmsgnode(result);
    } catch (const std::exception& e) {
        result = e.what();
        Log("\\uDoCoreAction\\UpdateStructTables - " + result);
        g.ErrorInActionExecution = result;
        throw Exception(result);
    }
    return result;
}
