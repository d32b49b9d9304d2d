#pragma once

// Readers for the location documents, which refuse a value of the wrong
// type instead of taking a default for it: the live lists leave such a
// document out (a missing key still takes its default).

#include "app/shared/models/document_fields.h"
#include "platform/docstore/value.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace orvello::location_fields {

// Null when the key is missing or holds null; `bad` is set when it holds a
// value of another kind than asked for.
class StrictReader {
public:
    explicit StrictReader(const docstore::Map& data)
        : data_(data)
    {
    }
    bool bad() const { return bad_; }

    std::optional<double> number(const char* key)
    {
        const docstore::Value* v = fields::find(data_, key);
        if (!v)
            return std::nullopt;
        if (!v->isNumber())
            return fail<double>();
        return v->toDouble();
    }
    std::optional<bool> boolean(const char* key)
    {
        const docstore::Value* v = fields::find(data_, key);
        if (!v)
            return std::nullopt;
        if (!v->isBool())
            return fail<bool>();
        return v->toBool();
    }
    std::optional<QString> text(const char* key)
    {
        const docstore::Value* v = fields::find(data_, key);
        if (!v)
            return std::nullopt;
        if (!v->isString())
            return fail<QString>();
        return v->toString();
    }
    // A pending server time (a transform) reads as missing.
    std::optional<QDateTime> time(const char* key)
    {
        const docstore::Value* v = fields::find(data_, key);
        if (!v || v->isTransform())
            return std::nullopt;
        const auto t = v->asTimestamp();
        if (!t)
            return fail<QDateTime>();
        return fields::fromTimestamp(*t);
    }
    std::optional<QStringList> ids(const char* key)
    {
        const docstore::Value* v = fields::find(data_, key);
        if (!v)
            return std::nullopt;
        if (!v->isArray())
            return fail<QStringList>();
        QStringList out;
        for (const docstore::Value& e : v->toArray()) {
            if (!e.isString())
                return fail<QStringList>();
            out << e.toString();
        }
        return out;
    }

private:
    template <typename T>
    std::optional<T> fail()
    {
        bad_ = true;
        return std::nullopt;
    }
    const docstore::Map& data_;
    bool bad_ = false;
};

} // namespace orvello::location_fields
