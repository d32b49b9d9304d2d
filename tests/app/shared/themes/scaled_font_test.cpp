/*
 * Runs scaledFont over fonts sized in pixels or in points and checks that the result keeps its
 * unit, never falls below 1 and makes Qt print no message.
 */
#include "app/shared/themes/scaled_font.h"

#include <QFont>
#include <QStringList>

#include <gtest/gtest.h>

using namespace orvello;

namespace {

// A Qt message handler is a plain function and cannot capture, so it reaches the test's list
// through this pointer, which is null outside the measured call.
QStringList* g_warnings = nullptr;

void keepWarnings(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (g_warnings)
        g_warnings->append(message);
}

struct ScaleCase {
    const char* name;
    int pixelSize;     // the font's size when given in pixels, else 0
    double pointSize;  // the font's size when given in points, else 0
    double factor;
    int wantPixels;    // -1: the result is sized in points
    double wantPoints; // -1: the result is sized in pixels
};

class ScaledFont : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ScaledFont, KeepsTheFontsUnitAndStaysDrawable)
{
    const ScaleCase& c = GetParam();
    QFont font;
    if (c.pixelSize > 0)
        font.setPixelSize(c.pixelSize);
    else
        font.setPointSizeF(c.pointSize);

    QStringList warnings;
    g_warnings = &warnings;
    // Installed around scaledFont alone, and taken out before the list it writes to goes away.
    const QtMessageHandler previous = qInstallMessageHandler(keepWarnings);
    const QFont scaled = scaledFont(font, c.factor);
    qInstallMessageHandler(previous);
    g_warnings = nullptr;

    // QFont reports -1 for the unit not in use, so the two checks together prove the unit was
    // kept.
    EXPECT_EQ(scaled.pixelSize(), c.wantPixels);
    EXPECT_DOUBLE_EQ(scaled.pointSizeF(), c.wantPoints);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
}

// 14 × 0.85 = 11.9 must give 12, where cutting off would give 11; 14 × 0.01 = 0.14 would round to
// 0 and is held at 1.
INSTANTIATE_TEST_SUITE_P(Sizes, ScaledFont,
    ::testing::Values(ScaleCase {"pixelsSmaller", 14, 0, 0.9, 13, -1},
        ScaleCase {"pixelsRoundedToNearest", 14, 0, 0.85, 12, -1},
        ScaleCase {"pixelsLarger", 14, 0, 1.5, 21, -1},
        ScaleCase {"pixelsNeverBelowOne", 14, 0, 0.01, 1, -1},
        ScaleCase {"points", 0, 10, 0.85, -1, 8.5},
        ScaleCase {"pointsNeverBelowOne", 0, 10, 0.01, -1, 1.0}),
    [](const ::testing::TestParamInfo<ScaleCase>& info) { return std::string(info.param.name); });

} // namespace
