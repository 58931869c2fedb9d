#pragma once
// The property template of form definitions: every editable code of every element kind with its
// caption, editor, choices and default. The form definition builder starts every element it writes from
// it.
#include "platform/Xml.h"

class TPropsXML {
public:
    TPropsXML() = default;
    // A fresh template document on every call; the caller keeps it after the builder is gone.
    platform::TXMLDocument ConstructXML();

    platform::TXMLDocument xml;
    platform::TXMLNode pnode;
};
