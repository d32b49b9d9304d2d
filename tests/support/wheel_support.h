#pragma once

#include "app/shared/widgets/wheel_guard.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QWheelEvent>
#include <QtTest/QTest>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>

#include <string>

namespace testing_support {

// One notch of the wheel at `local` in `over`, delivered as the system's own
// event is: to the innermost widget under the pointer, marked spontaneous,
// so the toolkit hands out the wheel focus and passes the event up the
// parents as it does for a real mouse.
inline void turnWheelAt(QWidget* over, QPoint local, int notches)
{
    QWidget* window = over->window();
    const QPoint inWindow = over->mapTo(window, local);
    QWidget* target = window->childAt(inWindow);
    if (!target)
        target = window;
    const QPointF at = target->mapFrom(window, inWindow);
    QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
        Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    qApp->notify(target, &wheel);
}

inline void turnWheelOver(QWidget* over, int notches) { turnWheelAt(over, over->rect().center(), notches); }

inline bool isValueBox(const QObject* w) { return qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w); }

// The fields of `form` a person could change: choice and number boxes, text
// fields (other than the ones inside those boxes), check boxes and other
// toggles, and sliders.
inline QList<QWidget*> formFields(const QWidget* form)
{
    QList<QWidget*> fields;
    for (QWidget* w : form->findChildren<QWidget*>()) {
        const bool field = isValueBox(w) || (qobject_cast<QLineEdit*>(w) && !isValueBox(w->parentWidget()))
            || (qobject_cast<QAbstractButton*>(w) && static_cast<QAbstractButton*>(w)->isCheckable())
            || (qobject_cast<QAbstractSlider*>(w) && !qobject_cast<QScrollBar*>(w));
        if (field)
            fields << w;
    }
    return fields;
}

inline QString fieldValue(const QWidget* w)
{
    if (const auto* box = qobject_cast<const QComboBox*>(w))
        return QStringLiteral("%1 %2").arg(box->currentIndex()).arg(box->currentText());
    if (const auto* box = qobject_cast<const QAbstractSpinBox*>(w))
        return box->text();
    if (const auto* edit = qobject_cast<const QLineEdit*>(w))
        return edit->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(w))
        return button->isChecked() ? QStringLiteral("on") : QStringLiteral("off");
    if (const auto* slider = qobject_cast<const QAbstractSlider*>(w))
        return QString::number(slider->value());
    return {};
}

// What each field of `form` shows, in a fixed order, one line each.
inline std::string fieldValues(const QWidget* form)
{
    QStringList values;
    for (const QWidget* w : formFields(form))
        values << w->objectName() + u' ' + QString::fromLatin1(w->metaObject()->className()) + u' ' + fieldValue(w);
    return values.join(u'\n').toStdString();
}

inline QScrollArea* pageAround(const QWidget* w)
{
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(p))
            return area;
    return nullptr;
}

inline void bringIntoView(QWidget* w)
{
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(p))
            area->ensureWidgetVisible(w);
    QApplication::processEvents();
}

// Turns the wheel both ways over every visible field of `form` with the
// focus elsewhere, then over every box with each box and text field clicked
// into in turn, and expects no value to change and the page around a box
// to scroll where it can. The one turn meant to change a value is left out:
// over a number box clicked into, with the pointer over it. Returns how many
// choice and number boxes it clicked into, for the caller to check the form
// has them.
inline int expectWheelChangesNoField(QWidget* form)
{
    orvello::installWheelGuard();
    QWidget* window = form->window();
    window->show();
    window->activateWindow();
    [[maybe_unused]] const bool active = QTest::qWaitForWindowActive(window);
    QApplication::processEvents();
    QList<QWidget*> fields;
    for (QWidget* w : formFields(form))
        if (w->isVisible() && w->isEnabled())
            fields << w;
    const std::string before = fieldValues(form);

    // The first change is told; the rest would only repeat it.
    bool changed = false;
    const auto scrollOver = [&](QWidget* field, const QString& when) {
        for (const int notches : {-1, 1, 1, -1}) {
            if (changed)
                return;
            bringIntoView(field);
            QScrollBar* bar = isValueBox(field) && pageAround(field) ? pageAround(field)->verticalScrollBar() : nullptr;
            const int at = bar ? bar->value() : 0;
            const bool canMove = bar && (notches < 0 ? at < bar->maximum() : at > bar->minimum());
            turnWheelOver(field, notches);
            QApplication::processEvents();
            changed = fieldValues(form) != before;
            EXPECT_EQ(fieldValues(form), before) << qPrintable(field->objectName()) << " "
                                                 << field->metaObject()->className() << " " << qPrintable(when)
                                                 << ", wheel " << notches;
            if (canMove) {
                EXPECT_NE(bar->value(), at) << qPrintable(field->objectName()) << ": the page scrolls instead";
            }
        }
    };

    if (QWidget* focused = QApplication::focusWidget(); focused && form->isAncestorOf(focused))
        focused->clearFocus();
    for (QWidget* field : fields)
        scrollOver(field, QStringLiteral("not clicked into"));
    int boxes = 0;
    for (QWidget* clicked : fields) {
        if (qobject_cast<QAbstractButton*>(clicked) || qobject_cast<QAbstractSlider*>(clicked))
            continue; // a click there is a change of its own
        boxes += isValueBox(clicked) ? 1 : 0;
        bringIntoView(clicked);
        QTest::mouseClick(clicked, Qt::LeftButton, Qt::NoModifier, clicked->rect().center());
        if (auto* choice = qobject_cast<QComboBox*>(clicked))
            choice->hidePopup();
        if (!clicked->hasFocus())
            clicked->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        const QString when = QStringLiteral("with %1 %2 clicked into").arg(clicked->objectName(), clicked->metaObject()->className());
        // Over the boxes, whose values a wheel can change, and over the
        // field itself.
        for (QWidget* field : fields)
            if ((field == clicked || isValueBox(field)) && (field != clicked || !qobject_cast<QAbstractSpinBox*>(field)))
                scrollOver(field, when);
    }
    return boxes;
}

} // namespace testing_support
