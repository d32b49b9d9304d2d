#include "app/features/auth/password_rules.h"

#include <gtest/gtest.h>

using orvello::validatePassword;

TEST(PasswordRules, TheFirstUnmetConditionGivesItsMessage)
{
    const std::vector<std::pair<QString, std::optional<QString>>> cases = {
        {QStringLiteral("Abcdefgh1!"), std::nullopt},
        {QStringLiteral("Abcdefg1!"), QStringLiteral("Password must be at least 10 characters")},
        // Fails everything: the length is checked first.
        {QString(), QStringLiteral("Password must be at least 10 characters")},
        {QStringLiteral("abcdefgh1!"), QStringLiteral("Password must include an uppercase letter")},
        {QStringLiteral("ABCDEFGH1!"), QStringLiteral("Password must include a lowercase letter")},
        {QStringLiteral("Abcdefghi!"), QStringLiteral("Password must include a number")},
        {QStringLiteral("Abcdefghi1"), QStringLiteral("Password must include a special character")},
        // A space is special; accented letters are neither capitals nor small.
        {QStringLiteral("Abcdefgh 1"), std::nullopt},
        {QStringLiteral("ÉCOLEécole1"), std::nullopt},
        {QStringLiteral("Écoleecole1"), QStringLiteral("Password must include an uppercase letter")},
        // The length is in UTF-16 units: two emoji count as four.
        {QStringLiteral("Ab1\U0001F600\U0001F600xyz"), std::nullopt},
    };
    for (const auto& [password, expected] : cases)
        EXPECT_EQ(validatePassword(password), expected) << password.toStdString();
}
