/*
 * Makes the light and dark themes and keeps the one in force in step with the system.
 * schemeFromSeed() derives the colour roles from one seed through CIELAB, lightTheme() and
 * darkTheme() replace some of them, and buildTheme() turns the result into a palette and a style
 * sheet. applyTheme() stores the theme in one shared slot, which currentTheme() reads, and hands
 * it to the application. ThemeWatcher picks the first theme when constructed, then reacts to D-Bus
 * signals or Windows events and applies the other theme when the answer changes.
 */
#include "frame/screens/theme.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QEvent>
#include <QSettings>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace calvera {

// ---- StatusColors ----

StatusColors lightStatusColors() {
    // The values are positional: good, bad, warn, info, the same order that lerp() returns.
    return {QColor(0x0F, 0x7A, 0x4D), QColor(0xB4, 0x38, 0x2A), QColor(0x8A, 0x5A, 0x00),
            QColor(0x06, 0x73, 0x9B)};
}

// The same four roles in lighter colours, so that status text stands out from a dark background.
StatusColors darkStatusColors() {
    return {QColor(0x4A, 0xDE, 0x9A), QColor(0xFF, 0x8A, 0x7A), QColor(0xF2, 0xB8, 0x4B),
            QColor(0x5C, 0xC8, 0xF0)};
}

namespace {

// Rounds to the nearest step and clamps, so a t outside 0..1 still gives a valid channel: 10 to 20
// at 0.25 is 12.5 and becomes 13, while 100 to 200 at 2.0 is 300 and becomes 255.
int lerpChannel(int a, int b, double t) {
    const long v = std::lround(a + (b - a) * t);
    return int(std::clamp(v, 0L, 255L));
}

QColor lerpColor(const QColor& a, const QColor& b, double t) {
    return QColor(lerpChannel(a.red(), b.red(), t), lerpChannel(a.green(), b.green(), t),
                  lerpChannel(a.blue(), b.blue(), t), lerpChannel(a.alpha(), b.alpha(), t));
}

}  // namespace

// At t = 0 the result is this set and at t = 1 the other one. A null other leaves the colours as
// they are, whatever t is.
StatusColors StatusColors::lerp(const StatusColors* other, double t) const {
    if (!other) return *this;
    return {lerpColor(good, other->good, t), lerpColor(bad, other->bad, t),
            lerpColor(warn, other->warn, t), lerpColor(info, other->info, t)};
}

// ---- Tonal colour scheme ----
//
// Tones are CIELAB lightness (0 black .. 100 white). A palette keeps the seed's hue and a fixed
// chroma, reduced where the colour would leave the sRGB gamut.

