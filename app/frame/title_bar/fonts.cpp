/*
 * Registers the bundled fonts and draws icons from their names. iconFont() only names a family, so
 * loadFonts() has to run first. glyphIcon() paints pixmaps in a fixed colour, while iconLabel()
 * shows live text.
 */
#include "frame/title_bar/fonts.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

namespace calvera {

bool loadFonts() {
    // The first outcome is kept: a failed load is not tried again, and later calls return the same
    // answer.
    static bool loaded = false;
    static bool ok = true;
    if (loaded) return ok;
    loaded = true;
    const QDir dir(QStringLiteral(":/assets/fonts"));
    const QStringList files = dir.entryList({QStringLiteral("*.ttf")}, QDir::Files, QDir::Name);
    // An empty folder would otherwise pass as success, since the loop below would have nothing to
    // fail on.
    if (files.isEmpty()) ok = false;
    for (const QString& file : files)
        if (QFontDatabase::addApplicationFont(dir.filePath(file)) < 0) ok = false;

    QFont font(QString::fromLatin1(kTextFontFamily));
    font.setPixelSize(14);
    QGuiApplication::setFont(font);
    return ok;
}

QFont iconFont(int pixelSize) {
    QFont font(QString::fromLatin1(kIconFontFamily));
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Normal);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

QIcon glyphIcon(const QString& name, const QColor& color, int size) {
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap(QSize(size, size) * ratio);
        // Set before painting, so the painter works in logical pixels: size 20 gives pixmaps of 20
        // and 40 pixels, both drawn with the same rectangle and font size.
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setPen(color);
        painter.setFont(iconFont(size));
        painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, name);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QLabel* iconLabel(const QString& name, int pixelSize, QWidget* parent) {
    auto* label = new QLabel(name, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(iconFont(pixelSize));
    label->setAlignment(Qt::AlignCenter);
    label->setFixedSize(pixelSize, pixelSize);
    label->setProperty("role", QStringLiteral("icon"));
    return label;
}

}  // namespace calvera
