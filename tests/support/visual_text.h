#pragma once
// What a reader sees of a line of text, left to right: the characters in the order the text engine
// places their glyphs, each mirrored when it is shown right to left (so a "(" in a right-to-left run
// reads as ")"), without the invisible direction marks. A check can so say "this right-to-left
// line shows the amount exactly as a left-to-right line does".

#include <QFont>
#include <QGlyphRun>
#include <QString>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <utility>
#include <vector>

namespace calvera::test {

inline QString visualText(const QString& text, const QFont& font, Qt::LayoutDirection direction) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setTextDirection(direction);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(100000);
    layout.endLayout();
    std::vector<std::pair<qreal, QChar>> placed;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.category() == QChar::Other_Format) continue;  // direction marks and isolates
        const QList<QGlyphRun> runs = layout.glyphRuns(i, 1);
        if (runs.isEmpty() || runs.first().positions().isEmpty()) continue;
        const QGlyphRun& run = runs.first();
        placed.emplace_back(run.positions().first().x(), run.isRightToLeft() ? c.mirroredChar() : c);
    }
    std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QString shown;
    for (const auto& p : placed) shown += p.second;
    return shown;
}

}  // namespace calvera::test
