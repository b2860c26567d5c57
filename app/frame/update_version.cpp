/*
 * Compares version texts by their first three numbers and accepts a version file's body only when
 * its size and shape fit. The comparison itself takes any text, so checking the shape is left to
 * versionFromBody.
 */
#include "frame/update_version.h"

#include "records/values.h"

#include <QRegularExpression>
#include <QStringList>

#include <array>

namespace calvera {

namespace {

// The first three numbers of a version text.
std::array<int64_t, 3> versionNumbers(const QString& v) {
    static const QRegularExpression separators(QStringLiteral("[.+]"));
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    const QStringList parts = v.split(separators);
    std::array<int64_t, 3> numbers{0, 0, 0};
    for (qsizetype i = 0; i < 3 && i < parts.size(); ++i) {
        // A part for which parseWholeNumber gives nothing counts 0 as well.
        if (whole.match(parts[i]).hasMatch()) numbers[size_t(i)] = parseWholeNumber(parts[i]).value_or(0);
    }
    return numbers;
}

}  // namespace

QString appVersion() { return QStringLiteral(CALVERA_VERSION); }

bool isNewerVersion(const QString& v, const QString& current) {
    const auto a = versionNumbers(v);
    const auto b = versionNumbers(current);
    for (size_t i = 0; i < a.size(); ++i) {
        // The first position that differs decides: 1.10.0 is newer than 1.9.5 because 10 > 9.
        if (a[i] != b[i]) return a[i] > b[i];
    }
    // A fourth number is not compared, so 1.0.3+7 is not newer than 1.0.3.
    return false;
}

bool isVersionShaped(const QString& text) {
    static const QRegularExpression shape(QStringLiteral("^[0-9]+(\\.[0-9]+){0,3}(\\+[0-9]+)?$"));
    return shape.match(text).hasMatch();
}

std::optional<QString> versionFromBody(const QByteArray& body) {
    // The limit applies to the raw bytes, so white space around the version counts towards it.
    if (body.size() > kMaxVersionFileBytes) return std::nullopt;
    // The file is plain ASCII; anything else fails the shape check below.
    const QString text = QString::fromLatin1(body).trimmed();
    if (!isVersionShaped(text)) return std::nullopt;
    return text;
}

}  // namespace calvera
