#pragma once
// The property template of iview definitions: every editable code of every node kind with its caption,
// editor, choices and default, for the code that creates iview nodes.
#include "platform/Xml.h"

class TiViewXML {
public:
    TiViewXML() = default;
    // A fresh template document on every call; the caller keeps it after the builder is gone.
    platform::TXMLDocument ConstructXML();

    platform::TXMLDocument xml;
    platform::TXMLNode pnode;
};
