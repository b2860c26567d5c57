#pragma once
// The light and dark themes: a palette and one application style sheet each, plus the four
// meaning colours (StatusColors) that screens use for good, bad, warning and information.
//
// Screens take their colours from the theme, never from literals. Shared controls are styled by the
// sheet through dynamic properties:
//   QPushButton  variant = "filled" | "tonal" | "outlined" | "text" | "icon" (no variant: a text
//                button); tone = "bad" makes a filled or text button destructive.
//   any widget   role = "card" (surface, radius 14, 1 px outline-variant border at 60 %)
//   QLabel       role = "muted" (secondary text in the outline colour);
//                status = "good" | "bad" | "warn" | "info" (text in that StatusColors colour)
//   text fields  error = true (border in the error colour)
// The title bar (object name "AppHeader") is flat on the page background.

#include <QColor>
#include <QObject>
#include <QPalette>
#include <QString>

#include <optional>

class QApplication;
class QDBusVariant;
class QWidget;

namespace calvera {

struct StatusColors {
    QColor good;
    QColor bad;
    QColor warn;
    QColor info;

    // Each colour interpolated channel by channel towards other at t (0..1); with none, itself.
    StatusColors lerp(const StatusColors* other, double t) const;
    bool operator==(const StatusColors&) const = default;
};

StatusColors lightStatusColors();
StatusColors darkStatusColors();

// The roles of a material colour scheme.
struct ColorScheme {
    bool dark = false;
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    QColor error, onError, errorContainer, onErrorContainer;
    QColor surface, onSurface, surfaceVariant, onSurfaceVariant;
    QColor outline;         // also the muted text colour of secondary texts
    QColor outlineVariant;  // dividers and card borders
    QColor inverseSurface, onInverseSurface, inversePrimary;
    QColor shadow, scrim;
};

// A scheme derived from seed by tones of its hue (light or dark roles).
ColorScheme schemeFromSeed(const QColor& seed, bool dark);

// A complete theme: the scheme's colours, the page background, the StatusColors, and the palette
// and application style sheet built from them.
struct Theme : ColorScheme {
    QColor background;  // page background (also the title bar's)
    StatusColors status;
    QPalette palette;
    QString styleSheet;
};

Theme buildTheme(const ColorScheme& scheme, const QColor& background, const StatusColors& status);
Theme lightTheme();
Theme darkTheme();

// c with its alpha set to opacity (0..1).
QColor withOpacity(QColor c, double opacity);
// "#rrggbb", or "rgba(r, g, b, a)" when not opaque: a colour in style sheet syntax.
QString cssColor(const QColor& c);

// Makes theme the application's: the Fusion style, the palette and the style sheet. Every widget is
// re-polished, so a switch shows at once.
void applyTheme(QApplication& app, const Theme& theme);
// The theme last applied; the light theme when none has been.
const Theme& currentTheme();

// The StatusColors of the theme in force at place (the light set when none is in force).
StatusColors statusColors(const QWidget* place);

// Follows the system's light or dark setting and applies the matching theme, at once and whenever
// the setting changes. On Linux it asks the desktop portal (org.freedesktop.appearance
// color-scheme) and listens to its SettingChanged signal; without an answer from the portal it
// goes by the lightness of the system palette's window colour. On Windows it reads the
// AppsUseLightTheme registry value whenever the system reports a theme change.
class ThemeWatcher : public QObject {
    Q_OBJECT
public:
    explicit ThemeWatcher(QApplication& app, QObject* parent = nullptr);

    bool dark() const { return dark_; }

    // The portal's color-scheme value: 1 prefers dark, 2 prefers light, anything else no preference.
    static std::optional<bool> darkFromPortalValue(uint value);

public Q_SLOTS:
    // Applies the light or dark theme when it differs from the one in force.
    void setSystemDark(bool dark);
    // The portal's SettingChanged signal.
    void portalSettingChanged(const QString& ns, const QString& key, const QDBusVariant& value);

Q_SIGNALS:
    void themeChanged(bool dark);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool readSystemDark() const;
    bool paletteSaysDark_ = false;
    bool dark_ = false;
    QApplication& app_;
};

}  // namespace calvera
