/*
 * Runs the seven installers of the engine's factories and routes in one fixed sequence, so a
 * program sets them all up with a single call.
 */
#include "services/EngineWiring.h"

#include "actions/uDoCoreAction.h"
#include "dataexchange/uSqlPostImport.h"
#include "printing/uDosRoute.h"
#include "printing/uMSWordRoute.h"
#include "printing/uPrintDocs.h"
#include "printing/uQofastRun.h"
#include "services/uQoPEGActions.h"

void InstallServerEngine() {
    InstallActionEngine();
    InstallReportEngine();
    InstallQoPEGActions();
    InstallPrintDispatcher();
    InstallWordPrintRoute();
    InstallTextPrintRoute();
    RegisterSqlPostImporter();
}
