/*
 * Checks the square picture crop at three levels: the geometry of the frame alone, the dialog
 * worked through its widgets and mouse events, and the JPEG encoding. The dialog tests go through
 * cropWith, which installs a responder, lets the test work the view and press a button, then
 * decodes the bytes that come back. Their source pictures are red in one quadrant only, so size
 * and colour together tell which region was kept.
 */
#include "app/shared/widgets/image_crop_dialog.h"

#include "app/shared/widgets/app_dialog.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>

using namespace orvello;
using testing_support::await;

namespace {

// A picture whose top-left quadrant is red and the rest blue, so a crop
// says by its colours which part it kept.
QImage quadrants(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    for (int y = 0; y < height / 2; ++y)
        for (int x = 0; x < width / 2; ++x)
            image.setPixel(x, y, qRgb(255, 0, 0));
    return image;
}

// The limits are loose because JPEG is lossy and does not give back an exact 255, 0, 0.
bool reddish(QRgb c) { return qRed(c) > 200 && qBlue(c) < 60; }

// What the dialog gives back when `answer` has worked the view and pressed
// a button.
std::optional<QImage> cropWith(QImage image, std::function<void(AppDialog&, ImageCropView&)> answer)
{
    setAppDialogResponder([answer](AppDialog& dialog) {
        auto* view = dialog.findChild<ImageCropView*>(QStringLiteral("imageCropView"));
        ASSERT_NE(view, nullptr);
        // A fixed size makes the view coordinates in the tests predictable: the middle is at (180,
        // 180) whatever the dialog's layout would have chosen.
        view->resize(360, 360);
        answer(dialog, *view);
    });
    const std::optional<QByteArray> bytes = await(cropImage(std::move(image)));
    // The responder is shared by the whole program, so it is removed before the next dialog can
    // meet this test's answer.
    setAppDialogResponder({});
    if (!bytes)
        return std::nullopt;
    QImage out;
    EXPECT_TRUE(out.loadFromData(*bytes, "JPEG")) << "the output is a JPEG";
    return out;
}

void pressCrop(AppDialog& dialog) { dialog.findChild<QPushButton*>(QStringLiteral("cropButton"))->click(); }

// Sends the three events directly, so each is handled before the next one is sent. As in Qt's own
// events, the move names no button as its cause but reports the left one as held, and the release
// reports none held.
void drag(QWidget& view, QPointF from, QPointF to)
{
    QMouseEvent press(QEvent::MouseButtonPress, from, view.mapToGlobal(from), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &press);
    QMouseEvent move(QEvent::MouseMove, to, view.mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, view.mapToGlobal(to), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &release);
}

} // namespace

TEST(ImageCropFrame, theSquareIsTheShorterSideOverTheZoomAndNeverLeavesThePicture)
{
    struct Case {
        const char* name;
        QSize image;
        double zoom;
        std::optional<QPointF> centre;
        QRect region;
    };
    // Worked through: a 300 by 200 picture gives a side of 200 and a left edge of (300 - 200) / 2
    // = 50. In the 200 by 400 one the centre is held at y = 300, so the square starts at 200. Zoom
    // 50 is cut to 5, which gives a side of 200 / 5 = 40 starting at 80.
    const Case cases[] = {
        {"square, whole", {200, 200}, 1.0, std::nullopt, {0, 0, 200, 200}},
        {"landscape, middle", {300, 200}, 1.0, std::nullopt, {50, 0, 200, 200}},
        {"portrait, panned to the bottom", {200, 400}, 1.0, QPointF(100, 1000), {0, 200, 200, 200}},
        {"zoomed, held at the top-left corner", {200, 200}, 2.0, QPointF(-50, -50), {0, 0, 100, 100}},
        {"zoomed, held at the bottom-right corner", {200, 200}, 2.0, QPointF(500, 500), {100, 100, 100, 100}},
        {"zoom beyond the most", {200, 200}, 50.0, std::nullopt, {80, 80, 40, 40}},
        {"zoom below one", {200, 200}, 0.25, std::nullopt, {0, 0, 200, 200}},
        {"zoom that is no number", {200, 200}, std::nan(""), std::nullopt, {0, 0, 200, 200}},
    };
    for (const Case& c : cases) {
        CropFrame frame(c.image);
        // The zoom is set before the centre because it decides how far the centre can go: at zoom
        // 2 a 200 pixel picture leaves room for centres from 50 to 150.
        frame.setZoom(c.zoom);
        if (c.centre)
            frame.setCentre(*c.centre);
        EXPECT_EQ(frame.region(), c.region) << c.name;
    }
}

