#pragma once
// Pictures of screens for a person to look at. They go to the folder that CALVERA_SHOTS names
// (made when missing); with it unset nothing is saved anywhere.

#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>

namespace calvera::shots {

// The folder, or empty when pictures are not wanted.
inline QString folder() {
    const QString dir = qEnvironmentVariable("CALVERA_SHOTS");
    if (!dir.isEmpty()) QDir().mkpath(dir);
    return dir;
}

// Saves the picture as fileName in the folder. True when saved or when no folder is set.
inline bool save(const QImage& picture, const QString& fileName) {
    const QString dir = folder();
    return dir.isEmpty() || picture.save(QDir(dir).filePath(fileName));
}

inline bool save(QWidget& widget, const QString& fileName) {
    return folder().isEmpty() || save(widget.grab().toImage(), fileName);
}

}  // namespace calvera::shots
