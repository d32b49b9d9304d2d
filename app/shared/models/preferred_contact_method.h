#pragma once

#include <QString>

#include <optional>

namespace orvello {

enum class PreferredContactMethod { email, phone, whatsapp, signal, telegram, any };

QString preferredContactMethodName(PreferredContactMethod method);
QString label(PreferredContactMethod method);
QString toString(PreferredContactMethod method);
// Null stays null; a name that is not a value (matched exactly) is `any`.
std::optional<PreferredContactMethod> preferredContactMethodFromFirestore(const std::optional<QString>& name);

} // namespace orvello
