/*
 * Checks the mode names kept in preferences, the values held by each built theme, and how widgets
 * look once a theme is in force. The first tests read the objects that forMode hands out and need
 * no widget. The later ones call AppThemes::apply for each mode, build real widgets, then either
 * grab them to an image and compare pixels with the theme's colours or ask the style for its
 * rectangles. Applying a theme changes the palette, font and style sheet of the whole application,
 * so the tests that do it finish by applying light again, which keeps the next test from
 * inheriting their last mode.
 */
#include "app/shared/themes/app_theme_mode.h"
#include "app/shared/themes/app_themes.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QStyleOptionSpinBox>
#include <QGuiApplication>
#include <QScrollBar>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLineEdit>
#include <QPalette>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

using namespace orvello;

namespace {

// One stored text and the mode it must be read as. The text is a plain literal, turned into a
// QString only inside the test.
struct FromPrefsCase {
    const char* text;
    AppThemeMode expected;
};

class ThemeModeFromPrefs : public ::testing::TestWithParam<FromPrefsCase> {};

TEST_P(ThemeModeFromPrefs, ReadsOnlyExactNames)
{
    EXPECT_EQ(AppThemeModeX::fromPrefs(QString::fromUtf8(GetParam().text)), GetParam().expected);
}

// The first four rows are the exact names, the other six near misses that must all fall back to
// light. "Dark" and "highcontrast" show that case counts, and " dark" that nothing is trimmed.
// Since light is also the fallback, the "light" row cannot tell a match from a miss; the round
// trip test below checks that its name is also the one written.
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
    // Indexed in step with kAllThemeModes, so a mode added there needs its name at the same
    // position here; a fifth mode without one would read names[4], past the end of the list.
    const QStringList names = {"light", "dark", "classic", "highContrast"};
    for (size_t i = 0; i < kAllThemeModes.size(); ++i) {
        // The enum's number has to equal its position, so reordering the enumerators without
        // reordering the array fails here, as does the reverse.
        EXPECT_EQ(static_cast<int>(kAllThemeModes[i]), static_cast<int>(i));
        EXPECT_EQ(AppThemeModeX::name(kAllThemeModes[i]), names[static_cast<int>(i)]);
        EXPECT_EQ(AppThemeModeX::fromPrefs(names[static_cast<int>(i)]), kAllThemeModes[i]);
    }
}

