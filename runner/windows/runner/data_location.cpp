/*
 * Builds the path of the application's data folder from names in an executable's version resource.
 * Both public functions read the whole version block first and then look texts up in it, and a
 * failure at any step reaches the caller as an empty string. The product's folder is only named
 * here, not created.
 */
#include "data_location.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <vector>

namespace calvera {

namespace {

std::vector<BYTE> versionBlock(const std::wstring& executablePath) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(executablePath.c_str(), &ignored);
    if (size == 0) return {};
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoW(executablePath.c_str(), 0, size, block.data())) return {};
    return block;
}

std::wstring versionString(const std::vector<BYTE>& block, const wchar_t* name) {
    if (block.empty()) return {};
    // The table's name is the language, 0409, followed by the code page in hexadecimal: 04e4 is
    // 1252. Texts stored under another table are not found.
    const std::wstring query = std::wstring(L"\\StringFileInfo\\040904e4\\") + name;
    // Will point into `block`, so the text is copied out before the block goes away.
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), query.c_str(), &value, &length) || length == 0) return {};
    // The length counts the terminating zero.
    std::wstring text(static_cast<const wchar_t*>(value), length);
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return text;
}

// A name fit to be one folder of a path (no separators, no ".." and no empty name).
bool isFolderName(const std::wstring& name) {
    // The names come from a file's resource: a product called ".." would otherwise move the data
    // up and out of the company's folder.
    return !name.empty() && name != L"." && name != L".." &&
           name.find_first_of(L"\\/:*?\"<>|") == std::wstring::npos;
}

}  // namespace

std::wstring versionText(const std::wstring& executablePath, const wchar_t* name) {
    const std::vector<BYTE> block = versionBlock(executablePath);
    return block.empty() ? std::wstring() : versionString(block, name);
}

std::wstring applicationDataFolder(const std::wstring& executablePath) {
    const std::vector<BYTE> block = versionBlock(executablePath);
    if (block.empty()) return {};
    const std::wstring company = versionString(block, L"CompanyName");
    const std::wstring product = versionString(block, L"ProductName");
    if (!isFolderName(company) || !isFolderName(product)) return {};

    PWSTR roaming = nullptr;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &roaming)))
        return {};
    std::wstring folder(roaming);
    // The shell allocated this string for the caller to free; `folder` already holds a copy.
    CoTaskMemFree(roaming);
    return folder + L"\\" + company + L"\\" + product;
}

}  // namespace calvera
