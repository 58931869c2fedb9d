// The form data object's action events on the mariadb test server.
#include "tests/services/ActionEventsServerCases.h"

QO_ACTION_EVENTS_SERVER_CASES(ActionEventsMariaDb, "mariadb", "mariadb")
