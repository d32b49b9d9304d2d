/*
 * Checks typed account details: the e-mail test answers yes or no, while the name test throws.
 */
#include "platform/auth/account_checks.h"

#include "platform/auth/auth.h"

#include <QRegularExpression>

namespace platform {

bool isValidEmailAddress(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^[a-zA-Z0-9.!#$%&'*+/=?^_`{|}~-]+@[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?(?:\.[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?)*\.[a-zA-Z]{2,}$)"));
    return pattern.match(text.trimmed()).hasMatch();
}

void checkDisplayName(const QString& name)
{
    // size() counts UTF-16 units, so a character outside the basic plane, such as many emoji,
    // counts as two.
    if (name.size() > kMaxDisplayNameLength)
        throw AuthError(QStringLiteral("invalid-argument"),
            QStringLiteral("The name is longer than %1 characters.").arg(kMaxDisplayNameLength));
    for (const QChar c : name) {
        // The two separators have Unicode categories of their own, so the control test alone would
        // miss them.
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            throw AuthError(QStringLiteral("invalid-argument"), QStringLiteral("The name may not hold line breaks or control characters."));
    }
}

} // namespace platform
