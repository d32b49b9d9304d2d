#pragma once

#include <QString>

namespace platform {

// What a person types for an account, checked alike by the app's forms, the
// account service and the server, so that nothing the app would refuse is
// stored by a client that skips the forms.

// Whether the trimmed text is a whole e-mail address: a local part of ASCII
// letters, digits and . ! # $ % & ' * + / = ? ^ _ ` { | } ~ -, an "@", and
// dotted labels of letters, digits and inner hyphens (at most 63 each)
// ending in a label of two letters or more. "a@b" is not: the mail worker
// could never deliver to it.
bool isValidEmailAddress(const QString& text);

// The longest display name an account keeps.
inline constexpr qsizetype kMaxDisplayNameLength = 256;

// Throws AuthError "invalid-argument" for a name longer than
// kMaxDisplayNameLength or holding a control character or a line or
// paragraph separator: the name goes into mail subjects and one-line labels,
// where a line break would start something else. Empty is fine (no name).
void checkDisplayName(const QString& name);

} // namespace platform
