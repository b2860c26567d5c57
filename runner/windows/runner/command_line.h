#pragma once
// The program's command-line arguments as UTF-8 texts.

#include <windows.h>

#include <string>
#include <vector>

namespace calvera {

// The UTF-8 form of at most the first 32767 UTF-16 units of `text`; empty for no text and for a
// text that is not valid UTF-16 (an unpaired surrogate).
std::string toUtf8(const wchar_t* text);

// The arguments of the process's command line after the program's path, each through toUtf8.
std::vector<std::string> commandLineArgs();
// The same for a given command line (empty when it cannot be split).
std::vector<std::string> commandLineArgs(const wchar_t* commandLine);

}  // namespace calvera
