#pragma once
// One XML part of an XLSX workbook read as a stream of tokens straight from its bytes, for the
// workbook reader. The part is already whole in memory (inflated within the archive's limits), so
// it is scanned once from start to end: no token is ever scanned twice, nothing is decoded that the
// reader does not ask for, and a part that is not UTF-8 is not converted before it is read.
//
// Bounds: elements nest at most kXmlMaxDepth deep (deeper, ImportError "The XLSX file contains
// elements nested too deeply."); what is kept per open element is where its name stands in the
// part, and nothing is kept per attribute (an attribute is found by reading the start tag again).
// The work is linear in the part's bytes; the memory is the part plus what the caller decodes.
//
// What is read: the bytes are UTF-8 (a leading byte-order mark skipped), whatever the declaration
// says; malformed sequences in a text decode to U+FFFD, as QString::fromUtf8 decodes them. Names
// are taken as written, without namespace processing; elements are compared by local name (the
// part after the last colon), attributes by their full name. Text and attribute values decode the
// five predefined entities and character references, and line ends as XML reads them (CR LF and a
// lone CR become LF; in attribute values tab, LF and CR become spaces). Refused as not well-formed
// ("The XLSX file contains invalid {label}."): mismatched or unclosed elements, a second root or
// text outside the root, a malformed tag, attribute, comment, processing instruction or CDATA
// section, an unknown entity, a reference to a character XML does not allow, control characters,
// and any other markup declaration. Repeated attributes are not refused: the first one counts.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <utility>
#include <vector>

namespace calvera {

// The deepest element nesting a workbook part may have: real parts nest below 10.
inline constexpr int kXmlMaxDepth = 256;

class XmlScanner {
public:
    enum class Token { start, end, text, done };

    // Refuses at once a part holding "<!DOCTYPE" or "<!ENTITY" in any case, anywhere:
    // ImportError "The XLSX file contains unsupported XML declarations.".
    XmlScanner(QByteArray part, QString label);

    // Moves to the next start element, end element or run of text (comments and processing
    // instructions are passed over); Token::done at the end of a well-formed part. An empty
    // element gives a start and then an end. ImportError when the part is not well-formed or
    // nests too deeply.
    Token next();

    bool isStart() const { return token_ == Token::start; }
    bool isEnd() const { return token_ == Token::end; }
    bool isText() const { return token_ == Token::text; }
    bool isStart(QByteArrayView local) const { return isStart() && localName() == local; }
    bool isEnd(QByteArrayView local) const { return isEnd() && localName() == local; }
    // The element depth after the token: a start element is at depth(), its end leaves depth() - 1.
    int depth() const { return depth_; }
    // The current element's name as written, and the part of it after its last colon.
    QByteArrayView name() const { return view(nameBegin_, nameEnd_); }
    QByteArrayView localName() const { return view(nameLocal_, nameEnd_); }

    // The value of the current start element's first attribute named name (its full name), decoded
    // into out after what out holds; false, with out unchanged, when it has none.
    bool appendAttribute(QByteArrayView name, QString& out) const;
    // The same as a new text, empty when there is none.
    QString attribute(QByteArrayView name) const;
    // The value of the first attribute whose local name is local, or an empty text.
    QString attributeByLocalName(QByteArrayView local) const;

    // The current text, decoded, appended to out.
    void appendText(QString& out) const;
    // The bytes the current text takes in the part: its decoded length is at most this.
    qsizetype textBytes() const { return textEnd_ - textBegin_; }

private:
    [[noreturn]] void invalid() const;
    QByteArrayView view(qsizetype begin, qsizetype end) const { return QByteArrayView(data_ + begin, end - begin); }
    unsigned char at(qsizetype i) const { return static_cast<unsigned char>(data_[i]); }

    Token startTag();
    Token endTag();
    Token cdata();
    void skipComment();
    void skipProcessingInstruction();
    // Character data from pos_ to the next '<'; text outside the root must be white space.
    bool characters();
    // Checks the reference at i (an '&') and gives the position after its ';'.
    qsizetype reference(qsizetype i) const;
    // The end of the name at i (invalid when there is none); localBegin_ is where its local part starts.
    qsizetype skipName(qsizetype i);
    // Calls f(name, raw value) for each attribute of the current start tag until it returns true.
    template <class F>
    void findAttribute(F f) const;
    void appendDecoded(QString& out, qsizetype begin, qsizetype end, bool attribute) const;

    QByteArray part_;
    const char* data_ = nullptr;
    qsizetype size_ = 0;
    QString label_;

    qsizetype pos_ = 0;
    qsizetype documentStart_ = 0;  // after a byte-order mark
    Token token_ = Token::done;
    int depth_ = 0;
    bool rootSeen_ = false;
    bool endPending_ = false;  // an empty element's end comes next
    qsizetype nameBegin_ = 0, nameLocal_ = 0, nameEnd_ = 0;
    qsizetype localBegin_ = 0;  // set by skipName
    qsizetype attributesBegin_ = 0, attributesEnd_ = 0;
    qsizetype textBegin_ = 0, textEnd_ = 0;
    bool textIsCdata_ = false;
    bool textPlain_ = true;  // no reference and no carriage return: decodes as it stands
    struct OpenElement {
        qsizetype begin, end;
    };
    std::vector<OpenElement> open_;  // where the names of the open elements stand
};

}  // namespace calvera
