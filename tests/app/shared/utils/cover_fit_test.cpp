// A cover picture fills its frame: the whole frame covered, the picture's
// proportions kept and its middle at the frame's middle.
#include "app/shared/utils/cover_fit.h"

#include <gtest/gtest.h>

using orvello::coverFitRect;

TEST(CoverFit, CoversTheBoxCentredWithTheProportionsKept)
{
    const struct {
        const char* name;
        QSizeF picture;
        QRectF box;
        QRectF want;
    } cases[] = {
        // Wider than the box: the height fits, the sides are cut.
        {"wide", {400, 100}, {0, 0, 200, 100}, {-100, 0, 400, 100}},
        // Taller: the width fits, top and bottom are cut.
        {"tall", {100, 400}, {0, 0, 100, 200}, {0, -100, 100, 400}},
        // Smaller than the box: scaled up, never left with a margin.
        {"small", {10, 10}, {20, 30, 100, 50}, {20, 5, 100, 100}},
        {"same shape", {50, 25}, {0, 0, 200, 100}, {0, 0, 200, 100}},
        // Nothing to fit: the box itself, never a division by zero.
        {"empty picture", {0, 0}, {0, 0, 80, 60}, {0, 0, 80, 60}},
        {"empty box", {40, 30}, {5, 5, 0, 0}, {5, 5, 0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(coverFitRect(c.picture, c.box), c.want) << c.name;
}
