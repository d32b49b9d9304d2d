/*
 * Parses dotted text into a list of map keys, builds such lists verbatim, and writes them back as
 * text. The parsing constructor walks the text once, with backticks switching it into a mode where
 * dots and reserved characters are ordinary, and throws "invalid-argument" on malformed input. The
 * other methods work on the key list alone and return new paths instead of changing their own.
 * Text from toString() parses back to the same keys, provided none is empty.
 */
#include "platform/docstore/field_path.h"

#include "platform/docstore/errors.h"
#include "platform/docstore/value.h"

#include <algorithm>

namespace docstore {

namespace {

// Parsing the plain text "__name__" gives the same path as documentId(), so isDocumentId() accepts
// both.
const QString kDocumentIdKey = QStringLiteral("__name__");

// Stricter than the parser, and ASCII only: "1a" and "a-b" parse without quotes, yet toString()
// quotes them.
bool isPlainIdentifier(const QString& key)
{
    if (key.isEmpty())
        return false;
    for (qsizetype i = 0; i < key.size(); ++i) {
        const char16_t c = key[i].unicode();
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
        const bool digit = c >= u'0' && c <= u'9';
        if (!(letter || (digit && i > 0)))
            return false;
    }
    return true;
}

// Characters that only a quoted key may hold: dotted text given by a caller
// could otherwise be mistaken for one of the store's other path syntaxes.
bool reserved(QChar c)
{
    switch (c.unicode()) {
    case u'~':
    case u'*':
    case u'/':
    case u'[':
    case u']': return true;
    default: return false;
    }
}

StoreError malformed(const QString& dotted, const QString& why)
{
    return StoreError::invalidArgument(QStringLiteral("Invalid field path \"%1\": %2").arg(dotted, why));
}

} // namespace

FieldPath::FieldPath(const QString& dotted)
{
    if (dotted.isEmpty())
        throw malformed(dotted, QStringLiteral("it is empty"));
    // Most paths name one plain key: kept as given, without a copy.
    const bool plain = std::none_of(dotted.cbegin(), dotted.cend(), [](QChar c) { return c == u'.' || c == u'`' || reserved(c); });
    if (plain) {
        segments_ << dotted;
        return;
    }
    QString current;
    bool quoted = false; // inside backticks
    // Stays set after the closing backtick until the next dot, which is how text or a second quote
    // after a quoted key gets rejected.
    bool segmentWasQuoted = false;
    for (qsizetype i = 0; i < dotted.size(); ++i) {
        const QChar c = dotted[i];
        if (quoted) {
            if (c == u'\\') {
                if (i + 1 >= dotted.size())
                    throw malformed(dotted, QStringLiteral("it ends in an escape"));
                // Takes the next character whatever it is and steps past it, so an escaped
                // backtick does not close the key.
                current += dotted[++i];
            } else if (c == u'`') {
                quoted = false;
            } else {
                current += c;
            }
            continue;
        }
        if (c == u'.') {
            if (current.isEmpty() && !segmentWasQuoted)
                throw malformed(dotted, QStringLiteral("it has an empty key"));
            segments_ << current;
            current.clear();
            segmentWasQuoted = false;
        } else if (c == u'`') {
            if (!current.isEmpty() || segmentWasQuoted)
                throw malformed(dotted, QStringLiteral("a backtick may only open a key"));
            quoted = true;
            segmentWasQuoted = true;
        } else {
            if (segmentWasQuoted)
                throw malformed(dotted, QStringLiteral("text follows a quoted key"));
            if (reserved(c))
                throw malformed(dotted, QStringLiteral("'%1' may only appear in a key quoted in backticks").arg(c));
            current += c;
        }
    }
    if (quoted)
        throw malformed(dotted, QStringLiteral("a backtick is not closed"));
    // Catches a trailing dot: "a." leaves the last key empty after the loop.
    if (current.isEmpty() && !segmentWasQuoted)
        throw malformed(dotted, QStringLiteral("it has an empty key"));
    segments_ << current;
    // An empty pair of backticks passes the earlier checks because segmentWasQuoted is set, so it
    // is rejected here.
    for (const QString& s : std::as_const(segments_)) {
        if (s.isEmpty())
            throw malformed(dotted, QStringLiteral("it has an empty key"));
    }
}

// Keys are not parsed: "a.b" stays one key holding a dot.
FieldPath FieldPath::of(const QStringList& segments)
{
    if (segments.isEmpty())
        throw StoreError::invalidArgument(QStringLiteral("A field path needs at least one key"));
    for (const QString& s : segments) {
        if (s.isEmpty())
            throw StoreError::invalidArgument(QStringLiteral("A field path key may not be empty"));
    }
    FieldPath p;
    p.segments_ = segments;
    return p;
}

FieldPath FieldPath::documentId() { return of({kDocumentIdKey}); }

bool FieldPath::isDocumentId() const { return segments_.size() == 1 && segments_.front() == kDocumentIdKey; }

FieldPath FieldPath::child(const QString& key) const
{
    FieldPath p = *this;
    p.segments_ << key;
    return p;
}

// The parent of a one-key path is the empty path, which is its own parent.
FieldPath FieldPath::parent() const
{
    FieldPath p = *this;
    if (!p.segments_.isEmpty())
        p.segments_.removeLast();
    return p;
}

// Whole keys are compared, so "a" is a prefix of "a.b" but not of "ab". A path is a prefix of
// itself, and the empty path of every path.
bool FieldPath::isPrefixOf(const FieldPath& other) const
{
    if (segments_.size() > other.segments_.size())
        return false;
    for (qsizetype i = 0; i < segments_.size(); ++i) {
        if (segments_[i] != other.segments_[i])
            return false;
    }
    return true;
}

QString FieldPath::toString() const
{
    QStringList parts;
    for (const QString& s : segments_) {
        if (isPlainIdentifier(s)) {
            parts << s;
        } else {
            QString q = s;
            // Backslashes must be doubled first; otherwise the one added before a backtick would
            // be doubled too, and the parser would take that backtick as the closing one.
            q.replace(u'\\', QStringLiteral("\\\\")).replace(u'`', QStringLiteral("\\`"));
            parts << u'`' + q + u'`';
        }
    }
    return parts.join(u'.');
}

// The first differing key decides; when there is none, the shorter path sorts first, so "a" comes
// before "a.b".
bool operator<(const FieldPath& a, const FieldPath& b)
{
    for (qsizetype i = 0; i < std::min(a.segments_.size(), b.segments_.size()); ++i) {
        if (const int c = Utf8Less::compareUtf8(a.segments_[i], b.segments_[i]))
            return c < 0;
    }
    return a.segments_.size() < b.segments_.size();
}

} // namespace docstore
