/*
 * Compares two decoded value trees and, where they differ, says at which place. One function
 * handles a pair of values and hands containers to the other two, which call it back for their
 * elements, so the three recurse together. The first difference ends the walk, and each level adds
 * its position to the message on the way out.
 */
#pragma once

#include "platform/docstore/document_ops.h"
#include "platform/docstore/query_definition.h"
#include "platform/docstore/storage_engine.h"
#include "platform/docstore/value.h"

#include <gtest/gtest.h>

// Type-strict equality of decoded values, transforms included (the store's
// own comparison does not look inside them), doubles bit for bit.
namespace wire_testing {

// Declared ahead because the container comparisons call it and it calls them.
inline ::testing::AssertionResult same(const docstore::Value& a, const docstore::Value& b);

inline ::testing::AssertionResult sameArrays(const docstore::Array& a, const docstore::Array& b)
{
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << a.size() << " elements against " << b.size();
    for (size_t i = 0; i < a.size(); ++i) {
        // The message grows from the inside out: {tags: [1, 2]} against {tags: [1, 3]} fails at
        // the leaf, then gains "at element 1" and "under tags".
        if (auto r = same(a[i], b[i]); !r)
            return r << " at element " << i;
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult sameMaps(const docstore::Map& a, const docstore::Map& b)
{
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << a.size() << " keys against " << b.size();
    // Walks both maps in step; the equal sizes checked above let the end of one stand for both.
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
        if (i->first != j->first)
            return ::testing::AssertionFailure() << "key " << i->first.toStdString() << " against " << j->first.toStdString();
        if (auto r = same(i->second, j->second); !r)
            return r << " under " << i->first.toStdString();
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult same(const docstore::Value& a, const docstore::Value& b)
{
    // Comes first so that the branches below can read b as whatever type a has.
    if (a.type() != b.type())
        return ::testing::AssertionFailure() << a.debugString().toStdString() << " against " << b.debugString().toStdString();
    if (a.isTransform()) {
        const auto *x = a.transform(), *y = b.transform();
        if (x->kind != y->kind)
            return ::testing::AssertionFailure() << "transforms of different kinds";
        if (auto r = sameArrays(x->elements, y->elements); !r)
            return r << " in a transform's elements";
        return same(x->operand, y->operand);
    }
    if (a.isArray())
        return sameArrays(a.toArray(), b.toArray());
    if (a.isMap())
        return sameMaps(a.toMap(), b.toMap());
    if (!docstore::ops::identical(a, b))
        return ::testing::AssertionFailure() << a.debugString().toStdString() << " against " << b.debugString().toStdString();
    return ::testing::AssertionSuccess();
}

} // namespace wire_testing
