/*
 * Drives the theme, fonts, title bar, language and loading screen through real widgets, comparing
 * computed colours, sizes and texts with fixed expected values. Theme and language are set on the
 * application as a whole, so a test changes them for everything that comes after it; the per-test
 * cleanup puts back the light theme and English. Most widget tests apply a look, show a window,
 * wait until it is exposed and then measure, because geometry and polished fonts are not settled
 * earlier. Several also save a picture once their measurements have passed.
 */
#include "frame/title_bar/app_header.h"
#include "frame/title_bar/fonts.h"
#include "frame/title_bar/update_service.h"
#include "frame/screens/loading_screen.h"
#include "frame/screens/theme.h"
#include "frame/screens/ui_language.h"
#include "frame/translations.h"
#include "screen_shots.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QDBusVariant>
#include <QDir>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVBoxLayout>
#include <QtTest>

#include <cmath>

namespace calvera {

namespace {

// WCAG contrast ratio of two opaque colours.
double contrast(const QColor& a, const QColor& b) {
    // Relative luminance, from 0 for black to 1 for white. Each channel is first made linear:
    // values up to 0.03928 are divided, higher ones go through the power curve. 10/255 = 0.0392
    // still takes the division, 11/255 = 0.0431 the curve.
    auto luminance = [](const QColor& c) {
        auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
    };
    // The brighter colour goes on top whichever argument it came in, so text and background can be
    // passed in either order. The result runs from 1 for equal colours to 21 for black on white:
    // (1 + 0.05) / (0 + 0.05).
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// QVERIFY returns from the function it stands in, so a failed save is recorded against the running
// test but the caller carries on after this call.
void saveShot(QWidget& w, const QString& name) { QVERIFY(shots::save(w, name)); }

}  // namespace

// Qt Test runs the private slots in the order they are declared, all in one process and on one
// QApplication. A new test may therefore count on the light theme and English at its start, but
// must not leave behind other application-wide changes that cleanup does not undo.
class ThemeTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once, before the tests. The fonts have to be registered here because later checks ask
    // for the family actually in use, and a missing font would silently be replaced by another. If
    // this fails, Qt Test does not run the test functions.
    void initTestCase() {
        QVERIFY(loadFonts());
        applyUiLanguage(QStringLiteral("en"));
    }
    // Runs after each test function, also when a failed check made it return early, so tests need
    // not restore the look themselves.
    void cleanup() {
        applyTheme(*qApp, lightTheme());
        applyUiLanguage(QStringLiteral("en"));
    }

    // Pins the status colours of both themes to literal values. A deliberate change of a colour
    // has to be made here too.
    void statusColorsOfEachTheme() {
        const StatusColors light = lightTheme().status;
        const StatusColors dark = darkTheme().status;
        const struct {
            QColor actual;
            const char* expected;
        } cases[] = {
            {light.good, "#0f7a4d"}, {light.bad, "#b4382a"}, {light.warn, "#8a5a00"}, {light.info, "#06739b"},
            {dark.good, "#4ade9a"},  {dark.bad, "#ff8a7a"},  {dark.warn, "#f2b84b"},  {dark.info, "#5cc8f0"},
        };
        for (const auto& c : cases) {
            // HexArgb puts the alpha first, so "#0f7a4d" is compared as "#ff0f7a4d". This checks
            // that the colour is opaque as well as its red, green and blue.
            QCOMPARE(c.actual.name(QColor::HexArgb), QStringLiteral("#ff") + QString::fromLatin1(c.expected).mid(1));
        }
    }

    // Checks the ends and the inside of the blend: 0 gives the first set, 1 the second, and a null
    // target leaves the colours as they are whatever the fraction.
    void statusColorsInterpolateChannelByChannel() {
        const StatusColors light = lightStatusColors();
        const StatusColors dark = darkStatusColors();
        QCOMPARE(light.lerp(nullptr, 0.7), light);
        QCOMPARE(light.lerp(&dark, 0.0), light);
        QCOMPARE(light.lerp(&dark, 1.0), dark);
        // good: #0F7A4D -> #4ADE9A halfway is (15+74)/2, (122+222)/2, (77+154)/2 = 44.5, 172, 115.5.
        const StatusColors half = light.lerp(&dark, 0.5);
        // Halves round up: 44.5 becomes 45 and 115.5 becomes 116.
        QCOMPARE(half.good, QColor(45, 172, 116));
        // Alpha is interpolated like the other channels.
        StatusColors clear = light;
        clear.info.setAlpha(0);
        // A quarter of the way from 255 to 0 is 255 * 0.75 = 191.25, which rounds to 191.
        QCOMPARE(light.lerp(&clear, 0.25).info.alpha(), 191);
        // rgb() reports the colour as opaque whatever its alpha, so this compares red, green and
        // blue alone: fading the alpha must not shift the hue.
        QCOMPARE(light.lerp(&clear, 0.25).info.rgb(), light.info.rgb());
    }

