#pragma once
// Where the application keeps its data on Windows.

#include <string>

namespace calvera {

// The user's roaming application-data folder (the known folder, never an environment variable),
// then the CompanyName and the ProductName of the version information of the executable at
// `executablePath`: "<roaming>\Norvale\Calvera" for calvera.exe. Empty when the known folder or
// either name cannot be read.
std::wstring applicationDataFolder(const std::wstring& executablePath);

// The text `name` (CompanyName, ProductName, ...) of the US English, code page 1252 table of the
// version information of the executable at `executablePath`; empty when it has none.
std::wstring versionText(const std::wstring& executablePath, const wchar_t* name);

}  // namespace calvera
