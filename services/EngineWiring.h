#pragma once
// The upward factories of the server engine, set once for the whole process: what the transaction
// controller, the action engine and the form services reach only through a factory or route that a folder
// above them implements. Both programs call InstallServerEngine() at start-up, before any thread starts
// (the factories are process-wide and read-only afterwards), so the installer console and the service
// host run forms, saves and prints with the same engine:
//   the action engine              a controller without an action engine runs its event actions
//                                  ("After DBLoad", "After cancel transaction") through one of its own;
//   the SQL post importer          the formula function sqlpost of a form's event script;
//   the process engine's actions   the task actions of a process;
//   the print dispatcher           prints of a record, a workflow mail's print attachments;
//   its Word and text routes       print forms of kind "M" and "D";
//   the report engine              the automatic prints of a save.
// The console adds what only it needs (the definition builders of its structure imports).
void InstallServerEngine();