TEST(AppThemes, EachModeIsBuiltOnceAndKeepsItsMode)
{
    for (AppThemeMode mode : kAllThemeModes) {
        const AppTheme& first = AppThemes::forMode(mode);
        // Compares addresses, not contents: a second call has to return the same object, so
        // callers may hold on to the reference. An equal copy built afresh would fail.
        EXPECT_EQ(&first, &AppThemes::forMode(mode));
        EXPECT_EQ(first.mode, mode);
        EXPECT_FALSE(first.styleSheet.isEmpty());
        // QFont::family() gives the family that was asked for, not the one the system found, so
        // this holds on a machine without the font installed.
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
    // lightnessF runs from 0 for black to 1 for white. Accents swap ends between the schemes: the
    // light theme's primary lies below 0.5, the dark one's above 0.6.
    EXPECT_GT(dark.primary.lightnessF(), 0.6);
    EXPECT_GT(light.surface.lightnessF(), 0.9);
    EXPECT_LT(dark.surface.lightnessF(), 0.15);
    // Together with the surface limits above, this keeps text and surface at least 0.7 apart in
    // light (0.9 against 0.2) and 0.65 in dark (0.8 against 0.15).
    EXPECT_LT(light.onSurface.lightnessF(), 0.2);
    EXPECT_GT(dark.onSurface.lightnessF(), 0.8);
}

TEST(AppThemes, ClassicUsesTheNavyFlatStyle)
{
    const AppTheme& t = AppThemes::forMode(AppThemeMode::classic);
    EXPECT_FALSE(t.currentComponentStyle);
    // QColor's equality compares the colour model and alpha as well as the channels, so a theme
    // colour kept as HSV would fail here even if it painted the same.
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
    // The roles are checked as a group, so a failure shows the wrong value but not which role held
    // it.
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
    // A fractional width, hence the floating point comparison; the whole-number widths around it
    // are compared exactly.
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
    // Matched as literal text, so the spacing and the order of the properties in the generated
    // sheet matter. The first string carries the button size of 15 and bold weight checked above,
    // the second the focused border width of 3. Neither check says which selector the rule belongs
    // to.
    EXPECT_TRUE(t.styleSheet.contains(QStringLiteral("font-size: 15px; font-weight: 700;")));
    EXPECT_TRUE(t.styleSheet.contains(QStringLiteral("border: 3px solid")));
}

// The app's look comes from the chosen mode alone: applying a theme replaces
// whatever palette the platform offered, so a dark desktop does not turn the
// light theme dark.
TEST(AppThemes, ApplyPutsTheChosenThemeInForce)
{
    // Puts a dark palette in force first, so that the light window colour found below can only
    // come from apply and not from what was there before.
    QApplication::setPalette(AppThemes::forMode(AppThemeMode::dark).palette);
    AppThemes::apply(AppThemeMode::light);
    EXPECT_EQ(&AppThemes::current(), &AppThemes::forMode(AppThemeMode::light));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), AppThemes::forMode(AppThemeMode::light).colors.surface);
    EXPECT_EQ(qApp->styleSheet(), AppThemes::forMode(AppThemeMode::light).styleSheet);
    EXPECT_EQ(QApplication::font().family(), QStringLiteral("Noto Sans"));

    // The label is made after the theme is applied and is never shown. Polishing normally waits
    // for the first show, so it is asked for before the font is read.
    QLabel label;
    setTextStyle(&label, TextRole::titleLarge);
    label.ensurePolished();
    EXPECT_EQ(label.font().pixelSize(), 22);

    // A second switch shows that apply also replaces a theme it set itself, not just the
    // platform's palette.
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
        // grab() paints the widget at its current size, so the box gets its preferred size first
        // to have room for both indicator and label.
        box.resize(box.sizeHint());
        box.ensurePolished();
        const QImage image = box.grab().toImage();
        // The style, not the test, says where the indicator is. initFrom copies the widget's
        // rectangle, state, palette and font metrics into the option, and the rectangle that comes
        // back is in the box's own coordinates, which are used directly as image pixels.
        QStyleOptionButton option;
        option.initFrom(&box);
        const QRect indicator = box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box);
        ASSERT_TRUE(indicator.isValid());
        // Halfway down the left side, so that a rounded corner is not sampled in place of the
        // outline.
        const QColor edge = image.pixelColor(indicator.left(), indicator.center().y());
        const QColor page = box.palette().color(QPalette::Window);
        // Lightness here runs from 0 to 255 and the gap may go either way. On a page of 245 the
        // outline must be 185 or darker; on a page of 20 it must be 80 or lighter.
        EXPECT_GE(std::abs(edge.lightness() - page.lightness()), 60)
            << AppThemeModeX::name(mode).toStdString() << ": edge " << edge.name().toStdString() << " on "
            << page.name().toStdString();
    }
    AppThemes::apply(AppThemeMode::light);
}

