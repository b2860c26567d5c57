#pragma once
// The shipped fonts: Public Sans for all text, Material Symbols Outlined for icons. Icons are
// written by their ligature names ("local_pharmacy", "settings"), which the icon font turns into
// one glyph each.

#include <QFont>
#include <QIcon>
#include <QColor>
#include <QString>

class QLabel;
class QWidget;

namespace calvera {

inline constexpr const char* kTextFontFamily = "Public Sans";
inline constexpr const char* kIconFontFamily = "Material Symbols Outlined";

// Registers the fonts under ":/assets/fonts/" and makes Public Sans the application font (14 px).
// Needs a QGuiApplication; calling it again does nothing. False when a font could not be loaded.
bool loadFonts();

// The icon font at the given pixel size.
QFont iconFont(int pixelSize);
// The icon font's glyph of that name in color as an icon of size pixels (sharp at 1x and 2x).
QIcon glyphIcon(const QString& name, const QColor& color, int size = 20);

// A label showing the icon of that ligature name at pixelSize, square and centred. Its colour is
// the label's text colour (palette or style sheet).
QLabel* iconLabel(const QString& name, int pixelSize = 24, QWidget* parent = nullptr);

}  // namespace calvera
