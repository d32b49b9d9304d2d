#include "app/shared/themes/app_theme_mode.h"
#include "app/shared/themes/app_themes.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QStyle>
#include <QStyleOptionButton>

#include <gtest/gtest.h>

using namespace orvello;

namespace {

struct FromPrefsCase {
    const char* text;
    AppThemeMode expected;
};

class ThemeModeFromPrefs : public ::testing::TestWithParam<FromPrefsCase> {};

TEST_P(ThemeModeFromPrefs, ReadsOnlyExactNames)
{
    EXPECT_EQ(AppThemeModeX::fromPrefs(QString::fromUtf8(GetParam().text)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Names, ThemeModeFromPrefs,
                         ::testing::Values(FromPrefsCase{"light", AppThemeMode::light},
                                           FromPrefsCase{"dark", AppThemeMode::dark},
                                           FromPrefsCase{"classic", AppThemeMode::classic},
                                           FromPrefsCase{"highContrast", AppThemeMode::highContrast},
                                           FromPrefsCase{"Dark", AppThemeMode::light},
                                           FromPrefsCase{"highcontrast", AppThemeMode::light},
                                           FromPrefsCase{"HighContrast", AppThemeMode::light},
                                           FromPrefsCase{"", AppThemeMode::light},
                                           FromPrefsCase{" dark", AppThemeMode::light},
                                           FromPrefsCase{"sepia", AppThemeMode::light}));

TEST(ThemeMode, NamesRoundTripInTheDocumentedOrder)
{
    const QStringList names = {"light", "dark", "classic", "highContrast"};
    for (size_t i = 0; i < kAllThemeModes.size(); ++i) {
        EXPECT_EQ(static_cast<int>(kAllThemeModes[i]), static_cast<int>(i));
        EXPECT_EQ(AppThemeModeX::name(kAllThemeModes[i]), names[static_cast<int>(i)]);
        EXPECT_EQ(AppThemeModeX::fromPrefs(names[static_cast<int>(i)]), kAllThemeModes[i]);
    }
}

TEST(AppThemes, EachModeIsBuiltOnceAndKeepsItsMode)
{
    for (AppThemeMode mode : kAllThemeModes) {
        const AppTheme& first = AppThemes::forMode(mode);
        EXPECT_EQ(&first, &AppThemes::forMode(mode));
        EXPECT_EQ(first.mode, mode);
        EXPECT_FALSE(first.styleSheet.isEmpty());
        EXPECT_EQ(first.font.family(), QStringLiteral("Noto Sans"));
    }
    EXPECT_NE(&AppThemes::forMode(AppThemeMode::light), &AppThemes::forMode(AppThemeMode::dark));
}

TEST(AppThemes, LightAndDarkAreTonalSchemesOfTheNavySeed)
{
    const ColorScheme& light = AppThemes::forMode(AppThemeMode::light).colors;
    const ColorScheme& dark = AppThemes::forMode(AppThemeMode::dark).colors;
    EXPECT_FALSE(light.dark);
    EXPECT_TRUE(dark.dark);
    // Same hue family as the seed: blue dominates every accent tone.
    for (const QColor& c : {light.primary, light.primaryContainer, dark.primary, dark.primaryContainer})
        EXPECT_GT(c.blue(), c.red()) << c.name().toStdString();
    // Content colours stand well apart from what they sit on.
    EXPECT_LT(light.primary.lightnessF(), 0.5);
    EXPECT_GT(dark.primary.lightnessF(), 0.6);
    EXPECT_GT(light.surface.lightnessF(), 0.9);
    EXPECT_LT(dark.surface.lightnessF(), 0.15);
    EXPECT_LT(light.onSurface.lightnessF(), 0.2);
    EXPECT_GT(dark.onSurface.lightnessF(), 0.8);
}

TEST(AppThemes, ClassicUsesTheNavyFlatStyle)
{
    const AppTheme& t = AppThemes::forMode(AppThemeMode::classic);
    EXPECT_FALSE(t.currentComponentStyle);
    EXPECT_EQ(t.colors.primary, QColor("#001A4D"));
    EXPECT_EQ(t.components.pageBackground, QColor("#F5F5F5"));
    EXPECT_EQ(t.components.barBackground, QColor("#001A4D"));
    EXPECT_EQ(t.components.barForeground, QColor(Qt::white));
    EXPECT_EQ(t.components.barElevation, 4);
    EXPECT_EQ(t.components.cardElevation, 2);
    EXPECT_EQ(t.components.cardRadius, 4);
    EXPECT_EQ(t.components.buttonBackground, QColor("#001A4D"));
    EXPECT_EQ(t.components.buttonRadius, 4);
    EXPECT_EQ(t.components.fabBackground, QColor("#001A4D"));
    EXPECT_EQ(t.components.fieldBorder, QColor(Qt::black));
    EXPECT_EQ(t.components.fieldBorderWidth, 1);
    EXPECT_EQ(t.palette.color(QPalette::Window), QColor("#F5F5F5"));
}

TEST(AppThemes, HighContrastIsBlackOnWhiteWithHeavyBorders)
{
    const AppTheme& t = AppThemes::forMode(AppThemeMode::highContrast);
    const ColorScheme& c = t.colors;
    const QColor black(Qt::black), white(Qt::white), grey("#E0E0E0");
    for (const QColor& role : {c.primary, c.primaryContainer, c.secondary, c.tertiary, c.outline, c.inverseSurface})
        EXPECT_EQ(role, black);
    for (const QColor& role : {c.onPrimary, c.onPrimaryContainer, c.onSecondary, c.onTertiary, c.surface,
                               c.onInverseSurface, c.inversePrimary})
        EXPECT_EQ(role, white);
    EXPECT_EQ(c.secondaryContainer, grey);
    EXPECT_EQ(c.tertiaryContainer, grey);
    EXPECT_EQ(c.onSecondaryContainer, black);
    EXPECT_EQ(c.error, QColor("#B71C1C"));
    EXPECT_EQ(c.onError, white);
    EXPECT_EQ(c.outlineVariant, QColor("#424242"));

    const ComponentStyle& s = t.components;
    EXPECT_EQ(s.barBackground, black);
    EXPECT_EQ(s.barElevation, 0);
    EXPECT_EQ(s.cardElevation, 0);
    EXPECT_DOUBLE_EQ(s.cardBorderWidth, 1.5);
    EXPECT_EQ(s.cardRadius, 4);
    EXPECT_EQ(s.buttonTextSize, 15);
    EXPECT_TRUE(s.buttonTextBold);
    EXPECT_EQ(s.buttonBorderWidth, 2);
    EXPECT_EQ(s.fieldBorderWidth, 2);
    EXPECT_EQ(s.fieldFocusedBorderWidth, 3);
    EXPECT_TRUE(s.fieldLabelBold);
    EXPECT_EQ(s.divider, black);
    EXPECT_EQ(s.icon, black);

    EXPECT_EQ(t.text.titleLarge.weight, QFont::Bold);
    EXPECT_EQ(t.text.titleMedium.weight, QFont::DemiBold);
    EXPECT_EQ(t.text.bodyLarge.pixelSize, 16);
    EXPECT_EQ(t.text.bodyMedium.pixelSize, 14);
    EXPECT_TRUE(t.styleSheet.contains(QStringLiteral("font-size: 15px; font-weight: 700;")));
    EXPECT_TRUE(t.styleSheet.contains(QStringLiteral("border: 3px solid")));
}

// The app's look comes from the chosen mode alone: applying a theme replaces
// whatever palette the platform offered, so a dark desktop does not turn the
// light theme dark.
TEST(AppThemes, ApplyPutsTheChosenThemeInForce)
{
    QApplication::setPalette(AppThemes::forMode(AppThemeMode::dark).palette);
    AppThemes::apply(AppThemeMode::light);
    EXPECT_EQ(&AppThemes::current(), &AppThemes::forMode(AppThemeMode::light));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), AppThemes::forMode(AppThemeMode::light).colors.surface);
    EXPECT_EQ(qApp->styleSheet(), AppThemes::forMode(AppThemeMode::light).styleSheet);
    EXPECT_EQ(QApplication::font().family(), QStringLiteral("Noto Sans"));

    QLabel label;
    setTextStyle(&label, TextRole::titleLarge);
    label.ensurePolished();
    EXPECT_EQ(label.font().pixelSize(), 22);

    AppThemes::apply(AppThemeMode::dark);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), AppThemes::forMode(AppThemeMode::dark).colors.surface);
    AppThemes::apply(AppThemeMode::light);
}

// An unticked box has to stand out from the page on every theme: on the
// dark one the style's own outline is as dark as the page.
TEST(AppThemes, AnUntickedBoxIsOutlinedAgainstThePage)
{
    for (const AppThemeMode mode :
         {AppThemeMode::light, AppThemeMode::dark, AppThemeMode::classic, AppThemeMode::highContrast}) {
        AppThemes::apply(mode);
        QCheckBox box(QStringLiteral("Housing"));
        box.resize(box.sizeHint());
        box.ensurePolished();
        const QImage image = box.grab().toImage();
        QStyleOptionButton option;
        option.initFrom(&box);
        const QRect indicator = box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box);
        ASSERT_TRUE(indicator.isValid());
        const QColor edge = image.pixelColor(indicator.left(), indicator.center().y());
        const QColor page = box.palette().color(QPalette::Window);
        EXPECT_GE(std::abs(edge.lightness() - page.lightness()), 60)
            << AppThemeModeX::name(mode).toStdString() << ": edge " << edge.name().toStdString() << " on "
            << page.name().toStdString();
    }
    AppThemes::apply(AppThemeMode::light);
}

} // namespace
