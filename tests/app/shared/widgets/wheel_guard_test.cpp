#include "app/shared/widgets/wheel_guard.h"

#include "tests/support/wheel_support.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

using testing_support::turnWheelAt;
using testing_support::turnWheelOver;

// A long form in a scroll area: a text field where the user was typing,
// then a choice box, a number box and a date box.
struct WheelForm {
    QScrollArea area;
    QLineEdit* amount = new QLineEdit;
    QComboBox* choice = new QComboBox;
    QSpinBox* number = new QSpinBox;
    QDateEdit* date = new QDateEdit(QDate(2026, 3, 10));
    QSlider* share = new QSlider(Qt::Horizontal);

    WheelForm()
    {
        orvello::installWheelGuard();
        orvello::installWheelGuard(); // once is enough; a second call adds nothing
        auto* form = new QWidget;
        auto* column = new QVBoxLayout(form);
        choice->addItems({QStringLiteral("Ana"), QStringLiteral("Ben"), QStringLiteral("Carla")});
        choice->setCurrentIndex(1);
        number->setValue(5);
        share->setRange(10, 90);
        share->setValue(50);
        for (QWidget* w : std::initializer_list<QWidget*>{amount, choice, number, date, share})
            column->addWidget(w);
        column->addSpacing(3000);
        area.setWidget(form);
        area.resize(300, 200);
        area.show();
        area.activateWindow();
        [[maybe_unused]] const bool active = QTest::qWaitForWindowActive(&area);
        amount->setFocus();
        QApplication::processEvents();
    }

    std::string values() const
    {
        return QStringList{choice->currentText(), number->text(), date->text(), QString::number(share->value())}
            .join(u'|')
            .toStdString();
    }
};

} // namespace

// Scrolling a long form over its boxes must not change what was chosen,
// whether or not a box was clicked into before.
TEST(WheelGuardTest, TheWheelOverABoxScrollsTheFormAndChangesNothing)
{
    WheelForm f;
    ASSERT_GT(f.area.verticalScrollBar()->maximum(), 0);
    const std::string before = f.values();
    for (QWidget* box : std::initializer_list<QWidget*>{f.choice, f.number, f.date, f.share}) {
        f.area.verticalScrollBar()->setValue(0);
        turnWheelOver(box, -1);
        EXPECT_EQ(f.values(), before) << qPrintable(box->metaObject()->className());
        EXPECT_GT(f.area.verticalScrollBar()->value(), 0) << "the form scrolls instead";
        EXPECT_TRUE(f.amount->hasFocus() || !QApplication::focusWidget()) << "the wheel took the focus from the field";
    }

    // Clicked into and closed again: the choice box keeps the focus, and
    // still the wheel only scrolls.
    QTest::mouseClick(f.choice, Qt::LeftButton, Qt::NoModifier, f.choice->rect().center());
    f.choice->hidePopup();
    f.choice->setFocus(Qt::MouseFocusReason);
    f.area.verticalScrollBar()->setValue(0);
    turnWheelOver(f.choice, -1);
    turnWheelOver(f.choice, 1);
    EXPECT_EQ(f.values(), before);
}

TEST(WheelGuardTest, ANumberBoxTakesTheWheelOnlyWithTheFocusAndThePointerOverIt)
{
    WheelForm f;
    f.number->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(f.number->hasFocus());

    // A touchpad gesture that began over the box goes on reaching it after
    // the pointer has moved on.
    turnWheelAt(f.number, QPoint(f.number->width() / 2, f.number->height() + 40), 1);
    EXPECT_EQ(f.number->value(), 5);

    turnWheelOver(f.number, 1);
    EXPECT_EQ(f.number->value(), 6) << "the person scrolls the box they are typing in";
}

TEST(WheelGuardTest, AChoiceBoxLetsTheWheelThroughOnlyWhileItsListIsOpen)
{
    WheelForm f;
    const QPointF middle = f.choice->rect().center();
    const QWheelEvent wheel(middle, f.choice->mapToGlobal(middle), QPoint(), QPoint(0, -120), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    EXPECT_TRUE(orvello::wheelGuardDiverts(f.choice, wheel));
    f.choice->showPopup();
    EXPECT_FALSE(orvello::wheelGuardDiverts(f.choice, wheel));
    f.choice->hidePopup();
    EXPECT_FALSE(orvello::wheelGuardDiverts(&f.area, wheel)) << "nothing else is held back";
}
