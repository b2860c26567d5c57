/*
 * Checks the rules behind the settings editors without any widgets. The first tests feed text to
 * the plain functions that read numbers, join an address and choose a store name. The others send
 * changes through the state and compare memory, disk and the number of notifications. Refusals
 * travel as AppError, and the texts expected here are the ones shown to the user.
 */
#include "settings/settings_changes.h"

#include "support/state_test.h"

#include <QFile>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace calvera {
namespace {

using test::errorText;
using test::settle;

// Turns a reader's exception into an empty result plus its text, so one table can hold both
// outcomes. The refusal is left alone on success, so callers pass an empty one. Anything other
// than an AppError passes through and fails the test.
std::optional<double> readOrRefuse(double (*read)(const QString&), const QString& text, QString* refusal) {
    try {
        return read(text);
    } catch (const AppError& e) {
        *refusal = e.text();
        return std::nullopt;
    }
}

// Each reader over its table: the number it gives, or its refusal.
TEST(SettingsInput, NumbersTypedInTheEditors) {
    struct Case {
        const char* text;
        // Empty means that the text must be refused.
        std::optional<double> value;
    };
    // Only the tax rate takes percent signs: "%7.5%" gives 7.5 and "15 %" gives 15, while a lone
    // "%" leaves no number and is refused. The alert refuses "5%" but has no upper limit of 100,
    // so "1e6" passes; "1e999" is beyond a double and fails in both.
    const struct {
        const char* name;
        double (*read)(const QString&);
        const char* refusal;
        std::vector<Case> cases;
    } readers[] = {
        {"store tax rate", parseStoreTaxRate, "Tax rate must be 0 to 100.",
         {
             {"15%", 15},  {"15", 15},    {"%7.5%", 7.5}, {" 0 ", 0},      {"100", 100}, {"1e2", 100},
             {"100.5", {}}, {"-1", {}},   {"abc", {}},    {"NaN", {}},     {"nan", {}},  {"", {}},
             {"%", {}},     {"1e999", {}}, {"15 %", 15},
         }},
        {"low stock alert", parseLowStockAlert, "Low stock alert must be 0 or more.",
         {
             {"2.5", 2.5}, {"0", 0},   {"5", 5},     {"1e6", 1e6}, {"-1", {}},  {"1e999", {}},
             {"NaN", {}},  {"abc", {}}, {"", {}},    {"5%", {}},   {"-0", -0.0},
         }},
    };
    for (const auto& r : readers) {
        for (const Case& c : r.cases) {
            SCOPED_TRACE(std::string(r.name) + ": " + c.text);
            QString refusal;
            const std::optional<double> got = readOrRefuse(r.read, QString::fromUtf8(c.text), &refusal);
            // Two empty optionals are equal, so this covers refusals too. Zeros compare equal
            // whatever their sign, so the "-0" row passes with either zero.
            EXPECT_EQ(got, c.value);
            EXPECT_EQ(refusal, c.value ? QString() : QString::fromUtf8(r.refusal));
        }
    }
}

// A pair of carriage return and line feed counts as one break and gives one comma, not two; each
// of the two characters alone is a break as well.
TEST(SettingsInput, AddressOnOneLine) {
    const struct {
        const char* address;
        const char* shown;
    } cases[] = {
        {"12 High Street\nFlat 3\nRiverside", "12 High Street, Flat 3, Riverside"},
        {"12 High Street\r\nRiverside", "12 High Street, Riverside"},
        {"12 High Street\rRiverside", "12 High Street, Riverside"},
        {"One line", "One line"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(joinedAddress(QString::fromUtf8(c.address)), QString::fromUtf8(c.shown));
    }
}

TEST(SettingsInput, EmptyPharmacyNameTakesTheDefault) {
    EXPECT_EQ(storeNameFrom(QStringLiteral("   ")), QStringLiteral("My Pharmacy"));
    EXPECT_EQ(storeNameFrom(QString()), QStringLiteral("My Pharmacy"));
    EXPECT_EQ(storeNameFrom(QStringLiteral("  Riverside Chemist ")), QStringLiteral("Riverside Chemist"));
}

// Every accepted change writes the settings document once; a refused one changes and writes
// nothing; a failed write keeps the change in memory and the next change writes it.
class SettingsChanges : public test::StateTest {
protected:
    QString file() const { return fileOf(QStringLiteral("settings.json")); }
    // The document is removed so that the next write, and only a write, makes it again.
    void forget() {
        // Lets earlier writes finish first, since one landing after the removal would pass for a
        // write of the case under test.
        state->store().drain();
        QFile::remove(file());
    }
};

TEST_F(SettingsChanges, EachChangeWritesOnceAndARefusalWritesNothing) {
    // The cases share one state and run in order, so each starts from what the accepted ones
    // before it left. The checks after the loop depend on that.
    const struct {
        const char* what;
        std::function<void(Settings&)> change;
        bool accepted;
    } cases[] = {
        {"paper width already in force", [](Settings& s) { s.receiptWidthMm = s.receiptWidthMm; }, true},
        {"prescriptions off", [](Settings& s) { s.requireRx = false; }, true},
        {"prescriptions on", [](Settings& s) { s.requireRx = true; }, true},
        {"tax rate 15%", [](Settings& s) { s.defaultTaxRate = parseStoreTaxRate(QStringLiteral("15%")); }, true},
        {"tax rate 100.5", [](Settings& s) { s.defaultTaxRate = parseStoreTaxRate(QStringLiteral("100.5")); }, false},
        {"low stock -1", [](Settings& s) { s.lowStockDefault = parseLowStockAlert(QStringLiteral("-1")); }, false},
        // The refusal comes after another field was set: nothing of the change stays.
        {"name then bad rate",
         [](Settings& s) {
             // Set before the parser throws, so the case fails unless the name is taken back
             // together with the refused rate.
             s.storeName = QStringLiteral("Half done");
             s.defaultTaxRate = parseStoreTaxRate(QStringLiteral("abc"));
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        forget();
        // A copy, since the live settings are what the change works on.
        const Settings before = data().settings;
        // Reset for each case, as the fixture's counter would otherwise add up over the table.
        notifications = 0;
        const QString error = errorText(settle(state->changeSettings(c.change)));
        EXPECT_EQ(QFile::exists(file()), c.accepted);
        EXPECT_EQ(notifications, c.accepted ? 1 : 0);
        if (!c.accepted) {
            EXPECT_FALSE(error.isEmpty());
            EXPECT_EQ(data().settings, before);
        } else {
            EXPECT_EQ(error, QString());
            EXPECT_EQ(reread().settings, data().settings);
        }
    }
    // The accepted 15% survives the later refusals of 100.5 and "abc", and the name "Half done"
    // has left no trace.
    EXPECT_EQ(data().settings.defaultTaxRate, 15);
    EXPECT_EQ(data().settings.storeName, Settings().storeName);
}

TEST_F(SettingsChanges, AFailedWriteKeepsTheChangeInMemory) {
    block(QStringLiteral("settings.json"));
    const QString error = errorText(settle(state->changeSettings([](Settings& s) { s.phone = QStringLiteral("555 0100"); })));
    EXPECT_FALSE(error.isEmpty());
    // The error is reported, but the change is not undone, in contrast to a refused value.
    EXPECT_EQ(data().settings.phone, QStringLiteral("555 0100"));
    unblock(QStringLiteral("settings.json"));
    // The next change writes the earlier one with it.
    EXPECT_EQ(errorText(settle(state->changeSettings([](Settings& s) { s.taxId = QStringLiteral("T-1"); }))), QString());
    const Settings stored = reread().settings;
    EXPECT_EQ(stored.phone, QStringLiteral("555 0100"));
    EXPECT_EQ(stored.taxId, QStringLiteral("T-1"));
}

}  // namespace
}  // namespace calvera