namespace {

// l runs from 0 to 100, while a and b are signed and both near 0 for greys. The angle of (a, b) is
// the hue and its length the chroma, which is how the palettes below use them.
struct Lab {
    double l, a, b;
};

// The matrices work on linear light, so the sRGB curve has to be undone first. An encoded 0.5 is
// only about 0.214 in linear light.
double toLinear(double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
// Inverse of toLinear(). Negative channels of colours outside the gamut take the straight branch,
// so pow() never gets a negative base.
double fromLinear(double c) {
    return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}

// The D65 white point, equal to the row sums of the matrix in toLab(). Dividing by it gives greys
// the same fx, fy and fz, and so a and b of practically 0. Change it only together with both
// matrices.
constexpr double kWhiteX = 0.95047, kWhiteY = 1.0, kWhiteZ = 1.08883;

// The cube root is too steep near black, so a straight line takes over below e; the two pieces
// meet there at 6/29. For t = 0 the line gives 16/116, which toLab() turns into a lightness of
// exactly black, 0.
double labF(double t) {
    constexpr double e = 216.0 / 24389.0, k = 24389.0 / 27.0;
    return t > e ? std::cbrt(t) : (k * t + 16.0) / 116.0;
}
// Cubing f first shows which branch labF() took. For f = 0.5 the cube 0.125 is above e and is the
// answer; for f = 16/116 it is below e and the line gives 0 back.
double labFInv(double f) {
    constexpr double e = 216.0 / 24389.0, k = 24389.0 / 27.0;
    const double f3 = f * f * f;
    return f3 > e ? f3 : (116.0 * f - 16.0) / k;
}

// Goes from sRGB through linear light and XYZ to Lab. Alpha is not carried over, so a translucent
// colour counts as its opaque self.
Lab toLab(const QColor& c) {
    const double r = toLinear(c.redF()), g = toLinear(c.greenF()), b = toLinear(c.blueF());
    const double x = 0.4124564 * r + 0.3575761 * g + 0.1804375 * b;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = 0.0193339 * r + 0.1191920 * g + 0.9503041 * b;
    const double fx = labF(x / kWhiteX), fy = labF(y / kWhiteY), fz = labF(z / kWhiteZ);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

// The linear sRGB channels of a Lab colour (may lie outside 0..1).
void labToLinear(const Lab& lab, double out[3]) {
    // Runs toLab() backwards: lightness alone fixes fy, and a and b are offsets from it. The
    // channels are left unclamped because inGamut() has to see by how much they overshoot.
    const double fy = (lab.l + 16.0) / 116.0;
    const double fx = fy + lab.a / 500.0, fz = fy - lab.b / 200.0;
    const double x = labFInv(fx) * kWhiteX, y = labFInv(fy) * kWhiteY, z = labFInv(fz) * kWhiteZ;
    out[0] = 3.2404542 * x - 1.5371385 * y - 0.4985314 * z;
    out[1] = -0.9692660 * x + 1.8760108 * y + 0.0415560 * z;
    out[2] = 0.0556434 * x - 0.2040259 * y + 1.0572252 * z;
}

// The tolerance covers the rounded matrix digits. White, for instance, comes back with a red of
// about 1.00000006 and must still count as displayable.
bool inGamut(const double rgb[3]) {
    constexpr double eps = 1e-7;
    return std::all_of(rgb, rgb + 3, [](double v) { return v >= -eps && v <= 1.0 + eps; });
}

// One hue and one chroma with the lightness left open, so the tones of a palette read as lighter
// and darker forms of the same colour.
struct TonalPalette {
    double hue;  // radians
    double chroma;

    // Keeps the hue and the lightness and gives up chroma when the screen cannot show the colour.
    // The search holds lo at a chroma that fits, starting from grey at 0, and hi at one that does
    // not. This relies on t staying within 0..100, where the grey itself fits. From a chroma of
    // 48, 24 halvings leave a gap of about 0.000003.
    QColor tone(double t) const {
        double lo = 0.0, hi = chroma;
        double rgb[3];
        // Each call overwrites rgb, which is captured by reference, so rgb holds the colour of the
        // latest probe only.
        auto at = [&](double c) {
            labToLinear({t, c * std::cos(hue), c * std::sin(hue)}, rgb);
        };
        at(hi);
        if (!inGamut(rgb)) {
            for (int i = 0; i < 24; ++i) {
                const double mid = (lo + hi) / 2.0;
                at(mid);
                (inGamut(rgb) ? lo : hi) = mid;
            }
            // The last probe may have been one that did not fit, so rgb is computed again for the
            // chroma known to fit.
            at(lo);
        }
        // The clamp cuts off the small overshoot that inGamut() lets through, which keeps the
        // channel within 0..255.
        auto channel = [](double v) { return int(std::lround(std::clamp(fromLinear(v), 0.0, 1.0) * 255.0)); };
        return QColor(channel(rgb[0]), channel(rgb[1]), channel(rgb[2]));
    }
};

// Without a chroma the colour keeps its own. The shift is given in degrees and added to an angle
// in radians; the sum needs no wrapping, since tone() only takes its sine and cosine.
TonalPalette paletteOf(const QColor& c, std::optional<double> chroma = std::nullopt,
                       double hueShiftDegrees = 0.0) {
    const Lab lab = toLab(c);
    const double hue = std::atan2(lab.b, lab.a) + hueShiftDegrees * M_PI / 180.0;
    return {hue, chroma.value_or(std::hypot(lab.a, lab.b))};
}

}  // namespace

ColorScheme schemeFromSeed(const QColor& seed, bool dark) {
    const double seedChroma = std::hypot(toLab(seed).a, toLab(seed).b);
    // A dull seed is raised to a chroma of 48 so that the primary colour stays lively, while a
    // stronger one keeps its own: 20 becomes 48, 60 stays 60. The other palettes have fixed
    // chromas, so a vivid seed does not make the surfaces gaudy.
    const TonalPalette p = paletteOf(seed, std::max(seedChroma, 48.0));
    const TonalPalette s = paletteOf(seed, 16.0);
    // Turned by 60 degrees, so the tertiary colours differ from the primary in hue and not just in
    // strength.
    const TonalPalette t = paletteOf(seed, 24.0, 60.0);
    const TonalPalette n = paletteOf(seed, 4.0);
    const TonalPalette nv = paletteOf(seed, 8.0);
    // Starts from a red of its own, so errors look the same whatever the seed is.
    const TonalPalette e = paletteOf(QColor(0xB3, 0x26, 0x1E), 60.0);

    ColorScheme c;
    c.dark = dark;
    // Tones of each role: light theme first, dark theme second.
    auto pick = [dark](const TonalPalette& pal, double light, double darkTone) {
        return pal.tone(dark ? darkTone : light);
    };
    // Each colour and its "on" partner lie at least 60 tones apart in both themes: 40 with 100 and
    // 90 with 10 in the light one, 80 with 20 and 30 with 90 in the dark one. The contrast of text
    // rests on that distance, so change the two rows of a pair together.
    c.primary = pick(p, 40, 80);
    c.onPrimary = pick(p, 100, 20);
    c.primaryContainer = pick(p, 90, 30);
    c.onPrimaryContainer = pick(p, 10, 90);
    c.secondary = pick(s, 40, 80);
    c.onSecondary = pick(s, 100, 20);
    c.secondaryContainer = pick(s, 90, 30);
    c.onSecondaryContainer = pick(s, 10, 90);
    c.tertiary = pick(t, 40, 80);
    c.onTertiary = pick(t, 100, 20);
    c.tertiaryContainer = pick(t, 90, 30);
    c.onTertiaryContainer = pick(t, 10, 90);
    c.error = pick(e, 40, 80);
    c.onError = pick(e, 100, 20);
    c.errorContainer = pick(e, 90, 30);
    c.onErrorContainer = pick(e, 10, 90);
    c.surface = pick(n, 99, 10);
    c.onSurface = pick(n, 10, 90);
    c.surfaceVariant = pick(nv, 90, 30);
    c.onSurfaceVariant = pick(nv, 30, 80);
    c.outline = pick(nv, 50, 60);
    c.outlineVariant = pick(nv, 80, 30);
    // The inverse roles borrow from the opposite theme: dark in the light theme and light in the
    // dark one. inversePrimary is the primary pair swapped, 80 and 40.
    c.inverseSurface = pick(n, 20, 90);
    c.onInverseSurface = pick(n, 95, 20);
    c.inversePrimary = pick(p, 80, 40);
    c.shadow = QColor(0, 0, 0);
    c.scrim = QColor(0, 0, 0);
    return c;
}

// ---- Themes ----

QColor withOpacity(QColor c, double opacity) {
    // Replaces the alpha and does not multiply it: a colour that is already half transparent ends
    // up at exactly the given opacity.
    c.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    return c;
}

// Opaque colours take the short hex form. Otherwise alpha is written as a whole number up to 255,
// as Qt style sheets accept, and not as the 0..1 fraction of web CSS; half-transparent red becomes
// rgba(255, 0, 0, 128).
QString cssColor(const QColor& c) {
    if (c.alpha() == 255) return c.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alpha());
}

namespace {

// base with overlay laid over it at opacity: the hover and pressed states of filled controls.
QColor blend(const QColor& base, const QColor& overlay, double opacity) {
    // The overlay takes the alpha of the base, so an opaque base stays opaque and nothing beneath
    // shows through, unlike with a withOpacity() fill. A channel of 0 under 255 at 0.08 becomes
    // 20.
    return lerpColor(base, QColor(overlay.red(), overlay.green(), overlay.blue(), base.alpha()),
                     opacity);
}

// Reads only the colours of t, since buildTheme() calls it before t.palette is filled.
QPalette buildPalette(const Theme& t) {
    QPalette p;
    const QColor disabledText = withOpacity(t.onSurface, 0.38);
    // A colour set for one group does not reach the others, so every role is set for all three.
    // Only the text roles and the highlight pair differ when disabled.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool off = group == QPalette::Disabled;
        p.setColor(group, QPalette::Window, t.background);
        p.setColor(group, QPalette::WindowText, off ? disabledText : t.onSurface);
        p.setColor(group, QPalette::Base, t.surface);
        p.setColor(group, QPalette::AlternateBase, blend(t.surface, t.surfaceVariant, 0.5));
        p.setColor(group, QPalette::Text, off ? disabledText : t.onSurface);
        p.setColor(group, QPalette::PlaceholderText, t.onSurfaceVariant);
        p.setColor(group, QPalette::Button, t.surface);
        p.setColor(group, QPalette::ButtonText, off ? disabledText : t.onSurface);
        p.setColor(group, QPalette::BrightText, t.onPrimary);
        p.setColor(group, QPalette::Highlight, off ? withOpacity(t.onSurface, 0.12) : t.primary);
        p.setColor(group, QPalette::HighlightedText, off ? disabledText : t.onPrimary);
        p.setColor(group, QPalette::Link, t.primary);
        p.setColor(group, QPalette::LinkVisited, t.primary);
        p.setColor(group, QPalette::ToolTipBase, t.inverseSurface);
        p.setColor(group, QPalette::ToolTipText, t.onInverseSurface);
        p.setColor(group, QPalette::Light, blend(t.surface, Qt::white, 0.5));
        p.setColor(group, QPalette::Midlight, blend(t.surface, t.outlineVariant, 0.5));
        p.setColor(group, QPalette::Mid, t.outlineVariant);
        p.setColor(group, QPalette::Dark, t.outline);
        p.setColor(group, QPalette::Shadow, t.shadow);
    }
    return p;
}

// Each block numbers its own places from %1, so a new colour must be added to the arguments of the
// same block. Between rules of equal weight the later one wins, which is why the disabled rules
// follow hover, pressed and focus.
QString buildStyleSheet(const Theme& t) {
    const auto c = [](const QColor& color) { return cssColor(color); };
    const QColor disabledFill = withOpacity(t.onSurface, 0.12);
    const QColor disabledText = withOpacity(t.onSurface, 0.38);
    QString s;
    // role and status are dynamic properties. Qt matches such selectors when a widget is polished,
    // so changing the property on a widget already shown needs a new polish before the colour
    // follows.
    s += QStringLiteral(
             "QWidget#AppHeader, QWidget[role=\"titlebar\"] { background: %1; color: %2; border: none; }\n"
             "QLabel[role=\"muted\"] { color: %3; }\n"
             "QLabel[status=\"good\"] { color: %4; }\n"
             "QLabel[status=\"bad\"] { color: %5; }\n"
             "QLabel[status=\"warn\"] { color: %6; }\n"
             "QLabel[status=\"info\"] { color: %7; }\n")
             .arg(c(t.background), c(t.onSurface), c(t.outline), c(t.status.good), c(t.status.bad),
                  c(t.status.warn), c(t.status.info));
    s += QStringLiteral(
             "QWidget[role=\"card\"] { background: %1; border: 1px solid %2; border-radius: 14px; }\n")
             .arg(c(t.surface), c(withOpacity(t.outlineVariant, 0.6)));

    // Buttons. The border is part of the size, so min-height plus twice the border makes 48.
    // The focus shows as the coloured border alone: "outline: none" drops the style's own dotted
    // rectangle, drawn square inside round buttons. Minimum sizes go only to the application's
    // own buttons (those with a variant): a minimum size in the sheet becomes the widget's
    // minimum, below which a layout may squeeze a button of the platform's dialogs and clip it.
    s += QStringLiteral(
             "QPushButton { background: transparent; color: %1; border: 2px solid transparent;"
             " border-radius: 10px; padding: 0px 10px; font-weight: 500; outline: none; }\n"
             "QPushButton[variant=\"text\"] { min-height: 36px; min-width: 36px; }\n"
             "QPushButton:hover { background: %2; }\n"
             "QPushButton:pressed { background: %3; }\n"
             "QPushButton:focus { border-color: %4; }\n"
             "QPushButton:disabled { color: %5; background: transparent; }\n")
             .arg(c(t.primary), c(withOpacity(t.primary, 0.08)), c(withOpacity(t.primary, 0.12)),
                  c(withOpacity(t.primary, 0.5)), c(disabledText));
    // A solid fill needs mixed colours for hover and pressed, because a translucent one would let
    // the background through. The focus border uses onSurface, as a primary one would vanish
    // against the primary fill.
    s += QStringLiteral(
             "QPushButton[variant=\"filled\"] { background: %1; color: %2; font-weight: 600;"
             " padding: 0px 22px; min-height: 44px; min-width: 44px; }\n"
             "QPushButton[variant=\"filled\"]:hover { background: %3; }\n"
             "QPushButton[variant=\"filled\"]:pressed { background: %4; }\n"
             "QPushButton[variant=\"filled\"]:focus { border-color: %5; }\n"
             "QPushButton[variant=\"filled\"]:disabled { background: %6; color: %7; }\n")
             .arg(c(t.primary), c(t.onPrimary), c(blend(t.primary, t.onPrimary, 0.08)),
                  c(blend(t.primary, t.onPrimary, 0.12)), c(t.onSurface), c(disabledFill),
                  c(disabledText));
    // The variant and tone selectors together weigh as much as variant with :hover, and they come
    // later, so the plain toned rule would override the filled hover, pressed and disabled
    // colours. That is why each state is repeated here.
    s += QStringLiteral(
             "QPushButton[variant=\"filled\"][tone=\"bad\"] { background: %1; color: %2; }\n"
             "QPushButton[variant=\"filled\"][tone=\"bad\"]:hover { background: %3; }\n"
             "QPushButton[variant=\"filled\"][tone=\"bad\"]:pressed { background: %4; }\n"
             "QPushButton[variant=\"filled\"][tone=\"bad\"]:disabled { background: %5; color: %6; }\n"
             "QPushButton[variant=\"text\"][tone=\"bad\"] { color: %1; }\n")
             .arg(c(t.status.bad), c(t.background), c(blend(t.status.bad, t.background, 0.08)),
                  c(blend(t.status.bad, t.background, 0.12)), c(disabledFill), c(disabledText));
    s += QStringLiteral(
             "QPushButton[variant=\"tonal\"] { background: %1; color: %2; padding: 0px 22px;"
             " min-height: 44px; min-width: 44px; }\n"
             "QPushButton[variant=\"tonal\"]:hover { background: %3; }\n"
             "QPushButton[variant=\"tonal\"]:pressed { background: %4; }\n"
             "QPushButton[variant=\"tonal\"]:disabled { background: %5; color: %6; }\n")
             .arg(c(t.secondaryContainer), c(t.onSecondaryContainer),
                  c(blend(t.secondaryContainer, t.onSecondaryContainer, 0.08)),
                  c(blend(t.secondaryContainer, t.onSecondaryContainer, 0.12)), c(disabledFill),
                  c(disabledText));
    // Focus thickens the border from 1 to 2 px, and the other sizes give way so that nothing
    // moves: 46 + 2 and 44 + 4 both make 48 in height, 23 + 1 and 22 + 2 both make 24 at the
    // sides. The text fields below trade border against padding in the same way, 12 + 1 for 11 +
    // 2.
    s += QStringLiteral(
             "QPushButton[variant=\"outlined\"] { color: %1; border: 1px solid %2; padding: 0px 23px;"
             " min-height: 46px; min-width: 46px; }\n"
             "QPushButton[variant=\"outlined\"]:focus { border: 2px solid %1; padding: 0px 22px;"
             " min-height: 44px; min-width: 44px; }\n"
             "QPushButton[variant=\"outlined\"]:disabled { border-color: %3; }\n")
             .arg(c(t.primary), c(t.outline), c(disabledFill));
    // The radius is half of the 48 px outer size, which makes the button a circle. The padding of
    // the base rule is dropped so that the 24 px glyph fits, and max-width keeps a layout from
    // stretching the circle.
    s += QStringLiteral(
             "QPushButton[variant=\"icon\"] { color: %1; padding: 0px; min-height: 44px; min-width: 44px;"
             " max-width: 44px; border-radius: 24px; font-family: \"Material Symbols Outlined\";"
             " font-size: 24px; font-weight: 400; }\n"
             "QPushButton[variant=\"icon\"]:hover { background: %2; }\n"
             "QPushButton[variant=\"icon\"]:pressed { background: %3; }\n")
             .arg(c(t.onSurfaceVariant), c(withOpacity(t.onSurface, 0.08)),
                  c(withOpacity(t.onSurface, 0.12)));

    // Outlined text fields.
    s += QStringLiteral(
             "QLineEdit, QPlainTextEdit, QTextEdit, QAbstractSpinBox, QComboBox {"
             " background: transparent; color: %1; border: 1px solid %2; border-radius: 10px;"
             " padding: 0px 12px; selection-background-color: %3; selection-color: %4; }\n"
             "QLineEdit, QAbstractSpinBox, QComboBox { min-height: 46px; }\n"
             "QPlainTextEdit, QTextEdit { padding: 8px 12px; }\n"
             "QLineEdit:hover, QPlainTextEdit:hover, QTextEdit:hover, QAbstractSpinBox:hover,"
             " QComboBox:hover { border-color: %1; }\n"
             "QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QAbstractSpinBox:focus,"
             " QComboBox:focus { border: 2px solid %5; padding: 0px 11px; }\n"
             "QLineEdit:focus, QAbstractSpinBox:focus, QComboBox:focus { min-height: 44px; }\n"
             "QPlainTextEdit:focus, QTextEdit:focus { padding: 7px 11px; }\n"
             "QLineEdit[error=\"true\"], QPlainTextEdit[error=\"true\"], QTextEdit[error=\"true\"],"
             " QAbstractSpinBox[error=\"true\"], QComboBox[error=\"true\"] { border-color: %6; }\n"
             "QLineEdit:disabled, QPlainTextEdit:disabled, QTextEdit:disabled,"
             " QAbstractSpinBox:disabled, QComboBox:disabled { color: %7; border-color: %8; }\n"
             "QComboBox QAbstractItemView { background: %9; border: 1px solid %2;"
             " selection-background-color: %3; selection-color: %4; }\n")
             .arg(c(t.onSurface), c(t.outline), c(withOpacity(t.primary, 0.3)), c(t.onSurface),
                  c(t.primary), c(t.error), c(disabledText), c(disabledFill), c(t.surface));

    // Menus, tool tips, scroll areas and scroll bars.
    s += QStringLiteral(
             "QMenu { background: %1; color: %2; border: 1px solid %3; padding: 4px 0px; }\n"
             "QMenu::item { padding: 10px 24px; }\n"
             "QMenu::item:selected { background: %4; }\n"
             "QMenu::item:disabled { color: %5; }\n"
             "QToolTip { background: %6; color: %7; border: none; padding: 4px 8px; }\n"
             "QScrollArea { background: transparent; border: none; }\n"
             "QScrollBar:vertical { background: transparent; width: 10px; margin: 0px; }\n"
             "QScrollBar:horizontal { background: transparent; height: 10px; margin: 0px; }\n"
             "QScrollBar::handle { background: %8; border-radius: 3px; margin: 2px; }\n"
             "QScrollBar::handle:hover { background: %9; }\n"
             "QScrollBar::handle:vertical { min-height: 32px; }\n"
             "QScrollBar::handle:horizontal { min-width: 32px; }\n"
             "QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; }\n"
             "QScrollBar::add-page, QScrollBar::sub-page { background: none; }\n")
             .arg(c(t.surface), c(t.onSurface), c(t.outlineVariant), c(withOpacity(t.onSurface, 0.08)),
                  c(disabledText), c(t.inverseSurface), c(t.onInverseSurface),
                  c(withOpacity(t.outline, 0.45)), c(withOpacity(t.outline, 0.7)));
    return s;
}

}  // namespace

