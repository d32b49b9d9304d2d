#include "platform/docstore/local/doc_path.h"

#include "platform/docstore/document_ops.h"
#include "platform/docstore/errors.h"

namespace docstore {

DocPath splitDocumentPath(const QString& path)
{
    // One pass over the bytes: this runs for every read and write. '/' and
    // '.' are single bytes in UTF-8, so segments split as in the text.
    // An unpaired surrogate would become "?" in UTF-8, and so another
    // document's id.
    if (!ops::validUnicode(path))
        throw StoreError::invalidArgument(QStringLiteral("Invalid document path \"%1\": it is not valid Unicode").arg(path.left(64)));
    DocPath out;
    out.utf8 = path.toUtf8();
    const qsizetype n = out.utf8.size();
    const char* c = out.utf8.constData();
    int segments = 0;
    qsizetype lastSlash = -1, previousSlash = -1;
    for (qsizetype start = 0; start <= n;) {
        qsizetype end = start;
        while (end < n && c[end] != '/')
            ++end;
        const qsizetype len = end - start;
        if (len == 0 || (len == 1 && c[start] == '.') || (len == 2 && c[start] == '.' && c[start + 1] == '.'))
            throw StoreError::invalidArgument(QStringLiteral("Invalid document path \"%1\"").arg(path));
        if (len > ops::kMaxIdBytes)
            throw StoreError::invalidArgument(QStringLiteral("Invalid document path \"%1...\": an id takes %2 bytes, at most %3 are allowed")
                    .arg(path.left(64)).arg(len).arg(ops::kMaxIdBytes));
        ++segments;
        if (end < n) {
            previousSlash = lastSlash;
            lastSlash = end;
        }
        start = end + 1;
    }
    if (segments < 2 || segments % 2 != 0)
        throw StoreError::invalidArgument(QStringLiteral("\"%1\" is not a document path").arg(path));
    out.parent = QByteArrayView(c, lastSlash);
    out.id = QByteArrayView(c + lastSlash + 1, n - lastSlash - 1);
    out.collectionId = QByteArrayView(c + previousSlash + 1, lastSlash - previousSlash - 1);
    return out;
}

} // namespace docstore
