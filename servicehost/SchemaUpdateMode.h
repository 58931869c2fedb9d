#pragma once
// `qo_service update-schema --folder DIR --connection NAME`: brings the metadata schema of one project up to
// this program's version with the schema updater, then runs the due patch scripts, printing its progress.
#include <ostream>
#include <string>
#include <vector>

// The arguments after "update-schema". Answers the exit status: 0 when the schema is at the program's
// version, 1 when the command line, the connection, a step or a patch script failed (the reason printed).
int RunSchemaUpdate(const std::vector<std::string>& args, std::ostream& out);