// The palette and the sheet are computed last because both read the colours, the background and
// the status set before them. A role changed after this call would not reach either, so overrides
// belong in the scheme passed in.
Theme buildTheme(const ColorScheme& scheme, const QColor& background, const StatusColors& status) {
    Theme t;
    // Assigns just the ColorScheme part of the theme and leaves its other members alone.
    static_cast<ColorScheme&>(t) = scheme;
    t.background = background;
    t.status = status;
    t.palette = buildPalette(t);
    t.styleSheet = buildStyleSheet(t);
    return t;
}

namespace {
// Both themes start from this seed and so share their hues. darkTheme() repeats the same value as
// its primary, so the two should change together.
const QColor kSeed(0x09, 0x9F, 0xD5);
}

// The fixed colours replace the generated ones afterwards, so roles not named here, such as
// primaryContainer, still follow the seed and not the new primary. The error colour equals the bad
// colour of lightStatusColors().
Theme lightTheme() {
    ColorScheme s = schemeFromSeed(kSeed, false);
    s.primary = QColor(0x06, 0x81, 0xAE);
    s.onPrimary = QColor(0xFF, 0xFF, 0xFF);
    s.surface = QColor(0xFF, 0xFF, 0xFF);
    s.onSurface = QColor(0x0D, 0x1D, 0x23);
    s.error = QColor(0xB4, 0x38, 0x2A);
    return buildTheme(s, QColor(0xF4, 0xF9, 0xFB), lightStatusColors());
}

