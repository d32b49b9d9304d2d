#pragma once

#include "platform/docstore/value.h"

#include <QByteArray>
#include <QByteArrayView>

// The stored forms of values: a compact tagged encoding for whole documents,
// and an order-preserving encoding for index keys (comparing two keys with
// memcmp orders them as Value::compare orders the values).
namespace docstore::codec {

QByteArray encodeDocument(const Map& data);
// Throws StoreError("data-loss") when `bytes` is not a well-formed document.
Map decodeDocument(QByteArrayView bytes);
// Throws as decodeDocument() would, without building the document: bytes
// that pass decode later without an error.
void checkDocument(QByteArrayView bytes);

// Index keys longer than this are cut; a cut key still orders correctly
// against others, only ties need a look at the documents.
inline constexpr qsizetype kMaxKeyBytes = 512;

QByteArray indexKey(const Value& value);
// Whether values other than the one `key` was made from make the same key
// (numbers too large to be exact as doubles, arrays and maps), as
// keyShared() answers for the value itself.
bool keySharedByOtherValues(QByteArrayView key);
// The first key of the value's type class and the first key past it.
QByteArray classStart(const Value& value);
QByteArray classEnd(const Value& value);

} // namespace docstore::codec
