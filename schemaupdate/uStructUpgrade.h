#pragma once
// The stored-definition upgrade: brings every stored form (tstructs) and iview (iviews) definition into
// the layout of the current property templates. Each element of a known kind gets exactly the codes its
// template lists, in the template's places: codes the template no longer has are removed, codes it added
// are inserted with the template's default. A definition is stored again only when its text changed. A
// definition that cannot be upgraded is reported and ends the walk of its table; the iviews follow the
// forms in any case.
#include <functional>
#include <string>

#include "platform/Xml.h"

class TQoProvider;

class TStructUpgrade {
public:
    TStructUpgrade() = default;
    TStructUpgrade(const TStructUpgrade&) = delete;
    TStructUpgrade& operator=(const TStructUpgrade&) = delete;

    platform::TXMLDocument pxml;  // the property template in use
    platform::TXMLDocument xml;   // the definition being upgraded
    platform::TXMLNode enode, xenode;
    platform::TXMLNode tsnode, dcnode, fldnode, fgnode, gennode, mdnode;
    platform::TXMLNode ivnode, sqlnode, qcolnode, colnode, paramnode, stnode;
    TQoProvider* qop = nullptr;  // not owned
    // The host's status panel (shown while Execute runs), progress indicator and operator message.
    std::function<void(bool visible)> pnl;
    std::function<void()> pb;
    std::function<void(const std::string& text)> OnMessage;

    void Execute();
    // The upgrade of the definition in `enode` against the loaded template.
    void UpgradeFormXML();
    void UpgradeIviewXML();
    void LoadFormTemplate();
    void LoadIviewTemplate();

private:
    void FindFormTemplateNodes();
    void FindIviewTemplateNodes();
    platform::TXMLNode FormTemplateNode(const std::string& cat) const;
    platform::TXMLNode IviewTemplateNode(const std::string& cat) const;
    void UpgradeForms();
    void UpgradeIviews();
    void UpgradeTable(const std::string& table, bool forms);
    void Trace(const std::string& text) const;
};
