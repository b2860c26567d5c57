/*
 * Turns the bytes of one XML part into start, end, text and done tokens, checking the syntax as it
 * goes and decoding only on request. next() looks at the byte at pos_ and hands over to the
 * routine for that construct, which checks it, notes where it stands as byte offsets, and moves
 * pos_ past it. The attribute and text getters decode from those offsets later and rely on the
 * checks having passed. They have to be called while their token is current, because later tokens
 * overwrite the offsets.
 */
#include "catalogue/xml_scanner.h"

#include "catalogue/import_types.h"

#include <QStringDecoder>

#include <array>
#include <cstring>

namespace calvera {

namespace {

// What a byte is to character data: nothing to note, the start of markup, a reference, a carriage
// return, a character XML does not allow, or part of a multi-byte character.
enum TextClass : unsigned char { plain, markup, ampersand, carriageReturn, forbidden, wide };

// The order matters: the whole control range is marked forbidden first, then tab, line feed and
// carriage return are taken out of it. Bytes not assigned here stay zero, which is plain, the
// first enumerator.
constexpr std::array<unsigned char, 256> textClasses() {
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[size_t(c)] = forbidden;
    t['\t'] = plain;
    t['\n'] = plain;
    t['\r'] = carriageReturn;
    t['<'] = markup;
    t['&'] = ampersand;
    for (int c = 0x80; c < 0x100; ++c) t[size_t(c)] = wide;
    return t;
}
constexpr std::array<unsigned char, 256> kTextClass = textClasses();

bool isSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// Bytes from 0x80 up count as name bytes, so a multi-byte name is taken whole without being
// decoded.
bool isNameStart(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}
bool isNameChar(unsigned char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// A character XML 1.0 allows.
bool isXmlChar(uint32_t v) {
    // The gaps matter: 0, the surrogates D800 to DFFF, and FFFE and FFFF are left out, so a
    // reference cannot put half a surrogate pair into a text.
    return v == 0x9 || v == 0xA || v == 0xD || (v >= 0x20 && v <= 0xD7FF) || (v >= 0xE000 && v <= 0xFFFD) ||
           (v >= 0x10000 && v <= 0x10FFFF);
}

// True when the bytes hold "<!" followed by "doctype" or "entity", in any mix of upper and lower
// case. A '!' is rare in a part, so the search goes from one to the next.
bool holdsDeclaration(const QByteArray& bytes) {
    const char* data = bytes.constData();
    const qsizetype size = bytes.size();
    // Starts at 1 because the test below reads the byte before the '!'.
    for (qsizetype at = 1; at < size;) {
        const void* hit = std::memchr(data + at, '!', size_t(size - at));
        if (!hit) break;
        at = static_cast<const char*>(hit) - data;
        if (data[at - 1] == '<') {
            for (const char* word : {"doctype", "entity"}) {
                const qsizetype n = qsizetype(std::strlen(word));
                // The length is tested first so that a "<!" near the end of the part does not make
                // the comparison read past it.
                if (at + 1 + n <= size && qstrnicmp(data + at + 1, word, size_t(n)) == 0) return true;
            }
        }
        ++at;
    }
    return false;
}

// Appends UTF-8 bytes to out, malformed sequences as U+FFFD (a byte-order mark is kept).
void appendUtf8(QString& out, const char* data, qsizetype n) {
    if (n <= 0) return;
    qsizetype ascii = 0;
    while (ascii < n && static_cast<unsigned char>(data[ascii]) < 0x80) ++ascii;
    if (ascii == n) {
        out.append(QLatin1StringView(data, n));
        return;
    }
    const qsizetype old = out.size();
    out.resize(old + n);  // UTF-16 never takes more code units than UTF-8 takes bytes
    // Stateless makes a sequence cut off at the end of these bytes an error of this call, shown as
    // U+FFFD, instead of something held back for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QChar* end = decoder.appendToBuffer(out.data() + old, QByteArrayView(data, n));
    out.resize(end - out.constData());
}

void appendCodePoint(QString& out, uint32_t v) {
    if (v < 0x10000) {
        out.append(QChar(char16_t(v)));
    } else {
        const QChar pair[2] = {QChar::highSurrogate(v), QChar::lowSurrogate(v)};
        out.append(pair, 2);
    }
}

// The character of a reference already checked: "&lt;", "&#65;", "&#x41;".
uint32_t referenceValue(QByteArrayView ref) {
    if (ref.size() > 1 && ref[1] == '#') {
        const bool hex = ref.size() > 2 && ref[2] == 'x';
        uint32_t v = 0;
        // For "&#x41;" the loop runs from index 3 to just before the ';': 4, then 4 * 16 + 1 = 65,
        // an 'A'. It needs no overflow guard because reference() has already refused values above
        // 0x10FFFF.
        for (qsizetype i = hex ? 3 : 2; i < ref.size() - 1; ++i) {
            const char c = ref[i];
            const uint32_t d = c >= '0' && c <= '9' ? uint32_t(c - '0') : uint32_t((c | 0x20) - 'a' + 10);
            v = v * (hex ? 16 : 10) + d;
        }
        return v;
    }
    const QByteArrayView name = ref.sliced(1, ref.size() - 2);
    if (name == "lt") return '<';
    if (name == "gt") return '>';
    if (name == "amp") return '&';
    if (name == "apos") return '\'';
    // Only "quot" is left here, as reference() accepts just these five names.
    return '"';
}

}  // namespace

XmlScanner::XmlScanner(QByteArray part, QString label) : part_(std::move(part)), label_(std::move(label)) {
    if (holdsDeclaration(part_))
        throw ImportError(QStringLiteral("The XLSX file contains unsupported XML declarations."));
    // data_ points into the buffer of part_, so part_ must not be changed while the scanner lives.
    // It is set before the byte-order mark test because at() reads through it.
    data_ = part_.constData();
    size_ = part_.size();
    if (size_ >= 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) pos_ = 3;
    documentStart_ = pos_;
}

void XmlScanner::invalid() const {
    throw ImportError(QStringLiteral("The XLSX file contains invalid ") + label_ + QLatin1Char('.'));
}

// Each call overwrites localBegin_, so a caller that needs it copies it before the next name is
// read. For "x:row" at offset 10 the colon at 11 moves localBegin_ to 12; without a colon it stays
// at the name's start.
qsizetype XmlScanner::skipName(qsizetype i) {
    if (i >= size_ || !isNameStart(at(i))) invalid();
    localBegin_ = i;
    for (; i < size_ && isNameChar(at(i)); ++i)
        if (data_[i] == ':') localBegin_ = i + 1;
    return i;
}

XmlScanner::Token XmlScanner::next() {
    // startTag() has already passed the whole "<a/>" and counted the element as open, so its end
    // is produced here without moving pos_.
    if (endPending_) {
        endPending_ = false;  // the name stays the start tag's
        open_.pop_back();
        --depth_;
        return token_ = Token::end;
    }
    // Comments and processing instructions go round this loop without a token, but they still
    // split text: "a<!--x-->b" gives two text tokens, so a caller must append until the element
    // ends.
    for (;;) {
        if (pos_ >= size_) {
            // Running out of bytes is an end only after a root that has been closed; an empty part
            // or an element left open is refused.
            if (!rootSeen_ || depth_ > 0) invalid();
            return token_ = Token::done;
        }
        if (data_[pos_] != '<') {
            if (characters()) return token_ = Token::text;
            continue;
        }
        if (pos_ + 1 >= size_) invalid();
        const char c = data_[pos_ + 1];
        if (c == '/') return endTag();
        if (c == '?') {
            skipProcessingInstruction();
            continue;
        }
        if (c == '!') {
            if (view(pos_, std::min(size_, pos_ + 4)) == "<!--") {
                skipComment();
                continue;
            }
            if (view(pos_, std::min(size_, pos_ + 9)) == "<![CDATA[") return cdata();
            invalid();
        }
        return startTag();
    }
}

bool XmlScanner::characters() {
    qsizetype i = pos_;
    if (depth_ == 0) {
        // Outside the root only white space may stand.
        while (i < size_ && data_[i] != '<') {
            if (!isSpace(at(i))) invalid();
            ++i;
        }
        pos_ = i;
        return false;
    }
    // Stays true only if the bytes need no replacement, which lets appendText() decode the run in
    // one piece.
    bool plainText = true;
    for (;;) {
        while (i < size_ && kTextClass[at(i)] == plain) ++i;
        // Text running to the end of the part is still given as a token; the next call of next()
        // then refuses the unclosed element.
        if (i >= size_) break;
        const unsigned char k = kTextClass[at(i)];
        if (k == markup) break;
        if (k == ampersand) {
            plainText = false;
            i = reference(i);
        } else if (k == carriageReturn) {
            plainText = false;
            ++i;
        } else if (k == forbidden) {
            invalid();
        } else {
            ++i;  // a byte of a multi-byte character: the decoder reads it
        }
    }
    textBegin_ = pos_;
    textEnd_ = i;
    textIsCdata_ = false;
    textPlain_ = plainText;
    pos_ = i;
    return true;
}

qsizetype XmlScanner::reference(qsizetype i) const {
    ++i;  // past the '&'
    if (i < size_ && data_[i] == '#') {
        ++i;
        const bool hex = i < size_ && data_[i] == 'x';
        if (hex) ++i;
        const qsizetype digits = i;
        uint32_t v = 0;
        for (; i < size_; ++i) {
            const unsigned char c = at(i);
            uint32_t d;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f') d = (c | 0x20) - 'a' + 10;
            else break;
            // Without the cap a long number could wrap round 32 bits into an allowed character:
            // 4294967361 is 2^32 + 65 and would pass as 'A'. Capped, the largest step is 0x110000
            // * 16 + 15, which fits.
            v = std::min<uint32_t>(v * (hex ? 16 : 10) + d, 0x110000);  // past the last character stays past it
        }
        if (i == digits || i >= size_ || data_[i] != ';' || !isXmlChar(v)) invalid();
        return i + 1;
    }
    const qsizetype nameStart = i;
    while (i < size_ && isNameChar(at(i))) ++i;
    if (i >= size_ || data_[i] != ';') invalid();
    const QByteArrayView name = view(nameStart, i);
    if (name != "lt" && name != "gt" && name != "amp" && name != "apos" && name != "quot") invalid();
    return i + 1;
}

XmlScanner::Token XmlScanner::startTag() {
    if (rootSeen_ && depth_ == 0) invalid();  // a second root
    qsizetype i = pos_ + 1;
    nameBegin_ = i;
    i = skipName(i);
    nameEnd_ = i;
    // Copied now because reading the attribute names below overwrites localBegin_.
    nameLocal_ = localBegin_;
    attributesBegin_ = i;
    bool empty = false;
    for (;;) {
        const qsizetype before = i;
        while (i < size_ && isSpace(at(i))) ++i;
        if (i >= size_) invalid();
        if (data_[i] == '>') {
            attributesEnd_ = i++;
            break;
        }
        if (data_[i] == '/') {
            if (i + 1 >= size_ || data_[i + 1] != '>') invalid();
            attributesEnd_ = i;
            i += 2;
            empty = true;
            break;
        }
        // No white space was passed since the name or the last value, so a="1"b="2" is refused.
        if (i == before) invalid();  // attributes stand apart
        i = skipName(i);
        while (i < size_ && isSpace(at(i))) ++i;
        if (i >= size_ || data_[i] != '=') invalid();
        ++i;
        while (i < size_ && isSpace(at(i))) ++i;
        if (i >= size_ || (data_[i] != '"' && data_[i] != '\'')) invalid();
        const char quote = data_[i++];
        for (;;) {
            if (i >= size_) invalid();
            const unsigned char c = at(i);
            if (c == static_cast<unsigned char>(quote)) break;
            const unsigned char k = kTextClass[c];
            // A '<' may not stand in a value, while '>' may. The closing quote is tested before
            // this, so the other kind of quote is ordinary content.
            if (k == markup || k == forbidden) invalid();
            i = k == ampersand ? reference(i) : i + 1;
        }
        ++i;
    }
    // depth_ does not count this element yet, so 256 nested elements pass and the 257th is
    // refused.
    if (depth_ >= kXmlMaxDepth)
        throw ImportError(QStringLiteral("The XLSX file contains elements nested too deeply."));
    open_.push_back(OpenElement{nameBegin_, nameEnd_});
    ++depth_;
    rootSeen_ = true;
    endPending_ = empty;
    pos_ = i;
    return token_ = Token::start;
}

XmlScanner::Token XmlScanner::endTag() {
    qsizetype i = pos_ + 2;
    const qsizetype begin = i;
    i = skipName(i);
    const qsizetype end = i;
    while (i < size_ && isSpace(at(i))) ++i;
    if (i >= size_ || data_[i] != '>' || open_.empty()) invalid();
    const OpenElement open = open_.back();
    // Full names are compared, prefix included: "</row>" does not close "<x:row>".
    if (view(open.begin, open.end) != view(begin, end)) invalid();
    open_.pop_back();
    --depth_;
    nameBegin_ = begin;
    nameLocal_ = localBegin_;
    nameEnd_ = end;
    pos_ = i + 1;
    return token_ = Token::end;
}

XmlScanner::Token XmlScanner::cdata() {
    if (depth_ == 0) invalid();
    const qsizetype begin = pos_ + 9;
    for (qsizetype i = begin; i < size_;) {
        const void* hit = std::memchr(data_ + i, ']', size_t(size_ - i));
        if (!hit) break;
        i = static_cast<const char*>(hit) - data_;
        // Moving on one byte at a time finds the right end in "]]]>": the first ']' does not
        // match, the second does, and the first stays in the text.
        if (view(i, std::min(size_, i + 3)) == "]]>") {
            textBegin_ = begin;
            textEnd_ = i;
            textIsCdata_ = true;
            // In CDATA an '&' stands for itself, so only a carriage return calls for replacement.
            textPlain_ = std::memchr(data_ + begin, '\r', size_t(i - begin)) == nullptr;
            for (qsizetype j = begin; j < i; ++j)
                if (kTextClass[at(j)] == forbidden) invalid();
            pos_ = i + 3;
            return token_ = Token::text;
        }
        ++i;
    }
    invalid();
}

void XmlScanner::skipComment() {
    // The search starts after the opening "<!--", so its own dashes cannot close it: "<!-->" is
    // still open.
    for (qsizetype i = pos_ + 4; i < size_;) {
        const void* hit = std::memchr(data_ + i, '-', size_t(size_ - i));
        if (!hit) break;
        i = static_cast<const char*>(hit) - data_;
        if (view(i, std::min(size_, i + 3)) == "-->") {
            pos_ = i + 3;
            return;
        }
        ++i;
    }
    invalid();
}

void XmlScanner::skipProcessingInstruction() {
    const qsizetype target = pos_ + 2;  // skipName below leaves the current element's name alone
    const qsizetype targetEnd = skipName(target);
    // The XML declaration only at the very start.
    if (targetEnd - target == 3 && qstrnicmp(data_ + target, "xml", 3) == 0 && pos_ != documentStart_) invalid();
    if (targetEnd < size_ && data_[targetEnd] != '?' && !isSpace(at(targetEnd))) invalid();
    // Starts right at the target's end so that "<?a?>", with nothing after the target, closes too.
    for (qsizetype i = targetEnd; i < size_;) {
        const void* hit = std::memchr(data_ + i, '?', size_t(size_ - i));
        if (!hit) break;
        i = static_cast<const char*>(hit) - data_;
        if (i + 1 < size_ && data_[i + 1] == '>') {
            pos_ = i + 2;
            return;
        }
        ++i;
    }
    invalid();
}

// Reads the start tag again and passes f the name and the offsets of the undecoded value. The
// inner loops for the name and the opening quote have no bounds test, and the search for the
// closing quote expects a hit; both hold because startTag() went through the same bytes.
template <class F>
void XmlScanner::findAttribute(F f) const {
    // The tag was checked when it was read: names, '=', quotes and references are in order.
    qsizetype i = attributesBegin_;
    while (i < attributesEnd_) {
        while (i < attributesEnd_ && isSpace(at(i))) ++i;
        if (i >= attributesEnd_) return;
        const qsizetype nameBegin = i;
        while (isNameChar(at(i))) ++i;
        const qsizetype nameEnd = i;
        while (data_[i] != '"' && data_[i] != '\'') ++i;
        const char quote = data_[i++];
        const qsizetype valueBegin = i;
        const void* close = std::memchr(data_ + i, quote, size_t(attributesEnd_ - i));
        i = static_cast<const char*>(close) - data_;
        if (f(view(nameBegin, nameEnd), valueBegin, i)) return;
        ++i;
    }
}

// An attribute with an empty value returns true and appends nothing, which is how a caller tells
// it from a missing one; attribute() gives an empty text for both.
bool XmlScanner::appendAttribute(QByteArrayView name, QString& out) const {
    bool found = false;
    findAttribute([&](QByteArrayView n, qsizetype begin, qsizetype end) {
        if (n != name) return false;
        appendDecoded(out, begin, end, true);
        found = true;
        return true;
    });
    return found;
}

QString XmlScanner::attribute(QByteArrayView name) const {
    QString out;
    appendAttribute(name, out);
    return out;
}

QString XmlScanner::attributeByLocalName(QByteArrayView local) const {
    QString out;
    findAttribute([&](QByteArrayView n, qsizetype begin, qsizetype end) {
        const qsizetype colon = n.lastIndexOf(':');
        // A name without a prefix matches as well, so with id="5" r:id="rId1" asking for "id"
        // gives "5", the first in the tag.
        if ((colon < 0 ? n : n.sliced(colon + 1)) != local) return false;
        appendDecoded(out, begin, end, true);
        return true;
    });
    return out;
}

void XmlScanner::appendText(QString& out) const {
    if (textPlain_) {
        appendUtf8(out, data_ + textBegin_, textEnd_ - textBegin_);
        return;
    }
    if (textIsCdata_) {
        // Only line ends to normalise.
        qsizetype run = textBegin_;
        // For "a", CR, LF, "b" the CR at 1 appends "a" and a line feed, the LF at 2 is skipped,
        // and the run starts again at 3 with "b".
        for (qsizetype i = textBegin_; i < textEnd_; ++i) {
            if (data_[i] != '\r') continue;
            appendUtf8(out, data_ + run, i - run);
            out.append(QLatin1Char('\n'));
            if (i + 1 < textEnd_ && data_[i + 1] == '\n') ++i;
            run = i + 1;
        }
        appendUtf8(out, data_ + run, textEnd_ - run);
        return;
    }
    appendDecoded(out, textBegin_, textEnd_, false);
}

// Copies unchanged runs whole and cuts them only at ASCII bytes, so a multi-byte character is not
// split between two decoder calls.
void XmlScanner::appendDecoded(QString& out, qsizetype begin, qsizetype end, bool attribute) const {
    qsizetype run = begin;
    for (qsizetype i = begin; i < end;) {
        const char c = data_[i];
        if (c == '&') {
            appendUtf8(out, data_ + run, i - run);
            const void* semicolon = std::memchr(data_ + i, ';', size_t(end - i));
            const qsizetype after = static_cast<const char*>(semicolon) - data_ + 1;
            appendCodePoint(out, referenceValue(view(i, after)));
            // Goes on after the ';', so a decoded character is not read again: "&amp;lt;" gives
            // the text "&lt;", and "&#10;" in an attribute stays a line feed where a raw one
            // becomes a space.
            i = run = after;
        } else if (c == '\r' || (attribute && (c == '\n' || c == '\t'))) {
            appendUtf8(out, data_ + run, i - run);
            out.append(QLatin1Char(attribute ? ' ' : '\n'));
            // A CR LF pair counts as one line end, giving one line feed in text or one space in an
            // attribute.
            if (c == '\r' && i + 1 < end && data_[i + 1] == '\n') ++i;
            i = run = i + 1;
        } else {
            ++i;
        }
    }
    appendUtf8(out, data_ + run, end - run);
}

}  // namespace calvera