// Dialogs open with their name selected, ready to be typed over: the
// selected text has to stand out from the selection's wash on every theme.
TEST(AppThemes, SelectedTextInAFieldCanBeRead)
{
    for (const AppThemeMode mode :
         {AppThemeMode::light, AppThemeMode::dark, AppThemeMode::classic, AppThemeMode::highContrast}) {
        AppThemes::apply(mode);
        // A row of wide capitals puts many strokes across the narrow strip sampled below, so both
        // the text colour and the selection colour turn up in it.
        QLineEdit field(QStringLiteral("MMMMMMMM"));
        field.resize(320, field.sizeHint().height());
        field.setFocus();
        field.selectAll();
        field.ensurePolished();
        const QImage image = field.grab().toImage();
        // Inside the text, past the field's border and padding.
        const int left = 14;
        // Each starts at the opposite end of the scale, so the first pixel read sets both.
        int lightest = 0;
        int darkest = 255;
        // Reads five rows around the middle of the field and stops 6 pixels short of the text's
        // advance width. With an advance of 96, x runs from 14 to 103.
        for (int x = left; x < left + field.fontMetrics().horizontalAdvance(field.text()) - 6; ++x) {
            for (int dy = -2; dy <= 2; ++dy) {
                const int l = image.pixelColor(x, image.height() / 2 + dy).lightness();
                lightest = std::max(lightest, l);
                darkest = std::min(darkest, l);
            }
        }
        // If text and wash were alike, the strip would be nearly uniform. Text of 20 on a wash of
        // 200 gives 180 and passes; text of 230 on the same wash gives 30 and fails.
        EXPECT_GE(lightest - darkest, 100) << AppThemeModeX::name(mode).toStdString();
    }
    AppThemes::apply(AppThemeMode::light);
}

} // namespace

