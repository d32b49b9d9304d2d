#pragma once

#include "platform/docstore/value.h"

#include <initializer_list>
#include <utility>

// A stored map written inline in a test: {{"key", Value(…)}, …}.
inline docstore::Map mapOf(std::initializer_list<std::pair<const char*, docstore::Value>> entries)
{
    docstore::Map m;
    for (const auto& [k, v] : entries)
        m[QString::fromLatin1(k)] = v;
    return m;
}
