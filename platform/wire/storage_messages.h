#pragma once

#include "platform/storage/object_storage.h"

#include <QCborMap>
#include <QCborValue>

// The object storage's values as the "storage.*" operations carry them
// (protocol.h).
namespace wire {

QCborMap toCbor(const platform::ObjectMetadata& meta);
// WireError ("invalid-argument") when a field is missing or of another type.
platform::ObjectMetadata objectMetadataFromCbor(const QCborValue& cbor);

QCborMap toCbor(const platform::ListResult& list);
platform::ListResult listResultFromCbor(const QCborValue& cbor);

} // namespace wire
