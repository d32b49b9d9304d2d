#pragma once

#include <QString>
#include <QStringList>

namespace docstore {

// A path to a field inside a document: a list of map keys. Parsed from
// dotted text ("members.abc.role") where a key holding a dot, a backtick or
// one of ~ * / [ ] is quoted in backticks (`a.b`, with \` and \\ inside),
// or built verbatim with of().
class FieldPath {
public:
    FieldPath() = default;
    // Parses dotted text; throws StoreError("invalid-argument") when malformed.
    FieldPath(const QString& dotted);
    FieldPath(const char* dotted)
        : FieldPath(QString::fromUtf8(dotted))
    {
    }

    static FieldPath of(const QStringList& segments);
    // The document's id (ordering and filtering by it).
    static FieldPath documentId();

    const QStringList& segments() const { return segments_; }
    bool isEmpty() const { return segments_.isEmpty(); }
    bool isDocumentId() const;
    int size() const { return int(segments_.size()); }
    FieldPath child(const QString& key) const;
    FieldPath parent() const;
    bool isPrefixOf(const FieldPath& other) const;
    // The canonical dotted form; keys that are not plain identifiers are
    // quoted.
    QString toString() const;

    friend bool operator==(const FieldPath&, const FieldPath&) = default;
    friend bool operator<(const FieldPath& a, const FieldPath& b);

private:
    QStringList segments_;
};

} // namespace docstore
