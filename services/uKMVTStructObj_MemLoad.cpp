// The memory-load variables of the form service: the client's global variables and form values are
// registered in a fresh formula engine, the form's DB-variable functions run with them through the session
// object, and their texts are answered behind the timing trailer, joined by "*#*".
#include "services/uKMVTStructObj.h"

#include <string>

#include "data/uDBManager.h"
#include "formula/UParse.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Exception.h"
#include "platform/Strings.h"
#include "services/MaskSecrets.h"
#include "services/uKMVCommonObj.h"
#include "services/uKMVDataObj.h"

using namespace platform;

TXMLNode TKMVTStructObj::ClientDataNode(const TXMLNode& root) {
    if (const TXMLNode data = root.FindNode("data")) return data;
    if (const TXMLNode fields = root.FindNode("FieldList")) return fields;
    if (const TXMLNode varlist = root.FindNode("varlist")) {
        const std::vector<TXMLNode> rows = varlist.ChildElements();
        if (!rows.empty()) return rows.front();
    }
    return root;
}

void TKMVTStructObj::RegisterClientVars(TEVAL& parser) {
    Trace("Submiting & Registering data ");
    KMVDataObj->RegisterGlobalVars(parser);
    const TXMLNode root = XMLDoc.DocumentElement();
    const TXMLNode node = ClientDataNode(root);
    Trace("REgistering Node : " + (node == root ? MaskSecrets(root.Xml()) : node.Xml()));
    try {
        for (const TXMLNode& x : node.ChildElements()) {
            const std::string name = x.NodeName();
            Trace("Var Name : " + name);
            if (name == "globalvars" || name == "uservars") continue;
            // The client may not set what the server keeps for itself.
            if (KMVDataObj->IsReservedClientVariable(name)) {
                Trace("Ignored client variable " + name);
                continue;
            }
            const std::string text = x.IsTextElement() || !x.HasChildNodes() ? x.Text() : x.InnerText();
            const std::string type = x.Attribute("t");
            parser.RegisterVar(name, type.empty() ? 'c' : type[0],
                               StringReplace(text, "<br>", "\r\n", rfReplaceAll));
        }
    } catch (const Exception& e) {
        Trace(std::string("Error : ") + e.what());
    }
}

std::string TKMVTStructObj::GetQoMemLoadVars(const std::string& xml) {
    FastDataFlag = true;
    if (xml.empty()) {
        servicename = Operation(TKMVTStructOp::GetQoMemLoadVars).label;
        GenerateSessionAppKey = false;
        return ErrorResult("Input Data not available to execute GetQoMemLoadVars web service...", false);
    }
    TOperationSpec op = Operation(TKMVTStructOp::GetQoMemLoadVars);
    op.keepsTrailer = true;
    op.trailerJoint = "*#*";
    const std::string answer = RunFrame(op, xml, [&]() -> std::string {
        Trace("-------------------------------------");
        Trace("Received XML " + MaskSecrets(xml));
        TEVAL parser(QoProvider);
        RegisterClientVars(parser);
        KMVCommonObj->GetDBVarsForFormsAndReports(XMLDoc.DocumentElement().Attribute("transid"), "tstruct",
                                                  parser);
        const std::string& vars = dbm->gf->QoMemVars;
        return vars.size() > 3 ? vars.substr(3) : std::string();
    });
    // Without a session there is no trailer to join to.
    return StartsStr("*#*", answer) ? answer.substr(3) : answer;
}
