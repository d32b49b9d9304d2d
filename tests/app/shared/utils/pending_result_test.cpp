#include "app/shared/utils/pending_result.h"

#include "tests/support/test_support.h"

#include <QString>

#include <gtest/gtest.h>

using namespace orvello;
using testing_support::await;

TEST(PendingResult, EveryWaitGetsTheResultAfterItWasResolved)
{
    PendingResult<QString> result;
    result.resolve(QStringLiteral("saved"));
    EXPECT_EQ(await(result.wait()), std::optional<QString>(QStringLiteral("saved")));
    // The result is kept: a second reader sees it too.
    EXPECT_EQ(await(result.wait()), std::optional<QString>(QStringLiteral("saved")));
    // Only the first resolution counts.
    result.resolve(QStringLiteral("other"));
    EXPECT_EQ(await(result.wait()), std::optional<QString>(QStringLiteral("saved")));
}
