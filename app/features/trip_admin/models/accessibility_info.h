#pragma once

#include "platform/docstore/value.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace orvello {

// Accessibility and special needs (the map under `accessibility`). Stored
// plain.
class AccessibilityInfo {
public:
    bool mobilityAssistanceRequired = false;
    QStringList dietaryRequirements;
    std::optional<QString> languageNeeds;
    std::optional<QString> other;
    // For the security declaration at the airport.
    bool medicationInHandLuggage = false;

    // Nothing needed: both flags off, no diet, no texts.
    bool isEmpty() const;

    // The flags and the diet list are always written, unset texts never.
    docstore::Map toMap() const;
    // Never fails: a missing key, or a value of another kind, reads as the
    // default (flags off, lists empty, texts unset).
    static AccessibilityInfo fromMap(const docstore::Map& map);

    friend bool operator==(const AccessibilityInfo&, const AccessibilityInfo&) = default;
};

} // namespace orvello
