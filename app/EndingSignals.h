// The signals that ask the program to end: its session or terminal is gone
// (SIGHUP), Ctrl-C in its terminal (SIGINT), a kill (SIGTERM).
#pragma once

// Takes each of them through the default main context: between two events,
// never inside a change of a file, the program stores the counts of the
// shared record files (StoreSharedCounts), as "_Salir" leaves them, then
// ends by the signal. One that was ignored when this is called (started
// under nohup, or as a background job) stays ignored, as for any program.
void EndOnSignals();
