// The form load and save operations through the service host on the postgre test server.
#include "tests/servicehost/HostFormSaveServerCases.h"

QO_HOST_FORM_SAVE_SERVER_CASES(ServiceHostFormSavePg, "pg", "postgre")