// Replaces only the primary and the error; the surfaces and onPrimary keep their generated dark
// tones.
Theme darkTheme() {
    ColorScheme s = schemeFromSeed(kSeed, true);
    s.primary = QColor(0x09, 0x9F, 0xD5);
    s.error = QColor(0xE5, 0x80, 0x6F);
    return buildTheme(s, QColor(0x0B, 0x14, 0x18), darkStatusColors());
}

// ---- The theme in force ----

namespace {
// Empty until the first applyTheme(), which is how currentTheme() knows that it has to fall back.
std::optional<Theme>& appliedTheme() {
    static std::optional<Theme> theme;
    return theme;
}
}  // namespace

// QApplication takes ownership of the style it is given. If Fusion cannot be created, the present
// style stays and the colours are applied all the same.
void applyTheme(QApplication& app, const Theme& theme) {
    // Fusion draws from the palette on every platform, so both themes look alike everywhere.
    if (app.style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
        if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(fusion);
    // Stored before the application is told, because the next two calls make widgets update, and
    // code that paints itself reads currentTheme() while doing so.
    appliedTheme() = theme;
    app.setPalette(theme.palette);
    app.setStyleSheet(theme.styleSheet);
}

// The reference points into the shared slot, so its contents change with the next applyTheme().
// One taken before the first theme was applied keeps showing the light fallback, so fetch it anew
// for each use.
const Theme& currentTheme() {
    static const Theme light = lightTheme();
    const auto& applied = appliedTheme();
    return applied ? *applied : light;
}

StatusColors statusColors(const QWidget*) {
    // One theme is in force in the whole application.
    return currentTheme().status;
}

// ---- Following the system's setting ----

namespace {

// Names of the desktop portal's settings interface. The blocking read and the signal subscription
// share them, so both follow the same setting.
const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");

// Replies and signals wrap the value in one or two variants.
QVariant unwrapVariant(QVariant v) {
    // Stops at the first value that is not a D-Bus variant: one wrapped twice takes two turns and
    // a bare one none. The limit of three bounds the loop.
    for (int i = 0; i < 3 && v.metaType() == QMetaType::fromType<QDBusVariant>(); ++i)
        v = qvariant_cast<QDBusVariant>(v).variant();
    return v;
}

// No value means that the bus is absent, that neither method gave a usable reply or that the reply
// was not a number. The caller then falls back to the palette.
std::optional<uint> portalColorScheme() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return std::nullopt;
    // ReadOne is tried first; Read is the older call and serves portals that do not know the new
    // one. The extra variant Read puts around its value is removed by unwrapVariant().
    for (const QString& method : {QStringLiteral("ReadOne"), QStringLiteral("Read")}) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalSettings, method);
        call << kAppearance << kColorScheme;
        // Blocks the calling thread for up to 500 ms for each method, so a silent portal can delay
        // the start by about a second.
        const QDBusMessage reply = bus.call(call, QDBus::Block, 500);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) continue;
        const QVariant value = unwrapVariant(reply.arguments().constFirst());
        bool ok = false;
        const uint scheme = value.toUInt(&ok);
        if (ok) return scheme;
    }
    return std::nullopt;
}

}  // namespace

