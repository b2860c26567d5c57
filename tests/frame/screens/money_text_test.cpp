// Amounts in right-to-left lines: laid out in Arabic or Urdu, an amount reads exactly as it does in
// a left-to-right language (minus sign first, symbol where formatMoney puts it), also inside a
// sentence.
#include "frame/formatters.h"
#include "frame/screens/ui_language.h"
#include "frame/translations.h"
#include "records/values.h"
#include "screen_shots.h"
#include "support/language.h"
#include "support/visual_text.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QtTest>

using namespace calvera;

namespace {

Currency currency(const char* code, const QString& symbol, bool after) {
    Currency c;
    c.code = QString::fromLatin1(code);
    c.symbol = symbol;
    c.symbolAfter = after;
    return c;
}

Qt::LayoutDirection directionOf(const QString& language) {
    return languageByCode(language).rtl ? Qt::RightToLeft : Qt::LeftToRight;
}

const QString kDirham = QStringLiteral("\u062F.\u0625");  // a symbol in Arabic letters

}  // namespace

class MoneyTextTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { applyUiLanguage(QStringLiteral("en")); }

    void amountReadsTheSameInEveryLanguage_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<bool>("after");
        for (const char* code : {"ar", "ur", "en", "de"}) {
            const QString language = QString::fromLatin1(code);
            const auto row = [&](const char* name) { return &QTest::newRow(qPrintable(language + u' ' + QLatin1String(name))); };
            *row("positive") << language << qint64(123456) << "$" << false;
            *row("negative") << language << qint64(-123456) << "$" << false;
            *row("zero") << language << qint64(0) << "$" << false;
            *row("cents") << language << qint64(-5) << "$" << false;
            *row("symbol after") << language << qint64(-1234) << "kr" << true;
            *row("long symbol") << language << qint64(-1234) << "Rs" << false;
            *row("arabic symbol") << language << qint64(-123456) << kDirham << false;
        }
    }
    void amountReadsTheSameInEveryLanguage() {
        QFETCH(QString, language);
        QFETCH(qint64, amount);
        QFETCH(QString, symbol);
        QFETCH(bool, after);
        const test::LanguageScope scope(language);
        const QFont font = QApplication::font();
        const Currency c = currency("XXX", symbol, after);
        const QString plain = formatMoney(amount, c);
        const QString leftToRight = test::visualText(plain, font, Qt::LeftToRight);
        if (symbol != kDirham) QCOMPARE(leftToRight, plain);
        QCOMPARE(test::visualText(moneyText(amount, c), font, directionOf(language)), leftToRight);
    }

    // What the marks prevent: the bare text of a negative amount laid out right to left shows its
    // minus sign behind the digits.
    void bareNegativeAmountMovesItsSign() {
        const QFont font = QApplication::font();
        QCOMPARE(test::visualText(formatMoney(-123456, Currency()), font, Qt::RightToLeft),
                 QStringLiteral("$1,234.56-"));
    }

    // Inside an Arabic sentence the amount stays whole: read from the right, the words come first
    // and then the amount, its minus sign in front of its symbol.
    void sentenceKeepsTheAmountWhole() {
        const test::LanguageScope scope(QStringLiteral("ar"));
        const QFont font = QApplication::font();
        const QString words = QStringLiteral("\u0627\u0644\u0631\u0635\u064A\u062F");
        const QString shown = test::visualText(words + u' ' + moneyText(-123456, Currency()), font, Qt::RightToLeft);
        QVERIFY2(shown.startsWith(QStringLiteral("-$1,234.56 ")), qPrintable(shown));
        // Bare, after Arabic words, the digits would lose both the sign and the symbol to the far side.
        QCOMPARE(test::visualText(words + u' ' + formatMoney(-123456, Currency()), font, Qt::RightToLeft)
                     .left(11),
                 QStringLiteral("1,234.56$- "));
    }

    // Pictures of amounts in labels, for a person to look at.
    void pictures() {
        for (const char* code : {"ar", "en"}) {
            const QString language = QString::fromLatin1(code);
            applyUiLanguage(language);
            const test::LanguageScope scope(language);
            QWidget window;
            window.setLayoutDirection(directionOf(language));
            auto* layout = new QVBoxLayout(&window);
            for (Money m : {Money(123456), Money(-123456), Money(0), Money(-5)}) {
                layout->addWidget(new QLabel(moneyText(m, Currency()), &window));
                layout->addWidget(new QLabel(
                    translate(QStringLiteral("Owes {n}"), {{QStringLiteral("n"), moneyText(m, Currency())}}), &window));
            }
            layout->addWidget(new QLabel(moneyText(-1234, currency("SEK", QStringLiteral("kr"), true)), &window));
            layout->addWidget(new QLabel(moneyText(-123456, currency("AED", kDirham, false)), &window));
            window.resize(360, window.sizeHint().height());
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QVERIFY(shots::save(window, QStringLiteral("money_text_%1.png").arg(language)));
        }
    }
};

QTEST_MAIN(MoneyTextTest)
#include "money_text_test.moc"
