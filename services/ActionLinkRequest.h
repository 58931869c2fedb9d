#pragma once
// The mailed action link a workflow action request may carry: a request that names the mail's recipient
// (usrname) and says it comes from an approval mail (wfmailauth "f", any letter case) acts for that
// recipient once its signed link (enc) is verified and names the request's project, form, record, action
// and recipient.
#include <string>
#include <vector>

#include "platform/Xml.h"

struct TActionLinkRequest {
    bool fromLink = false;  // the request comes from an approval mail's action link
    std::string recipient;  // usrname
    std::string enc;        // the link's signed text, trimmed
};

// Reads the link items of a request's root element.
TActionLinkRequest ReadActionLinkRequest(const platform::TXMLNode& root);

// The nine items of a verified link (project, form, record, workflow, level, level name, action, mail
// option, recipient) name this request: project, form and action compared without letter case, the
// record as a number, the recipient exactly.
bool LinkNamesRequest(const std::vector<std::string>& items, const std::string& project,
                      const std::string& form, double recordId, const std::string& action,
                      const std::string& recipient);
