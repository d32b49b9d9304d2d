#include "app/shared/widgets/wheel_guard.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

void turnWheelOver(QWidget* target)
{
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
        Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &wheel);
}

} // namespace

// Scrolling a long form over its boxes must not change what was chosen.
TEST(WheelGuardTest, AnUnfocusedBoxPassesTheWheelToTheFormAndAFocusedOneTakesIt)
{
    orvello::installWheelGuard();
    orvello::installWheelGuard(); // once is enough; a second call adds nothing

    QScrollArea area;
    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    auto* amount = new QLineEdit; // where the user was typing
    column->addWidget(amount);
    auto* choice = new QComboBox;
    choice->addItems({QStringLiteral("Ana"), QStringLiteral("Ben"), QStringLiteral("Carla")});
    auto* number = new QSpinBox;
    number->setValue(5);
    column->addWidget(choice);
    column->addWidget(number);
    column->addSpacing(3000);
    area.setWidget(form);
    area.resize(300, 200);
    area.show();
    QApplication::processEvents();
    ASSERT_GT(area.verticalScrollBar()->maximum(), 0);
    amount->setFocus();

    turnWheelOver(choice);
    turnWheelOver(number);
    EXPECT_EQ(choice->currentIndex(), 0);
    EXPECT_EQ(number->value(), 5);
    EXPECT_GT(area.verticalScrollBar()->value(), 0) << "the form scrolls instead";

    EXPECT_FALSE(orvello::wheelGuardDiverts(&area));
    choice->setFocus();
    ASSERT_TRUE(choice->hasFocus() || !QApplication::focusWidget());
    if (choice->hasFocus()) {
        turnWheelOver(choice);
        EXPECT_EQ(choice->currentIndex(), 1);
    }
}
