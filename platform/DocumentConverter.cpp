/*
 * Runs LibreOffice inside a temporary folder: the source is copied in, the program converts the
 * copy, and the result is copied out to the target. Each stage throws EInOutError when it fails,
 * so the target is written only after a run that ended in time with exit code 0 and left a result
 * file.
 */
#include "platform/DocumentConverter.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/Strings.h"
#include "platform/TempFolder.h"

namespace platform {

void ConvertDocument(const TDocumentConverter& converter, const std::string& source,
                     const std::string& convertTo, const std::string& target) {
    // Holds input, profile and output, so it must outlive the last copy.
    TTempFolder work;
    // The converter names its result after its input: the input goes in under a name of ours, so that
    // neither the source's name nor its folder reach the command line.
    const std::string input = work / ("document" + LowerCase(ExtractFileExt(source)));
    if (!CopyFile(source, input, true))
        throw EInOutError("Cannot copy " + source + " for the conversion: " + std::strerror(errno));
    // "xls:MS Excel 97" gives "xls"; "pdf" has no colon, find returns npos and substr keeps the
    // whole text.
    const std::string outExt = convertTo.substr(0, convertTo.find(':'));
    const std::string output = work / ("out/document." + outExt);
    TProcessOptions options;
    options.CaptureOutput = true;
    options.TimeoutSeconds = converter.TimeoutSeconds;
    TProcessResult run;
    try {
        run = RunAndWait(converter.Program,
                         {"--headless", "--norestore", "--nolockcheck", "--nodefault",
                          "-env:UserInstallation=file://" + work / "profile", "--convert-to", convertTo,
                          "--outdir", work / "out", input},
                         options);
    } catch (const EInOutError& e) {
        throw EInOutError("LibreOffice is not installed or cannot be started (" + std::string(e.what()) +
                          ")");
    }
    // Tested before the exit code, so that a run over the limit is reported as late, not as a
    // failed conversion.
    if (run.TimedOut)
        throw EInOutError("LibreOffice did not finish the conversion of " + source + " within " +
                          std::to_string(converter.TimeoutSeconds) + " seconds");
    // Exit code 0 alone is not enough: without the expected file the run counts as failed.
    if (run.ExitCode != 0 || !FileExists(output))
        throw EInOutError("LibreOffice failed to convert " + source + " (exit code " +
                          std::to_string(run.ExitCode) + "): " + Trim(run.Output));
    if (!CopyFile(output, target, true))
        throw EInOutError("Cannot write " + target + ": " + std::strerror(errno));
}

}  // namespace platform
