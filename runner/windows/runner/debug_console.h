#pragma once
// Console output for a program of the GUI subsystem.

namespace calvera {

// Attaches to the console of the process that started this one; when there is none and a debugger
// is present, gives the program a console of its own (attachDebugConsole).
void attachConsole();

// Creates a console and points standard output and standard error at it.
void attachDebugConsole();

}  // namespace calvera
