/*
 * Splits a wide command line by the shell's quoting rules and converts each argument after the
 * first to UTF-8.
 */
#include "command_line.h"

#include <shellapi.h>

namespace calvera {

std::string toUtf8(const wchar_t* text) {
    if (!text) return {};
    // A cut between the two halves of a surrogate pair makes the strict conversion below fail, so
    // the whole text comes back empty.
    const int units = static_cast<int>(wcsnlen(text, 32767));
    if (units == 0) return {};
    const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, units, nullptr, 0,
                                         nullptr, nullptr);
    if (size <= 0) return {};
    std::string utf8(static_cast<size_t>(size), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, units, utf8.data(), size, nullptr,
                            nullptr) == 0)
        return {};
    return utf8;
}

std::vector<std::string> commandLineArgs(const wchar_t* commandLine) {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(commandLine, &count);
    if (!arguments) return {};
    std::vector<std::string> texts;
    // An argument that cannot be converted stays as an empty text, so the later ones keep their
    // positions.
    for (int i = 1; i < count; ++i) texts.push_back(toUtf8(arguments[i]));
    LocalFree(arguments);
    return texts;
}

std::vector<std::string> commandLineArgs() { return commandLineArgs(GetCommandLineW()); }

}  // namespace calvera
