#pragma once
// Version numbers of the update check: the program's own version, the comparison with the
// newest published one, and the reading of the download server's version file.

#include <QByteArray>
#include <QString>

#include <optional>

namespace calvera {

// The program's own version (the build's version number).
QString appVersion();

// The most bytes a version file may hold; a longer one is not read.
inline constexpr qsizetype kMaxVersionFileBytes = 64;

// True when v is a later version than current. Both are split at every "." and "+"; the first
// three parts are compared as numbers, position by position. A part that is not a whole number
// (empty, or with a letter or a hyphen in it) counts 0, and so does a missing part.
bool isNewerVersion(const QString& v, const QString& current);
inline bool isNewerVersion(const QString& v) { return isNewerVersion(v, appVersion()); }

// True for one to four whole numbers of ASCII digits joined by dots, optionally followed by "+"
// and a build number ("1.0.3", "2", "1.0.3+7").
bool isVersionShaped(const QString& text);

// The version held by a version file's body: at most kMaxVersionFileBytes bytes, white space
// around it ignored, and the rest version-shaped. Nothing for any other body.
std::optional<QString> versionFromBody(const QByteArray& body);

}  // namespace calvera
