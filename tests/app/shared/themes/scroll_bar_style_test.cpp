/*
 * Draws a vertical scroll bar on a plain page in each theme and compares single pixels of thumb,
 * track and page, first at the lowest value and then at the highest.
 */
#include "app/shared/themes/app_theme_mode.h"
#include "app/shared/themes/app_themes.h"

#include <QImage>
#include <QScrollBar>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace orvello;

namespace {

// The thumb is the part of a scroll bar that moves, so it has to stand out
// from the page more than the track it runs in, on every theme, and sit
// where the value puts it.
TEST(ScrollBarStyle, TheThumbStandsOutFromItsTrackAndFollowsTheValue)
{
    for (const AppThemeMode mode :
         {AppThemeMode::light, AppThemeMode::dark, AppThemeMode::classic, AppThemeMode::highContrast}) {
        AppThemes::apply(mode);
        const std::string name = AppThemeModeX::name(mode).toStdString();
        QWidget page;
        page.setAutoFillBackground(true);
        page.resize(40, 320);
        auto* bar = new QScrollBar(Qt::Vertical, &page);
        // With a page step of 25 over a range of 100, the thumb takes 25/125 of the length: 64 of
        // 320 pixels if no step buttons take room. It then covers 0 to 63 at value 0 and 256 to
        // 319 at value 100, so y = 40 and y = 280 hit it in turn and y = 200 stays on the track.
        bar->setRange(0, 100);
        bar->setPageStep(25);
        page.ensurePolished();
        bar->ensurePolished();
        bar->setGeometry(0, 0, bar->sizeHint().width(), 320);
        const int x = bar->width() / 2;
        // Grabs the page and not the bar, so a see-through track shows the page's colour behind
        // it.
        const auto drawn = [&](int value) {
            bar->setValue(value);
            return page.grab().toImage();
        };

        const QImage atTop = drawn(0);
        const QColor thumb = atTop.pixelColor(x, 40);
        const QColor track = atTop.pixelColor(x, 200);
        const QColor ground = page.palette().color(QPalette::Window);
        const int thumbContrast = std::abs(thumb.lightness() - ground.lightness());
        const int trackContrast = std::abs(track.lightness() - ground.lightness());
        EXPECT_GE(thumbContrast, 40) << name << ": thumb " << thumb.name().toStdString() << " on "
                                     << ground.name().toStdString();
        EXPECT_GT(thumbContrast, trackContrast + 30)
            << name << ": thumb " << thumb.name().toStdString() << ", track " << track.name().toStdString();

        const QImage atBottom = drawn(100);
        EXPECT_EQ(atBottom.pixelColor(x, 40), track) << name;
        EXPECT_EQ(atBottom.pixelColor(x, 280), thumb) << name;
    }
    AppThemes::apply(AppThemeMode::light);
}

} // namespace
