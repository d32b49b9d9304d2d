#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace docstore {

// A document path in UTF-8 with its parts as slices of it, bound into
// statements without copies.
struct DocPath {
    QByteArray utf8;
    QByteArrayView parent;
    QByteArrayView id;
    QByteArrayView collectionId;
};

// Throws "invalid-argument" unless the path is valid Unicode with an even
// number of segments, none empty, "." or "..", each at most the id limit.
DocPath splitDocumentPath(const QString& path);

} // namespace docstore
