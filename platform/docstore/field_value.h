#pragma once

#include "platform/docstore/value.h"

namespace docstore {

// Field transforms, usable as values inside the maps given to set, merge
// and update.
class FieldValue {
public:
    // The store's clock when the write commits.
    static Value serverTimestamp();
    // Removes the field (merge and update only).
    static Value deleteField();
    // Appends each element not already present.
    static Value arrayUnion(Array elements);
    // Removes every occurrence of each element.
    static Value arrayRemove(Array elements);
    // Integer + integer stays an integer; anything else becomes a double. A
    // missing or non-numeric field counts as 0.
    static Value increment(qint64 by);
    static Value increment(int by) { return increment(qint64(by)); }
    static Value increment(double by);
};

} // namespace docstore