namespace {

// The colours of a grabbed combo along one line, from `from` stepping `step`.
std::vector<QColor> pixelsAlong(const QImage& image, QPoint from, QPoint step, int count)
{
    // The first pixel is `from` itself and the last is `from + step * (count - 1)`, which the
    // caller must keep inside the image. A count of zero or less gives an empty list, and a loop
    // over that checks nothing.
    std::vector<QColor> colours;
    for (int i = 0; i < count; ++i)
        colours.push_back(image.pixelColor(from + step * i));
    return colours;
}

// Sum of the red, green and blue differences, from 0 to 765, with alpha left out. White against
// #F5F5F5 is 10 + 10 + 10 = 30, already more than the 24 allowed below.
int distance(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

} // namespace

// A closed combo is framed like a text field: one border in the field's
// colour on every side, and nothing darker drawn just inside it where the
// drop-down button sits.
TEST(AppThemes, AComboHasOneBorderInTheFieldColourOnEverySide)
{
    for (const AppThemeMode mode : kAllThemeModes) {
        AppThemes::apply(mode);
        const AppTheme& theme = AppThemes::forMode(mode);
        QWidget page;
        page.resize(320, 100);
        auto* combo = new QComboBox(&page);
        combo->addItems({QStringLiteral("Ada Lovelace"), QStringLiteral("Bea Lindqvist")});
        combo->setGeometry(10, 10, 300, combo->sizeHint().height());
        // Focus elsewhere: a focused field has the wider focus border.
        auto* other = new QLineEdit(&page);
        other->setGeometry(10, 60, 300, other->sizeHint().height());
        page.show();
        other->setFocus();
        // Delivers the pending show and focus events, so the combo is drawn in its unfocused
        // state.
        QApplication::processEvents();
        // The samples below use the unfocused border width. A focused combo would shift the inner
        // line, so the test stops here instead of reporting misleading border colours.
        ASSERT_FALSE(combo->hasFocus());
        const QImage image = combo->grab().toImage();
        const int w = image.width();
        const int h = image.height();
        const int border = theme.components.fieldBorderWidth;
        const QColor fill = theme.colors.surfaceContainerLowest;
        const QColor edge = theme.components.fieldBorder;
        const std::string name = AppThemeModeX::name(mode).toStdString();
        // Rounded corners aside, each side's outermost pixels are the border
        // and the ones just inside it are the field's fill.
        const int corner = theme.components.fieldRadius + 2;
        // Each tuple is a side's name, its first outer pixel, the direction to walk and the number
        // of pixels. With a radius of 4, corner is 6, so the top of the 300 pixel wide combo is
        // read from (6, 0) to (293, 0), 288 pixels.
        for (const auto& [label, outer, step, count] :
             {std::tuple{"right", QPoint(w - 1, corner), QPoint(0, 1), h - 2 * corner},
              std::tuple{"bottom", QPoint(corner, h - 1), QPoint(1, 0), w - 2 * corner},
              std::tuple{"left", QPoint(0, corner), QPoint(0, 1), h - 2 * corner},
              std::tuple{"top", QPoint(corner, 0), QPoint(1, 0), w - 2 * corner}}) {
            // The label is a char pointer; comparing it with a std::string compares the letters
            // and not the addresses. The top side is what remains when the other three do not
            // match.
            const QPoint inward = label == std::string("right")    ? QPoint(-1, 0)
                                  : label == std::string("bottom") ? QPoint(0, -1)
                                  : label == std::string("left")   ? QPoint(1, 0)
                                                                   : QPoint(0, 1);
            // ASSERT stops at the first bad pixel, so a wrong side gives one message and not one
            // for every pixel along it.
            for (const QColor& c : pixelsAlong(image, outer, step, count))
                ASSERT_LE(distance(c, edge), 24) << name << " " << label << " border " << c.name().toStdString()
                                                 << " instead of " << edge.name().toStdString();
            // Moving inward by the border width lands on the first pixel past the border: one
            // pixel in where the border is 1 wide, two where it is 2. A second frame around the
            // drop-down button would show up on this line.
            for (const QColor& c : pixelsAlong(image, outer + inward * border, step, count))
                ASSERT_LE(distance(c, fill), 24) << name << " " << label << " inside the border "
                                                 << c.name().toStdString() << " instead of "
                                                 << fill.name().toStdString();
        }
        // The arrow itself is still drawn, in the text's colour, inside the
        // right end of the field.
        const QColor text = theme.colors.onSurface;
        // Counts the pixels nearer to the text colour than to the fill, so softened edges of the
        // arrow count when they are more than half way to the text. For a width of 300 and a
        // border of 1, x runs from 272 to 297, clear of the border.
        int arrowPixels = 0;
        for (int x = w - 28; x < w - border - 1; ++x)
            for (int y = border + 1; y < h - border - 1; ++y)
                if (distance(image.pixelColor(x, y), text) < distance(image.pixelColor(x, y), fill))
                    ++arrowPixels;
        EXPECT_GE(arrowPixels, 6) << name << ": no arrow";
    }
    AppThemes::apply(AppThemeMode::light);
}

// A number field's step buttons must be big enough to hit and must not sit
// over the number, in every theme, focused or not.
TEST(AppThemes, ASpinBoxHasStepButtonsBesideItsNumber)
{
    for (const AppThemeMode mode : kAllThemeModes) {
        AppThemes::apply(mode);
        const std::string name = AppThemeModeX::name(mode).toStdString();
        // A theme may widen the border on focus, as high contrast does from 2 to 3, and that can
        // take room from the buttons and the number, so both states are measured.
        for (const bool focused : {false, true}) {
            QWidget page;
            auto* spin = new QSpinBox(&page);
            spin->setRange(1, 99999);
            spin->setValue(12345);
            spin->resize(120, spin->sizeHint().height());
            page.show();
            if (focused)
                spin->setFocus();
            QApplication::processEvents();
            // initStyleOption is protected in QSpinBox, so the option is filled by hand. initFrom
            // sets only what all widgets share; the sub-controls and the frame have to be added
            // for the style to lay out a spin box.
            QStyleOptionSpinBox option;
            option.initFrom(spin);
            option.subControls = QStyle::SC_All;
            option.frame = true;
            const QRect up = spin->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, spin);
            const QRect down = spin->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxDown, spin);
            const QRect text = spin->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField, spin);
            EXPECT_GE(up.width(), 16) << name << " focused " << focused;
            EXPECT_GE(down.width(), 16) << name << " focused " << focused;
            // The two buttons together must cover at least half the height, rounded down: 17 for a
            // field 35 high.
            EXPECT_GE(up.height() + down.height(), spin->height() / 2) << name;
            // Taking the smaller left edge covers buttons stacked or side by side. QRect::right()
            // is the last column inside the rectangle, so the number's area may reach the buttons'
            // first column but go no further.
            EXPECT_LE(text.right(), std::min(up.left(), down.left())) << name << " focused " << focused;
        }
    }
    AppThemes::apply(AppThemeMode::light);
}