// The portal uses 1 for dark and 2 for light. 0 means no preference, and it gives no answer here,
// as does any unknown number, so the caller decides.
std::optional<bool> ThemeWatcher::darkFromPortalValue(uint value) {
    if (value == 1) return true;
    if (value == 2) return false;
    return std::nullopt;
}

ThemeWatcher::ThemeWatcher(QApplication& app, QObject* parent) : QObject(parent), app_(app) {
    // Taken before any theme of ours replaces the system palette.
    paletteSaysDark_ = QApplication::palette().color(QPalette::Window).lightness() < 128;
    // Subscribed before the setting is read below, so a change made between the two steps still
    // arrives as a signal. Without a session bus no signal is connected.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        bus.connect(kPortalService, kPortalPath, kPortalSettings, QStringLiteral("SettingChanged"),
                    this, SLOT(portalSettingChanged(QString, QString, QDBusVariant)));
#ifdef Q_OS_WIN
    // A filter on the application sees the events of all its objects, so eventFilter() has to stay
    // cheap for those it does not want.
    app.installEventFilter(this);
#endif
    // Set directly and not through setSystemDark(), which would return early if the value matched
    // the initial dark_ and leave the application without a theme. No themeChanged is sent for
    // this first theme.
    dark_ = readSystemDark();
    applyTheme(app_, dark_ ? darkTheme() : lightTheme());
}