TEST(ImageCropDialog, theCropIsASquareJpegOfTheChosenRegion)
{
    const std::optional<QImage> whole = cropWith(quadrants(300, 200), [](AppDialog& d, ImageCropView&) { pressCrop(d); });
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->size(), QSize(200, 200)) << "the middle square of a landscape picture";

    // Zoomed in by the slider and panned to the red quadrant.
    const std::optional<QImage> red = cropWith(quadrants(200, 200), [](AppDialog& d, ImageCropView& view) {
        // Slider value 200 stands for zoom 2, so the side is 100, and a square centred on (50, 50)
        // covers exactly the red quadrant.
        d.findChild<QSlider*>(QStringLiteral("cropZoomSlider"))->setValue(200);
        view.frame().setCentre(QPointF(50, 50));
        pressCrop(d);
    });
    ASSERT_TRUE(red);
    EXPECT_EQ(red->size(), QSize(100, 100));
    // Points close to all four corners show a shifted region that the middle alone would miss.
    for (const QPoint p : {QPoint(2, 2), QPoint(97, 2), QPoint(2, 97), QPoint(97, 97), QPoint(50, 50)})
        EXPECT_TRUE(reddish(red->pixel(p))) << p.x() << "," << p.y();

    // A large picture comes out no wider than the dialog's limit.
    const std::optional<QImage> large = cropWith(quadrants(3000, 2400), [](AppDialog& d, ImageCropView&) { pressCrop(d); });
    ASSERT_TRUE(large);
    // The shorter side is 2400, so the square is scaled down to 1024 rather than cut smaller.
    EXPECT_EQ(large->size(), QSize(1024, 1024));
}

TEST(ImageCropDialog, dragPansThePictureUnderTheFrameAndTheWheelZoomsWithTheSlider)
{
    int sliderAfterWheel = 0;
    const std::optional<QImage> out = cropWith(quadrants(200, 200), [&](AppDialog& d, ImageCropView& view) {
        auto* slider = d.findChild<QSlider*>(QStringLiteral("cropZoomSlider"));
        const QPointF middle(180, 180);
        // Eight wheel notches, at the usual 120 units each, turned at the middle of the view.
        QWheelEvent wheel(middle, view.mapToGlobal(middle), QPoint(), QPoint(0, 120 * 8), Qt::NoButton, Qt::NoModifier,
            Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view, &wheel);
        sliderAfterWheel = slider->value();
        // The slider sets a known zoom again, so the drag does not depend on how far the wheel
        // went.
        slider->setValue(200);
        // The picture follows the pointer: dragging it down and right
        // brings its top-left part under the frame.
        drag(view, QPointF(100, 100), QPointF(340, 340));
        pressCrop(d);
    });
    // The value starts at 0, so this also fails if the responder did not get as far as the wheel.
    EXPECT_GT(sliderAfterWheel, 200) << "the wheel zoomed in and the slider followed";
    ASSERT_TRUE(out);
    EXPECT_EQ(out->size(), QSize(100, 100));
    EXPECT_TRUE(reddish(out->pixel(50, 50)));
    EXPECT_TRUE(reddish(out->pixel(97, 97)));
}

TEST(ImageCropDialog, cancellingGivesNothingAndATransparentPictureIsFlattenedOntoWhite)
{
    const std::optional<QImage> cancelled = cropWith(quadrants(100, 100), [](AppDialog& d, ImageCropView&) {
        d.findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
    });
    EXPECT_FALSE(cancelled.has_value());

    // JPEG has no alpha channel, and these pixels hold zero in every colour as well, so dropping
    // the alpha alone would turn them black.
    QImage clear(40, 40, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    QImage flat;
    ASSERT_TRUE(flat.loadFromData(croppedJpeg(clear, clear.rect(), 90, 1024), "JPEG"));
    EXPECT_GT(qGray(flat.pixel(20, 20)), 240);
    // A null picture gives empty bytes, even with a region that is not empty.
    EXPECT_TRUE(croppedJpeg(QImage(), QRect(0, 0, 10, 10), 90, 1024).isEmpty());
}
