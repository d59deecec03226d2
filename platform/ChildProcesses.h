// Programs started by this process: directly with posix_spawn (the program
// looked up on PATH, its arguments handed over as they are, never through a
// shell), waited for without blocking the caller's event loop, and, through
// a child subreaper, the processes they leave running when they end, which
// then become children of this process and can be waited for too.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace platform {

// Makes this process the reaper of the orphans among its descendants
// (prctl PR_SET_CHILD_SUBREAPER), so that what a started program leaves
// running is handed to this process rather than to init. Inherited by no
// child. True when the system agreed.
bool BecomeChildSubreaper();

// Starts the program arguments[0] (a bare name is looked up on PATH) with
// the arguments, this process's environment and working folder; pid gets its
// id. False when it could not be started (not found, not executable).
bool StartProgram(const std::vector<std::string>& arguments, pid_t& pid);

// Waits for the end of a child, calling whileWaiting until it has ended;
// whileWaiting may block a little (it runs the caller's event loop). True
// only when the child ended with exit code 0.
bool WaitForProgram(pid_t pid, const std::function<void()>& whileWaiting);

// The ids of the living direct children of this process.
std::vector<pid_t> ChildrenOfThisProcess();

// Runs the program to its end and keeps its standard output (its standard
// error goes where this process's goes). exitCode gets the program's exit
// code (-1 when ended by a signal). False when it could not be started.
bool RunProgramForOutput(const std::vector<std::string>& arguments, std::string& output, int& exitCode);

}  // namespace platform
