// What a form's events reach through the service host on the postgre test server.
#include "tests/servicehost/HostFormEventsServerCases.h"

QO_HOST_FORM_EVENTS_SERVER_CASES(ServiceHostFormEventsPg, "pg", "postgre")
