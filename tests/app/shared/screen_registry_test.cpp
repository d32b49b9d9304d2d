/*
 * Checks that the screen registry turns a known screen name into a widget, a placeholder until a
 * builder is set and the builder's own widget after that, and answers null for an unknown name.
 */
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/placeholder_page.h"

#include <gtest/gtest.h>

#include <QLabel>

#include <memory>

namespace orvello {
namespace {

TEST(ScreenRegistry, KnownScreensOpenAsPlaceholdersUntilTheirFeatureSetsABuilder)
{
    ScreenRegistry& registry = ScreenRegistry::instance();
    EXPECT_EQ(registry.build(QStringLiteral("NoSuchScreen")), nullptr);

    // Holds only while nothing else in the process has left a builder on this shared instance.
    ASSERT_FALSE(registry.hasBuilder(screens::kAiAssistant));
    std::unique_ptr<QWidget> placeholder(registry.build(screens::kAiAssistant));
    auto* page = qobject_cast<PlaceholderPage*>(placeholder.get());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->screenName(), screens::kAiAssistant);
    EXPECT_EQ(page->title(), QStringLiteral("AI Assistant"));

    QVariantMap seen;
    registry.setBuilder(screens::kAiAssistant, [&seen](const QVariantMap& params) -> QWidget* {
        seen = params;
        return new QLabel(QStringLiteral("assistant"));
    });
    std::unique_ptr<QWidget> built(registry.build(screens::kAiAssistant, {{QStringLiteral("id"), QStringLiteral("g1")}}));
    EXPECT_NE(qobject_cast<QLabel*>(built.get()), nullptr);
    EXPECT_EQ(seen.value(QStringLiteral("id")).toString(), QStringLiteral("g1"));
    // An empty function removes the builder; left in place, it would keep a reference to the local
    // `seen` after the test has ended.
    registry.setBuilder(screens::kAiAssistant, {});
    EXPECT_FALSE(registry.hasBuilder(screens::kAiAssistant));

    // Setting a builder does not make an unknown name known.
    registry.setBuilder(QStringLiteral("NoSuchScreen"), [](const QVariantMap&) -> QWidget* { return new QLabel; });
    EXPECT_EQ(registry.build(QStringLiteral("NoSuchScreen")), nullptr);
}

} // namespace
} // namespace orvello
