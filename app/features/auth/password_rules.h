#pragma once

#include <QString>

#include <optional>

namespace orvello {

// The hint under every field where a new password is chosen.
inline const QString kNewPasswordHint = QStringLiteral("At least 10 characters with uppercase, lowercase, number and special character.");

// The rule for a new password (registration, password reset): the message of
// the first condition it fails, or nothing when it passes. Letters and
// digits are the plain ASCII ranges, so a space, punctuation or an accented
// letter counts as a special character; the length is in UTF-16 code units.
std::optional<QString> validatePassword(const QString& password);

} // namespace orvello
