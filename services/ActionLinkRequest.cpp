// The action-link items of a workflow action request and their match with a verified link.
#include "services/ActionLinkRequest.h"

#include "platform/Numbers.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

// Reads the mail-link fields from a request's XML and later compares a link's items with that
// request; items 3, 4, 5 and 7 are not compared.
enum TLinkItem { liProject = 0, liForm = 1, liRecord = 2, liAction = 6, liRecipient = 8, liCount = 9 };

}  // namespace

TActionLinkRequest ReadActionLinkRequest(const TXMLNode& root) {
    TActionLinkRequest r;
    if (!root) return r;
    // Without usrname the request counts as an ordinary one even if wfmailauth is "F", and
    // recipient and enc stay empty.
    r.fromLink = root.HasAttribute("usrname") && root.HasAttribute("wfmailauth") &&
                 LowerCase(root.Attribute("wfmailauth")) == "f";
    if (!r.fromLink) return r;
    r.recipient = root.Attribute("usrname");
    r.enc = Trim(root.Attribute("enc"));
    return r;
}

bool LinkNamesRequest(const std::vector<std::string>& items, const std::string& project,
                      const std::string& form, double recordId, const std::string& action,
                      const std::string& recipient) {
    // Checked before any indexing, since the comparison reads up to items[8].
    if (items.size() != liCount) return false;
    double id = 0;
    // A record item " 12 " matches 12; text that is no number fails the match.
    return SameText(items[liProject], project) && SameText(items[liForm], form) &&
           TryStrToFloat(Trim(items[liRecord]), id, FixedFormatSettings()) && id == recordId &&
           SameText(items[liAction], action) && items[liRecipient] == recipient;
}
