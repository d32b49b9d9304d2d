/*
 * Opens bottom sheets over a test window and checks their placement, the ways they close and the
 * result the awaiting caller receives. Content closes its sheet through finishWith(), which
 * supplies a value, while dismissing it or dragging it far down completes the wait with none.
 * Sheets slide, so the tests wait until the panel rests on the window's bottom edge before
 * measuring or clicking. Completion and deletion are separate steps, and tests that need the sheet
 * gone wait for both. The drag test sends raw mouse events to the panel in window-relative steps.
 */
#include "app/shared/widgets/bottom_sheet.h"
#include "tests/support/test_support.h"
#include "tests/support/widget_support.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace orvello;
using testing_support::deletedSoon;
using testing_support::waitUntil;

namespace {

class BottomSheetTest : public ::testing::Test, protected testing_support::HostWindowTest {
protected:
    BottomSheetTest()
        : HostWindowTest(QSize(900, 700))
    {
    }

    // A sheet with one "Pick" button that closes it with "picked".
    std::shared_ptr<testing_support::Outcome<QVariant>> openSheet(BottomSheet::Options options = {})
    {
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        layout->addWidget(new QLabel(QStringLiteral("Choose one")));
        pick_ = new QPushButton(QStringLiteral("Pick"));
        layout->addWidget(pick_);
        // The sheet does not exist yet when this is connected, so the handler looks it up from the
        // button at click time. It captures a copy of the pointer because pick_ is replaced by the
        // next openSheet().
        QObject::connect(pick_, &QPushButton::clicked, pick_,
                         [b = pick_] { BottomSheet::of(b)->finishWith(QStringLiteral("picked")); });
        auto out = testing_support::startAwaiting<QVariant>(showBottomSheet(content, options, &window_));
        // Searched right after the wait has started, so the sheet must already be a child of the
        // window by then. An earlier sheet still being deleted could be found instead.
        sheet_ = window_.findChild<BottomSheet*>();
        return out;
    }

    QWidget window_;
    QPushButton* pick_ = nullptr;
    // Becomes null when the sheet is deleted, which is what deletedSoon() waits for.
    QPointer<BottomSheet> sheet_;
};

TEST_F(BottomSheetTest, SlidesUpAtTheBottomAndClosesWithTheContentsResult)
{
    auto out = openSheet();
    ASSERT_NE(sheet_, nullptr);
    EXPECT_EQ(sheet_->geometry(), window_.rect()) << "the dimmed layer covers the window";
    QWidget* panel = sheet_->panel();
    // QRect::bottom() is inclusive, so a panel resting on the edge of a 500 pixel high window has
    // its bottom at 499. Reaching that value means the slide has ended.
    ASSERT_TRUE(waitUntil([&] { return panel->geometry().bottom() == window_.height() - 1; }));
    EXPECT_LE(panel->width(), 640);
    EXPECT_EQ(panel->geometry().center().x(), window_.rect().center().x());

    QTest::mouseClick(pick_, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return out->done; }));
    EXPECT_EQ(out->value->toString(), QStringLiteral("picked"));
    EXPECT_TRUE(deletedSoon(sheet_)) << "the sheet goes away after sliding down";
}

TEST_F(BottomSheetTest, ClickOnTheDimmedPageDismissesOnlyWhenAllowed)
{
    for (bool dismissible : {true, false}) {
        SCOPED_TRACE(dismissible ? "dismissible" : "not dismissible");
        BottomSheet::Options options;
        options.dismissible = dismissible;
        auto out = openSheet(options);
        ASSERT_NE(sheet_, nullptr);
        ASSERT_TRUE(waitUntil([&] { return sheet_->panel()->geometry().bottom() == window_.height() - 1; }));
        // A click on the panel itself never closes it.
        QTest::mouseClick(sheet_->panel(), Qt::LeftButton, {}, QPoint(5, 30));
        // A point near the top left corner lies on the dimmed layer, beside or above the panel.
        // Escape follows the click, so one check covers both: neither may close a sheet that is
        // not dismissible.
        QTest::mouseClick(sheet_, Qt::LeftButton, {}, QPoint(20, 20));
        QTest::keyClick(sheet_, Qt::Key_Escape);
        QCoreApplication::processEvents();
        EXPECT_EQ(out->done, dismissible);
        if (dismissible) {
            EXPECT_FALSE(out->value.has_value());
        } else {
            // The option only limits what the user can do; dismiss() called from code still closes
            // the sheet, and the round needs it to finish.
            sheet_->dismiss();
        }
        ASSERT_TRUE(waitUntil([&] { return out->done; }));
        // The old sheet has to be gone before the next round, or findChild() in openSheet() could
        // return it.
        ASSERT_TRUE(deletedSoon(sheet_));
    }
}