    // The label exists and is on screen before the first switch, so this shows that living widgets
    // take on a new theme, in their palette as well as in the status colours looked up through
    // them.
    void statusColorsFollowTheThemeInForce() {
        QWidget window;
        auto* place = new QLabel(QStringLiteral("x"), &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        applyTheme(*qApp, darkTheme());
        QCOMPARE(statusColors(place), darkStatusColors());
        QCOMPARE(place->palette().color(QPalette::Window), QColor(0x0B, 0x14, 0x18));
        QCOMPARE(place->palette().color(QPalette::WindowText), darkTheme().onSurface);
        applyTheme(*qApp, lightTheme());
        QCOMPARE(statusColors(place), lightStatusColors());
        QCOMPARE(place->palette().color(QPalette::Window), QColor(0xF4, 0xF9, 0xFB));
        QCOMPARE(place->palette().color(QPalette::WindowText), QColor(0x0D, 0x1D, 0x23));
    }

    // Feeds the watcher settings by calling its slot directly, as if the desktop had announced
    // them. In the color-scheme setting 1 asks for dark, 2 for light and 0 states no preference.
    void watcherSwitchesWithTheSystemSetting() {
        // No portal answers here, so the watcher starts from the (light) platform palette.
        ThemeWatcher watcher(*qApp);
        QVERIFY(!watcher.dark());
        QSignalSpy changed(&watcher, &ThemeWatcher::themeChanged);
        QWidget place;
        const QString ns = QStringLiteral("org.freedesktop.appearance");
        const QString key = QStringLiteral("color-scheme");

        watcher.portalSettingChanged(ns, key, QDBusVariant(QVariant::fromValue(1u)));
        QVERIFY(watcher.dark());
        QCOMPARE(statusColors(&place), darkStatusColors());
        QCOMPARE(currentTheme().background, QColor(0x0B, 0x14, 0x18));
        QCOMPARE(changed.count(), 1);

        // Another key of the namespace changes nothing.
        watcher.portalSettingChanged(ns, QStringLiteral("accent-color"), QDBusVariant(QVariant::fromValue(2u)));
        QVERIFY(watcher.dark());

        // The value may come wrapped once more.
        watcher.portalSettingChanged(
            ns, key, QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant::fromValue(2u)))));
        QVERIFY(!watcher.dark());
        QCOMPARE(statusColors(&place), lightStatusColors());