bool ThemeWatcher::readSystemDark() const {
#ifdef Q_OS_WIN
    const QSettings personalize(
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QSettings::NativeFormat);
    // The value is 0 when apps should be dark. If it is missing, the palette decides.
    const QVariant light = personalize.value(QStringLiteral("AppsUseLightTheme"));
    if (light.isValid()) return light.toInt() == 0;
#else
    if (const auto scheme = portalColorScheme())
        if (const auto dark = darkFromPortalValue(*scheme)) return *dark;
#endif
    // Reached when the system gives no clear answer. The flag dates from construction, because by
    // now the application's palette is our own and would only confirm the theme already applied.
    return paletteSaysDark_;
}

// Equal values end here, so repeated reports cost no rebuild of the theme. dark_ changes before
// the theme is applied, so a report that arrives meanwhile also ends here, and the signal goes out
// last so that its receivers already read the new colours.
void ThemeWatcher::setSystemDark(bool dark) {
    if (dark == dark_) return;
    dark_ = dark;
    applyTheme(app_, dark ? darkTheme() : lightTheme());
    Q_EMIT themeChanged(dark);
}

void ThemeWatcher::portalSettingChanged(const QString& ns, const QString& key,
                                        const QDBusVariant& value) {
    // The portal sends this signal for its other settings as well, so anything but the colour
    // scheme is dropped.
    if (ns != kAppearance || key != kColorScheme) return;
    bool ok = false;
    const uint scheme = unwrapVariant(value.variant()).toUInt(&ok);
    const auto dark = ok ? darkFromPortalValue(scheme) : std::nullopt;
    // A switch to no preference, or a value that is not a number, returns to what the palette said
    // at the start, the same fallback as in readSystemDark().
    setSystemDark(dark.value_or(paletteSaysDark_));
}

bool ThemeWatcher::eventFilter(QObject* watched, QEvent* event) {
    // Windows reports a change of the system's theme to each top-level window (installed there only).
    if (event->type() == QEvent::ThemeChange && watched->isWindowType())
        setSystemDark(readSystemDark());
    // The event is passed on, since the windows need it too. With three windows open the change
    // comes three times; the first switches the theme and the others find dark_ already equal.
    return QObject::eventFilter(watched, event);
}

}  // namespace calvera
