#pragma once

// Readers for documents that must be read whole or not at all. Unlike the
// lenient readers of document_fields.h, a stored value of the wrong kind
// marks the whole document unreadable (`ok()` turns false): a list whose
// counter is a text, or a group whose members are numbers, was not written
// by this app, and guessing at it would show what nobody stored. The caller
// leaves such a document out and still shows the others.

#include "platform/docstore/value.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace orvello::fields {

class StrictFields {
public:
    explicit StrictFields(const docstore::Map& data)
        : data_(data)
    {
    }

    // False once any read met a value of the wrong kind.
    bool ok() const { return ok_; }
    // For a caller's own check that finds the document unreadable.
    void fail() { ok_ = false; }

    // Absent and null alike give nothing.
    std::optional<QString> text(const char* key);
    // A whole number; a double with no fraction counts, as some clients
    // write every number that way.
    std::optional<qint64> whole(const char* key);
    std::optional<double> number(const char* key);
    std::optional<bool> boolean(const char* key);
    std::optional<QDateTime> time(const char* key);
    // A list of texts; any other element marks the document unreadable.
    std::optional<QStringList> texts(const char* key);

protected:
    const docstore::Value* present(const char* key) const;
    const docstore::Map& data() const { return data_; }

private:
    const docstore::Map& data_;
    bool ok_ = true;
};

} // namespace orvello::fields