TEST_F(BottomSheetTest, TallContentIsCappedBelowTheTopOfTheWindow)
{
    auto* tall = new QWidget;
    // Meant to exceed the window by far, so the cap and not the content decides the height: a 1000
    // pixel window allows at most 900.
    tall->setMinimumHeight(2000);
    BottomSheet* sheet = BottomSheet::open(tall, BottomSheet::Options{}, &window_);
    ASSERT_TRUE(waitUntil([&] { return sheet->panel()->geometry().bottom() == window_.height() - 1; }));
    EXPECT_LE(sheet->panel()->height(), static_cast<int>(window_.height() * 0.9));
    sheet->dismiss();
}

TEST(BottomSheetWithoutWindow, ResolvesEmptyAndDropsTheContent)
{
    // The label has no parent, so open() must delete it itself when there is no window. The
    // pointer is checked straight after the call, so a deferred deletion would fail.
    QPointer<QLabel> content = new QLabel(QStringLiteral("orphan"));
    EXPECT_EQ(BottomSheet::open(content, BottomSheet::Options{}, nullptr), nullptr);
    EXPECT_TRUE(content.isNull());
}

} // namespace

namespace {

// sendEvent() delivers synchronously and straight to the target, so positions outside the widget
// still arrive, as a drag needs. The buttons argument is the state after the event, hence NoButton
// for a release.
void sendMouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(at), target->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

} // namespace

TEST_F(BottomSheetTest, AFixedHeightSheetIsDraggedByItsHandleBetweenItsBoundsAndClosesWhenPulledFarDown)
{
    BottomSheet::Options options;
    options.heightFraction = 0.92;
    options.minDragFraction = 0.5;
    options.maxHeightFraction = 0.97;
    auto out = openSheet(options);
    ASSERT_NE(sheet_, nullptr);
    QWidget* panel = sheet_->panel();
    const int h = window_.height();
    ASSERT_TRUE(waitUntil([&] { return panel->geometry().bottom() == h - 1; }));
    // The same truncation to int as expected of the sheet; rounding could differ by a pixel.
    EXPECT_EQ(panel->height(), int(h * 0.92)) << "opens at its share, not at its content's height";

    // In panel coordinates, 8 pixels below its top edge, so the point stays on the handle however
    // tall the panel becomes.
    const QPoint handle(panel->width() / 2, 8);
    // One press, move and release with the target given in window coordinates. The panel's top
    // moves during the drag, so the position is mapped afresh for the move and again for the
    // release. The release is skipped once the sheet has been deleted, because panel would then
    // dangle.
    const auto dragTo = [&](int windowY) {
        sendMouse(panel, QEvent::MouseButtonPress, handle, Qt::LeftButton);
        sendMouse(panel, QEvent::MouseMove, panel->mapFrom(sheet_.data(), QPoint(handle.x(), windowY)), Qt::LeftButton);
        if (sheet_)
            sendMouse(panel, QEvent::MouseButtonRelease, panel->mapFrom(sheet_.data(), QPoint(handle.x(), windowY)),
                Qt::NoButton);
    };
    dragTo(0);
    EXPECT_EQ(panel->height(), int(h * 0.97)) << "no higher than the top bound";
    // A pointer 60% of the way down leaves about 40% of the window for the panel, which is under
    // the 50% minimum but not far enough below to close it.
    dragTo(int(h * 0.6));
    EXPECT_EQ(panel->height(), int(h * 0.5)) << "a little below the lowest height stops there";
    EXPECT_FALSE(out->done);

    // A press below the handle belongs to the content, not to a drag.
    sendMouse(panel, QEvent::MouseButtonPress, QPoint(handle.x(), 60), Qt::LeftButton);
    sendMouse(panel, QEvent::MouseMove, QPoint(handle.x(), 200), Qt::LeftButton);
    sendMouse(panel, QEvent::MouseButtonRelease, QPoint(handle.x(), 200), Qt::NoButton);
    EXPECT_EQ(panel->height(), int(h * 0.5));

    // Only about 10 pixels would remain, far below the minimum, so this release closes the sheet
    // instead of stopping at the bound.
    dragTo(h - 10);
    ASSERT_TRUE(waitUntil([&] { return out->done; }));
    EXPECT_FALSE(out->value.has_value()) << "pulled far down, it closes without a result";
}