        // "No preference" goes by the system palette, which is light here.
        watcher.portalSettingChanged(ns, key, QDBusVariant(QVariant::fromValue(1u)));
        // The watcher is dark just before this, so a zero that was merely ignored would leave it
        // dark and fail the next check.
        watcher.portalSettingChanged(ns, key, QDBusVariant(QVariant::fromValue(0u)));
        QVERIFY(!watcher.dark());
        // The four changes are dark, light, dark, light. The accent-color call must not count, or
        // there would be five.
        QCOMPARE(changed.count(), 4);
    }

    // Guards the generated colours with lower bounds on contrast instead of exact values, so a
    // palette may be retuned as long as it stays readable. Body text has the strictest bound, 7;
    // muted text, status colours and text on the primary colour need 3.
    void generatedColoursAreLegible() {
        for (const Theme& t : {lightTheme(), darkTheme()}) {
            QVERIFY2(contrast(t.onSurface, t.surface) >= 7.0, t.dark ? "dark" : "light");
            QVERIFY(contrast(t.onSurface, t.background) >= 7.0);
            QVERIFY(contrast(t.onPrimary, t.primary) >= 3.0);
            QVERIFY(contrast(t.onSecondaryContainer, t.secondaryContainer) >= 4.5);
            // Muted text (the outline colour) on the page and on cards.
            QVERIFY(contrast(t.outline, t.background) >= 3.0);
            QVERIFY(contrast(t.outline, t.surface) >= 3.0);
            for (const QColor& status : {t.status.good, t.status.bad, t.status.warn, t.status.info})
                QVERIFY(contrast(status, t.background) >= 3.0);
        }
        QVERIFY(!lightTheme().dark);
        QVERIFY(darkTheme().dark);
    }

    // Builds a page with the application's style sheet in force and measures the controls once
    // they are shown. The page is made anew for each theme and takes its children with it when it
    // goes out of scope.
    void sheetGivesButtonsAndFieldsTheirSize() {
        for (const Theme& theme : {lightTheme(), darkTheme()}) {
            applyTheme(*qApp, theme);
            QWidget page;
            auto* column = new QVBoxLayout(&page);
            QPushButton* buttons[3];
            const char* variants[] = {"filled", "outlined", "icon"};
            for (int i = 0; i < 3; ++i) {
                buttons[i] = new QPushButton(i == 2 ? QStringLiteral("add") : QStringLiteral("OK"), &page);
                // The variant is a dynamic property, set before the page is shown. Style sheet
                // selectors on properties are matched when a widget is polished, so setting one
                // later would not restyle the button by itself.
                buttons[i]->setProperty("variant", QString::fromLatin1(variants[i]));
                column->addWidget(buttons[i]);
            }
            auto* field = new QLineEdit(&page);
            field->setPlaceholderText(QStringLiteral("Search"));
            column->addWidget(field);
            // The rest is for the screenshot: a card with muted and status texts, the other
            // button kinds and a field in error.
            auto* card = new QFrame(&page);
            card->setProperty("role", QStringLiteral("card"));
            auto* inCard = new QVBoxLayout(card);
            inCard->setContentsMargins(16, 16, 16, 16);
            inCard->addWidget(new QLabel(QStringLiteral("Card title"), card));
            auto* muted = new QLabel(QStringLiteral("Muted line"), card);
            muted->setProperty("role", QStringLiteral("muted"));
            inCard->addWidget(muted);
            for (const char* status : {"good", "bad", "warn", "info"}) {
                auto* l = new QLabel(QString::fromLatin1(status), card);
                l->setProperty("status", QString::fromLatin1(status));
                inCard->addWidget(l);
            }
            auto* row = new QHBoxLayout;
            for (const char* v : {"tonal", "text"}) {
                auto* b = new QPushButton(QString::fromLatin1(v), card);
                b->setProperty("variant", QString::fromLatin1(v));
                row->addWidget(b);
            }
            auto* destroy = new QPushButton(QStringLiteral("Delete"), card);
            destroy->setProperty("variant", QStringLiteral("filled"));
            destroy->setProperty("tone", QStringLiteral("bad"));
            row->addWidget(destroy);
            auto* off = new QPushButton(QStringLiteral("Disabled"), card);
            off->setProperty("variant", QStringLiteral("filled"));
            off->setEnabled(false);
            row->addWidget(off);
            inCard->addLayout(row);
            auto* wrong = new QLineEdit(QStringLiteral("12,,5"), card);
            wrong->setProperty("error", true);
            inCard->addWidget(wrong);
            auto* combo = new QComboBox(card);
            combo->addItems({QStringLiteral("58 mm"), QStringLiteral("80 mm")});
            inCard->addWidget(combo);
            column->addWidget(card);
            // The width is fixed and the height follows the content, so added controls make the
            // picture taller instead of squeezing the ones measured below.
            page.resize(420, page.sizeHint().height());
            page.show();
            QVERIFY(QTest::qWaitForWindowExposed(&page));
            // Only the three buttons placed directly on the page are measured; those in the card
            // are there for the picture.
            for (QPushButton* b : buttons) {
                QVERIFY2(b->height() >= 48 && b->width() >= 48, qPrintable(b->property("variant").toString()));
            }
            // The icon button must be exactly square, where the other two may grow with their
            // text.
            QCOMPARE(buttons[2]->height(), 48);
            QCOMPARE(buttons[2]->width(), 48);
            QCOMPARE(page.palette().color(QPalette::Window), theme.background);
            QCOMPARE(buttons[0]->palette().color(QPalette::ButtonText), theme.onPrimary);
            QVERIFY(field->height() >= 48);
            // Filled buttons are semi-bold.
            QCOMPARE(QFontInfo(buttons[0]->font()).weight(), int(QFont::DemiBold));
            QCOMPARE(QFontInfo(field->font()).family(), QStringLiteral("Public Sans"));
            QCOMPARE(muted->palette().color(QPalette::WindowText), theme.outline);
            // Gives the field the focus and lets the event loop run briefly, so that the repaint
            // is done before the picture is taken.
            field->setFocus();
            QTest::qWait(50);
            saveShot(page, theme.dark ? QStringLiteral("controls-dark.png") : QStringLiteral("controls-light.png"));
        }
    }

    // The application's style sheet is for its own controls: the platform's print dialog keeps
    // room for the whole text of each of its buttons ("Properties", not "operti").
    void printDialogButtonsShowTheirWholeText() {
        for (const Theme& theme : {lightTheme(), darkTheme()}) {
            applyTheme(*qApp, theme);
            QPrinter printer;
            // Declared after the printer it refers to, so it is destroyed first.
            QPrintDialog dialog(&printer);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            QCoreApplication::processEvents();
            int checked = 0;
            for (QPushButton* b : dialog.findChildren<QPushButton*>()) {
                // Hidden buttons have no settled size and textless ones have nothing to cut off,
                // so neither is measured.
                if (!b->isVisible() || b->text().isEmpty()) continue;
                QStyleOptionButton option;
                option.initFrom(b);
                option.text = b->text();
                // Asks the button's own style for the room left inside its borders and padding.
                // The full width of the button would hide text cut off by padding.
                const QRect contents = b->style()->subElementRect(QStyle::SE_PushButtonContents, &option, b);
                // An ampersand marks the shortcut letter and is not drawn, so "&Print" is measured
                // as "Print".
                const int needed = b->fontMetrics().horizontalAdvance(QString(b->text()).remove(u'&'));
                QVERIFY2(contents.width() >= needed,
                         qPrintable(QStringLiteral("%1: %2 < %3").arg(b->text()).arg(contents.width()).arg(needed)));
                ++checked;
            }
            // Without this the test would pass on a dialog in which the loop found nothing to
            // measure.
            QVERIFY(checked >= 2);
            saveShot(dialog, theme.dark ? QStringLiteral("print-dialog-dark.png") : QStringLiteral("print-dialog-light.png"));
            dialog.reject();
        }
    }

    // QFontInfo names the font really used, not the one asked for, so a fallback font is caught
    // before the widths are compared.
    void iconsAreSingleGlyphs() {
        const QFontMetrics metrics(iconFont(24));
        QVERIFY(QFontInfo(iconFont(24)).family() == QStringLiteral("Material Symbols Outlined"));
        // The ligature makes one glyph of the em's width, not a word of many letters.
        QCOMPARE(metrics.horizontalAdvance(QStringLiteral("local_pharmacy")), 24);
        QCOMPARE(metrics.horizontalAdvance(QStringLiteral("settings")), 24);
    }

    // A text function belongs to one service: setting it on the first leaves the second alone. An
    // empty function brings back the default, which fills the placeholders, {v} with 2.0 here.
    void updateTextsGoThroughTheService() {
        UpdateService updates;
        const UpdateService other;
        QCOMPARE(updates.text(QStringLiteral("Update {v}"), {{"v", "2.0"}}), QStringLiteral("Update 2.0"));
        updates.setTextFunction([](const QString& text, const TextArgs&) { return text.toUpper(); });
        QCOMPARE(updates.text(QStringLiteral("Update")), QStringLiteral("UPDATE"));
        QCOMPARE(other.text(QStringLiteral("Update")), QStringLiteral("Update"));
        updates.setTextFunction({});
        QCOMPARE(updates.text(QStringLiteral("Update {v}"), {{"v", "2.0"}}), QStringLiteral("Update 2.0"));
    }

    // Checks the title bar's layout at 600 pixels, when short of room and mirrored. The column has
    // no margins, so the header is as wide as the window.
    void headerHoldsBrandAndTrailingWidget() {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        auto* header = new AppHeader(nullptr, &window);
        column->addWidget(header);
        column->addStretch(1);
        window.resize(600, 200);

        // The QPointer turns null when its label is deleted. The header deletes the widget it
        // replaces at once, so callers must not keep using the earlier one.
        QPointer<QLabel> first = new QLabel(QStringLiteral("first"));
        header->setTrailingWidget(first);
        auto* badge = new QLabel(QStringLiteral("badge"));
        header->setTrailingWidget(badge);
        QVERIFY(first.isNull());
        QCOMPARE(header->trailingWidget(), badge);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        auto* mark = header->findChild<QWidget*>(QStringLiteral("appHeaderMark"));
        auto* product = header->findChild<QLabel*>(QStringLiteral("appHeaderProduct"));
        auto* maker = header->findChild<QLabel*>(QStringLiteral("appHeaderMaker"));
        // findChild returns null when no child has that object name, so renaming one in the header
        // stops the test here instead of crashing it below.
        QVERIFY(mark && product && maker);
        QCOMPARE(mark->size(), QSize(32, 32));
        QCOMPARE(mark->x(), 20);
        QCOMPARE(product->text(), QStringLiteral("Calvera"));
        QCOMPARE(maker->text(), QStringLiteral("by Norvale"));
        QCOMPARE(maker->palette().color(QPalette::WindowText), lightTheme().outline);
        // QRect's right() is x + width - 1, hence the extra 1. With a header 600 wide the badge
        // ends at 591, leaving 8 pixels free.
        QCOMPARE(badge->geometry().right(), header->width() - 1 - 8);

        // Short of room, the product name gives way with an ellipsis before the badge does.
        window.resize(150, 200);
        // Retried, because the new size reaches the labels only when the event loop runs the
        // layout.
        QTRY_VERIFY(product->text().endsWith(QChar(0x2026)));
        QVERIFY(badge->isVisible() && badge->width() > 0);
        // Maps a widget's rectangle into header coordinates, as x() and geometry() are relative to
        // the direct parent.
        const auto inHeader = [header](QWidget* w) { return QRect(w->mapTo(header, QPoint(0, 0)), w->size()); };
        QVERIFY(inHeader(product).right() < badge->x());

        // Right to left: the mark stands at the right edge.
        window.resize(600, 200);
        window.setLayoutDirection(Qt::RightToLeft);
        // The mark keeps its 20 pixel margin on the other side: at a width of 600 its right edge
        // is 600 - 1 - 20 = 579.
        QTRY_COMPARE(mark->geometry().right(), header->width() - 1 - 20);
        QVERIFY(badge->geometry().right() < inHeader(product).left());
        QCOMPARE(badge->x(), 8);
    }

    // One call must change the default locale, the layout direction and Qt's own texts together.
    // The German check needs Qt's German translations to be installed.
    void toolkitLanguageFollowsTheChoice() {
        applyUiLanguage(QStringLiteral("de"));
        QCOMPARE(QLocale().language(), QLocale::German);
        QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));

        applyUiLanguage(QStringLiteral("ur"));  // no Qt texts installed for Urdu
        QCOMPARE(QGuiApplication::layoutDirection(), Qt::RightToLeft);
        QCOMPARE(QLocale().language(), QLocale::Urdu);
        // translate() returns the source text when no translation is found. As German was in force
        // before, this also shows that its texts were removed and not left standing.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));

        // An unknown code falls back to English. Coming from Urdu, it must also turn the layout
        // back to left to right.
        applyUiLanguage(QStringLiteral("xx"));
        QCOMPARE(QLocale().language(), QLocale::English);
        QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    }

    // Shows the loading screen in both themes and both directions, checks where things stand and
    // saves a picture of each.
    void loadingScreenShots() {
        const struct {
            bool dark;
            const char* language;
            const char* file;
        } shots[] = {
            {false, "en", "loading-light.png"},
            {true, "en", "loading-dark.png"},
            {false, "ar", "loading-light-ar.png"},
            {true, "ar", "loading-dark-ar.png"},
        };
        for (const auto& s : shots) {
            // Theme and language come before the screen is built, so it starts out with the right
            // colours and direction.
            applyTheme(*qApp, s.dark ? darkTheme() : lightTheme());
            applyUiLanguage(QString::fromLatin1(s.language));
            LoadingScreen screen;
            screen.header()->setTrailingWidget(iconLabel(QStringLiteral("system_update"), 24));
            screen.resize(900, 520);
            screen.show();
            QVERIFY(QTest::qWaitForWindowExposed(&screen));
            QVERIFY(screen.progress()->isAnimating());
            QCOMPARE(screen.palette().color(QPalette::Window), currentTheme().background);
            // The indicator sits in the middle of the page below the title bar.
            const QRect spinner = screen.progress()->geometry();
            QVERIFY(std::abs(spinner.center().x() - screen.width() / 2) <= 1);
            // 64 is the height taken by the title bar. At 520 the rest is 456, so the middle lies
            // at 64 + 228 = 292; one pixel either way is allowed for rounding.
            QVERIFY(std::abs(spinner.center().y() - (64 + (screen.height() - 64) / 2)) <= 1);
            auto* mark = screen.header()->findChild<QWidget*>(QStringLiteral("appHeaderMark"));
            const bool rtl = QString::fromLatin1(s.language) == QLatin1String("ar");
            // The mark has to be in the right half for Arabic and in the left half for English;
            // one comparison covers both.
            QCOMPARE(mark->x() > screen.width() / 2, rtl);
            QTest::qWait(450);  // let the arc grow a little
            saveShot(screen, QString::fromLatin1(s.file));
            screen.hide();
            // Hiding must stop the animation, so a screen that is kept but out of sight does not
            // go on repainting.
            QVERIFY(!screen.progress()->isAnimating());
        }
    }
};

}  // namespace calvera

// Creates the QApplication that qApp stands for above. The moc file is included below because the
// class with Q_OBJECT is declared in a source file, not in a header.
QTEST_MAIN(calvera::ThemeTest)
#include "theme_test.moc"
