// A form's definition read back for the designer, with the working element "temp", and the
// global-variables form rebuilt from the application variables and stored.
#include "definitions/uCreateStructure.h"

#include <exception>
#include <memory>

#include "platform/Exception.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

void TCreateStructure::ReadTStructDef(const std::string& sTransid) {
    Trace("ReadTStructDef starts");
    // Flags for this run only, put back however it ends.
    const platform::Restore<bool> skipPages(bSkipPageRelatedProcess, true);
    const platform::Restore<bool> skipActions(bSkipActionNodePreparation, true);
    // Set before the builders run, since they find the designer rows through this member and not
    // through a parameter.
    FName = sTransid;
    LoadPropsTemplate();
    AddDesignerNodes();
    try {
        AddToolbar(true);
    } catch (const std::exception& e) {
        if (!KeepError(e).empty())
            throw Exception("Error while loading Toolbar details for Tstruct(" + FName + ") - " + errstr);
    }
    AddFramesNode();
    // Added after the builders, so the members copied into it are read as they stand at the end of
    // the run.
    TXMLNode temp = enode.AddChild("temp");
    temp.AddChild("menupos").SetText(menupos);
    temp.AddChild("menulist").SetText(menulist);
    temp.AddChild("listview").SetText(createlview ? "true" : "false");
    temp.AddChild("layout").SetText(layout);
    temp.AddChild("fcaption").SetText(FCaption);
    // The sense is turned round: CreateDefPage set gives "false".
    temp.AddChild("defpage").SetText(CreateDefPage ? "false" : "true");
    temp.AddChild("includepage").SetText(sIncludePage);
    temp.AddChild("changeddc").SetText(CheckDCTableChange());
    Trace("ReadTStructDef ends");
}

void TCreateStructure::ReadQoGloDef() {
    Trace("ReadQoGloDef starts");
    const platform::Restore<bool> skipPages(bSkipPageRelatedProcess, true);  // for this run only
    LoadPropsTemplate();
    fxml = Qop->GetStructure("tstructs", FName, "", "");
    // A form with no stored structure starts from an empty root, so enode is a usable element for
    // the steps below.
    if (!fxml.DocumentElement()) fxml = TXMLDocument::FromXML("<root/>");
    enode = fxml.DocumentElement();
    RebuildQoGloFields();
    inode = enode.FindNode("iframes");
    // An existing iframes element is emptied and keeps its attributes; a new one gets its cat and
    // layout here.
    if (inode) {
        inode.ClearChildNodes();
    } else {
        inode = enode.AddChild("iframes");
        inode.SetAttribute("cat", "iframes");
        inode.SetAttribute("layout", "default");
    }
    WriteTStructDef(FName, fxml.Xml());
    // The text was handed to WriteTStructDef before this, so clearing affects the document in
    // memory alone.
    if (inode) inode.ClearChildNodes();
    Trace("ReadQoGloDef ends");
}
