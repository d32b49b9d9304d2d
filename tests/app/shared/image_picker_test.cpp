/*
 * Checks how pictures are scaled, flattened and encoded as JPEG, then how files and the picker
 * feed that step. Sources are made in memory or in a temporary directory, and results are decoded
 * again so that their real size and pixels can be compared. The picker itself is replaced by a
 * handler that has to be removed afterwards.
 */
#include "app/shared/utils/image_picker.h"
#include "tests/support/test_support.h"

#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace image_picker_test {

using orvello::fitJpeg;
using orvello::ImagePickOptions;
using orvello::ImageSource;

// Bytes that cannot be read leave a null image of size 0 x 0, so a failed encoding shows up in the
// callers' size checks.
QImage decoded(const QByteArray& bytes)
{
    QImage image;
    image.loadFromData(bytes, "JPEG");
    return image;
}

// Noise, so that the encoder's quality shows in the size.
QImage noise(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    // The fixed seed gives the same pixels on each run, which keeps the size comparison
    // repeatable.
    QRandomGenerator random(7);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, random.generate() | 0xff000000u);
    }
    return image;
}

TEST(ImagePickerTest, ScalesDownToFitTheBoundsKeepingTheProportions)
{
    // The default options bound both sides at 800. For 4000 x 400 the width decides: 800 / 4000 =
    // 0.2, and 400 * 0.2 = 80. For 1200 x 1600 the height decides, with a factor of 0.5.
    const struct {
        QSize source;
        QSize expected;
    } cases[] = {
        {{1600, 1200}, {800, 600}},
        {{1200, 1600}, {600, 800}},
        {{4000, 400}, {800, 80}},
        {{800, 800}, {800, 800}},
        // Small pictures are not blown up.
        {{320, 200}, {320, 200}},
        {{1, 1}, {1, 1}},
    };
    for (const auto& c : cases) {
        QImage source(c.source, QImage::Format_RGB32);
        source.fill(Qt::darkGreen);
        const QImage out = decoded(fitJpeg(source, ImagePickOptions {}));
        EXPECT_EQ(out.size(), c.expected) << c.source.width() << "x" << c.source.height();
    }
}

TEST(ImagePickerTest, EncodesJpegAtTheQualityAskedFor)
{
    // 300 x 300 lies within the default bounds, so no scaling takes place and the two results
    // differ through quality alone.
    const QImage source = noise({300, 300});
    ImagePickOptions low;
    low.jpegQuality = 20;
    const QByteArray atDefault = fitJpeg(source, ImagePickOptions {});
    const QByteArray atLow = fitJpeg(source, low);
    // A JPEG stream begins with the bytes ff d8.
    ASSERT_TRUE(atDefault.startsWith("\xff\xd8"));
    EXPECT_GT(atDefault.size(), atLow.size());
    EXPECT_EQ(ImagePickOptions {}.jpegQuality, 85);
}

TEST(ImagePickerTest, FlattensTransparencyOntoWhite)
{
    QImage clear(40, 40, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    const QImage out = decoded(fitJpeg(clear, ImagePickOptions {}));
    ASSERT_FALSE(out.isNull());
    // JPEG has no alpha channel, so the transparent pixels need a background. The threshold sits
    // below 255 to leave room for lossy encoding.
    EXPECT_GT(qGray(out.pixel(20, 20)), 245);
}

TEST(ImagePickerTest, AFileThatIsNoPictureGivesNothing)
{
    QTemporaryDir dir;
    // The name ends in .jpg on purpose: the content decides, not the extension.
    const QString text = dir.filePath(QStringLiteral("notes.jpg"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("milk, eggs, bread\n");
    // Closing flushes the text to disk before the reader opens the file.
    file.close();
    EXPECT_EQ(orvello::imageFileToJpeg(text, {}), std::nullopt);
    EXPECT_EQ(orvello::imageFileToJpeg(dir.filePath(QStringLiteral("missing.png")), {}), std::nullopt);
    EXPECT_TRUE(fitJpeg(QImage(), {}).isEmpty());

    const QString photo = dir.filePath(QStringLiteral("basket.png"));
    ASSERT_TRUE(noise({1000, 500}).save(photo, "PNG"));
    const std::optional<QByteArray> bytes = orvello::imageFileToJpeg(photo, {});
    ASSERT_TRUE(bytes);
    // The longer side sets the factor: 800 / 1000 = 0.8, so 500 becomes 400.
    EXPECT_EQ(decoded(*bytes).size(), QSize(800, 400));
}

TEST(ImagePickerTest, TheTestHandlerAnswersForBothSources)
{
    std::vector<ImageSource> asked;
    // The handler refers to the local list asked, so it must be removed before this test returns.
    orvello::setImagePickHandlerForTesting([&asked](ImageSource source) -> std::optional<QByteArray> {
        asked.push_back(source);
        if (source == ImageSource::camera)
            return std::nullopt;
        return QByteArray("jpeg");
    });
    EXPECT_EQ(testing_support::await(orvello::pickImage(nullptr, ImageSource::gallery)), QByteArray("jpeg"));
    EXPECT_EQ(testing_support::await(orvello::pickImage(nullptr, ImageSource::camera)), std::nullopt);
    EXPECT_EQ(asked, (std::vector<ImageSource> {ImageSource::gallery, ImageSource::camera}));
    orvello::setImagePickHandlerForTesting({});

    // Without a camera the camera source gives nothing and shows nothing.
    if (!orvello::cameraAvailable()) {
        EXPECT_EQ(testing_support::await(orvello::pickImage(nullptr, ImageSource::camera)), std::nullopt);
    }
}

} // namespace image_picker_test
