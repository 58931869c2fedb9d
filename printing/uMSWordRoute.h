#pragma once
#include <string>
// The Word route of the print dispatcher (print forms of kind "M"), set by InstallWordPrintRoute.

// Makes the Word print engine the dispatcher's Word route.
void InstallWordPrintRoute();

// Makes the Word print engine the mail sender's writer of iview mails' Word documents (CopyIViewToWord);
// InstallPrintDispatcher calls it.
void InstallIviewWordWriter();

class TPrintDocsEngine;
namespace platform {
class TXMLDocument;
}
// The template of a Word print form in StartPath's "Docs" folder (made when missing), written from the
// stored template when its bytes differ (so that a legacy template's conversion stays valid); answers its
// path.
std::string StoreWordTemplate(TPrintDocsEngine& docs, const platform::TXMLDocument& def);
