/*
 * Checks a new password against fixed rules in order and returns the message for the first one
 * broken, or nothing when all hold.
 */
#include "app/features/auth/password_rules.h"

#include <algorithm>

namespace orvello {

std::optional<QString> validatePassword(const QString& password)
{
    const auto any = [&password](auto test) { return std::any_of(password.cbegin(), password.cend(), test); };
    const auto upper = [](QChar c) { return c >= u'A' && c <= u'Z'; };
    const auto lower = [](QChar c) { return c >= u'a' && c <= u'z'; };
    const auto digit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    if (password.size() < 10)
        return QStringLiteral("Password must be at least 10 characters");
    if (!any(upper))
        return QStringLiteral("Password must include an uppercase letter");
    if (!any(lower))
        return QStringLiteral("Password must include a lowercase letter");
    if (!any(digit))
        return QStringLiteral("Password must include a number");
    // Special means anything outside the three ASCII ranges, so a space or an accented letter
    // counts: "Abcdefgh1é" has ten characters and passes.
    if (!any([&](QChar c) { return !upper(c) && !lower(c) && !digit(c); }))
        return QStringLiteral("Password must include a special character");
    return std::nullopt;
}

} // namespace orvello
