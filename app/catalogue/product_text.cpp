#include "catalogue/product_text.h"

#include "frame/formatters.h"
#include "frame/translations.h"
#include "records/values.h"

#include <QHash>
#include <QStringView>

#include <cmath>
#include <cstdint>
#include <utility>

namespace calvera {

namespace {

bool isAscii(const QString& s) {
    for (QChar c : s)
        if (c.unicode() >= 0x80) return false;
    return true;
}
// True when b is the very text a was taken from: a kept copy shares the original's buffer, so
// that buffer is neither freed nor reused while it is kept, and any edit detaches the original.
bool sameText(const QString& a, const QString& b) { return a.constData() == b.constData() && a.size() == b.size(); }

QString plainWhole(double x) {
    if (std::isfinite(x) && std::fabs(x) < 9.2e18) return QString::number(qint64(x));
    return formatQty(x);
}

// The first run of digits in s, with a following "." or "," and digits: "500", "2.5", "1,5".
QStringView strengthNumber(const QString& s) {
    auto digit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    const qsizetype n = s.size();
    qsizetype a = 0;
    while (a < n && !digit(s[a])) ++a;
    if (a == n) return {};
    qsizetype b = a;
    while (b < n && digit(s[b])) ++b;
    if (b + 1 < n && (s[b] == u'.' || s[b] == u',') && digit(s[b + 1])) {
        b += 2;
        while (b < n && digit(s[b])) ++b;
    }
    return QStringView(s).mid(a, b - a);
}

// name holds number with neither side touching a digit, "." or ",".
bool standsAsNumber(const QString& name, QStringView number) {
    auto touching = [](QChar c) { return (c >= u'0' && c <= u'9') || c == u'.' || c == u','; };
    for (qsizetype from = 0;;) {
        const qsizetype k = QStringView(name).indexOf(number, from);
        if (k < 0) return false;
        const qsizetype end = k + number.size();
        if ((k == 0 || !touching(name[k - 1])) && (end == name.size() || !touching(name[end])))
            return true;
        from = k + 1;
    }
}

// lower(text) contains lower(part), without lower-cased copies when both are ASCII (where
// ignoring case is lower-casing). textAscii: whether text is ASCII, found once by the caller.
bool containsLowered(const QString& text, bool textAscii, const QString& part) {
    if (!textAscii || !isAscii(part)) return text.toLower().contains(part.toLower());
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    const qsizetype n = part.size();
    if (n == 0) return true;
    if (n > text.size()) return false;
    const char16_t* t = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* p = reinterpret_cast<const char16_t*>(part.constData());
    // The first character in either case; the rest only where it stands.
    const char16_t first = lower(p[0]);
    const char16_t firstUpper = first >= u'a' && first <= u'z' ? char16_t(first - 32) : first;
    for (qsizetype i = 0, last = text.size() - n; i <= last; ++i) {
        if (t[i] != first && t[i] != firstUpper) continue;
        qsizetype j = 1;
        while (j < n && lower(t[i + j]) == lower(p[j])) ++j;
        if (j == n) return true;
    }
    return false;
}

QString describe(const Product& product) {
    const QString& name = product.name;
    const bool asciiName = isAscii(name);
    const bool showGeneric =
        !product.generic.isEmpty() && !containsLowered(name, asciiName, product.generic);
    bool showStrength =
        !product.strength.isEmpty() && !containsLowered(name, asciiName, product.strength);
    if (showStrength) {
        // Lower-casing neither makes nor removes digits, points or commas, so the number is
        // looked for in the name as stored.
        const QStringView number = strengthNumber(product.strength);
        showStrength = number.isEmpty() || !standsAsNumber(name, number);
    }
    if (!showGeneric && !showStrength) return product.form;  // shares the stored text

    const QString& generic = showGeneric ? product.generic : QString();
    const QString& strength = showStrength ? product.strength : QString();
    const QString& form = product.form;
    QString out;
    out.reserve(generic.size() + strength.size() + form.size() + 4);
    out += generic;
    if (!generic.isEmpty() && !strength.isEmpty()) out += QLatin1Char(' ');
    out += strength;
    if (!form.isEmpty()) {
        out += QStringLiteral(" \u00B7 ");
        out += form;
    }
    return out;
}

// The lines of the products described lately, per thread: the cart's totals describe every line
// on each change of the cart, and so do the lists on each repaint. An item is used only while
// the product's four texts are the very texts it was made from (see sameText; the item's copies
// keep those buffers alive), so it is never stale.
class DescriptionMemo {
public:
    QString of(const Product& p) {
        auto it = items_.find(&p);
        if (it != items_.end() && sameText(it->name, p.name) && sameText(it->generic, p.generic) &&
            sameText(it->strength, p.strength) && sameText(it->form, p.form))
            return it->line;
        if (it == items_.end() && items_.size() >= kMost) items_.clear();
        Item item{p.name, p.generic, p.strength, p.form, describe(p)};
        QString line = item.line;
        items_.insert(&p, std::move(item));
        return line;
    }

private:
    static constexpr qsizetype kMost = 4096;
    struct Item {
        QString name, generic, strength, form, line;
    };
    QHash<const Product*, Item> items_;
};

}  // namespace

QString productDescription(const Product& product) {
    thread_local DescriptionMemo memo;
    return memo.of(product);
}

QString stockText(const Product& product) {
    const QString unit = translate(product.unit);
    const double stock = product.stock;
    // The numbers keep their sign in front of the digits in a right-to-left language.
    if (product.packSize <= 1) return leftToRightText(formatQty(stock)) + QLatin1Char(' ') + unit;
    // Whole packs toward zero, forgiving a millionth of a pack of binary error.
    const double whole = stock >= 0 ? std::floor(stock + 0.000001) : std::ceil(stock - 0.000001);
    const int64_t loose = roundHalfAway((stock - whole) * double(product.packSize));
    if (loose != 0)
        return translateWith(QStringLiteral("{packs} + {units} units"),
                             {{QStringLiteral("packs"), leftToRightText(plainWhole(whole))},
                              {QStringLiteral("units"), leftToRightText(QString::number(loose))}});
    return leftToRightText(plainWhole(whole)) + QLatin1Char(' ') + unit;
}

}  // namespace calvera
