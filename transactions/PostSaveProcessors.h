#pragma once
// Wires the publishing units into a transaction controller's post-save hooks: the automatic prints, the
// outbound data queue and the form notifications, each made per save as the controller hands it the saved
// record (the linked-transaction postings hand theirs through the same data-queue hook).
#include <memory>
#include <string>

class TDBManager;
class TDbCall;
class TFormNotifications;
class TXDS;

// A processor's rule rows: `rules` when the save read them before (`readFailure`: that read failed with
// this message, raised here as the processor's own read would have raised it), else `sql` opened now.
std::unique_ptr<TXDS> PostSaveRulesOrRead(std::unique_ptr<TXDS> rules, const std::string& readFailure,
                                          TDBManager& dbm, const std::string& sql);

// Sets the controller's three processors. The form-notification object collects the messages of every
// save, deletion and cancellation of the controller and lives as long as the controller's hook; it is
// returned so that the form service can push the collected messages after its save.
std::shared_ptr<TFormNotifications> SetPostSaveProcessors(TDbCall& call);
