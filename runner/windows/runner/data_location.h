#pragma once
// Where the application keeps its data on Windows.

#include <string>

namespace calvera {

// The user's roaming application-data folder (the known folder, never an environment variable),
// then the CompanyName and the ProductName of the version information of the executable at
// `executablePath`: "<roaming>\Norvale\Calvera" for calvera.exe. Empty when the known folder or
// either name cannot be read.
std::wstring applicationDataFolder(const std::wstring& executablePath);

}  // namespace calvera