// A short list opens showing every entry at once, wherever the combo stands
// on the screen, whichever entry is chosen and whatever padding its screen
// gave it: no scroll arrows and no scrolling for two entries.
TEST(AppThemes, AComboPopupFitsItsEntries)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        int entries;
        bool atTop; // else at the bottom
        bool lastChosen;
        bool padded; // a frameless combo in a row, as a settings tile has
    };
    // Fields in order: entries, atTop, lastChosen, padded. If the chosen row is laid over the
    // combo, a list with its last row chosen reaches upward and one with its first row chosen
    // reaches downward. The five-entry cases pair each of these with the screen edge where that
    // room is missing.
    const Case cases[] = {{2, true, false, false}, {2, true, true, false}, {5, true, true, false},
                          {2, false, false, false}, {2, false, true, false}, {5, false, false, false},
                          {2, true, false, true}, {2, false, true, true}};
    for (const AppThemeMode mode : kAllThemeModes) {
        AppThemes::apply(mode);
        const std::string name = AppThemeModeX::name(mode).toStdString();
        for (const Case& c : cases) {
            const int entries = c.entries;
            QWidget page;
            // Without a title bar or window frame the page's own rectangle is what lands at the
            // screen's edge.
            page.setWindowFlags(Qt::FramelessWindowHint);
            const int height = 60;
            page.setGeometry(screen.left(), c.atTop ? screen.top() : screen.bottom() - height, 400, height);
            auto* combo = new QComboBox(&page);
            for (int i = 0; i < entries; ++i)
                combo->addItem(QStringLiteral("Entry %1").arg(i + 1));
            combo->setGeometry(10, 10, 300, combo->sizeHint().height());
            // Otherwise the first entry is the chosen one, because adding to an empty combo
            // selects it.
            if (c.lastChosen)
                combo->setCurrentIndex(entries - 1);
            // The geometry is already fixed and no layout changes it, so the padding takes its
            // room from inside the combo.
            if (c.padded) {
                combo->setFrame(false);
                combo->setStyleSheet(QStringLiteral("QComboBox { border: none; background: transparent; padding: 4px 8px; }"));
            }
            page.show();
            QApplication::processEvents();
            const std::string where = name + " " + std::to_string(entries) + " entries at the screen's " +
                                      (c.atTop ? "top" : "bottom") + (c.lastChosen ? ", the last chosen" : "") +
                                      (c.padded ? ", padded" : "");
            combo->showPopup();
            QApplication::processEvents();
            QAbstractItemView* view = combo->view();
            ASSERT_TRUE(view->isVisible()) << name;
            // visualRect is in viewport coordinates and shifts with scrolling. A first row at or
            // below 0 and a last row ending within the viewport's height mean that both ends of
            // the list are in view at once.
            const QRect last = view->visualRect(combo->model()->index(entries - 1, 0));
            const QRect first = view->visualRect(combo->model()->index(0, 0));
            EXPECT_GE(first.top(), 0) << where << ": first row " << first.top();
            EXPECT_LE(last.bottom(), view->viewport()->height()) << where << ": last row "
                                                                  << last.bottom() << " below "
                                                                  << view->viewport()->height();
            EXPECT_EQ(view->verticalScrollBar()->maximum(), 0) << where;
            // The popup's own scroll arrows appear only when the rows do not fit.
            int arrows = 0;
            // The scroller is a private Qt class, so it can only be recognised by its class name,
            // and this count depends on that name. The view's parent is the popup's container,
            // which holds the arrows beside the view.
            for (QWidget* child : view->parentWidget()->findChildren<QWidget*>())
                if (QString::fromLatin1(child->metaObject()->className()) == QStringLiteral("QComboBoxPrivateScroller") &&
                    child->isVisible())
                    ++arrows;
            EXPECT_EQ(arrows, 0) << where;
            // Closes the popup before the page and its combo go out of scope at the end of this
            // round.
            combo->hidePopup();
        }
    }
    AppThemes::apply(AppThemeMode::light);
}
