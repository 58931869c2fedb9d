// The form data object's action events on the postgre test server.
#include "tests/services/ActionEventsServerCases.h"

QO_ACTION_EVENTS_SERVER_CASES(ActionEventsPg, "pg", "postgre")
