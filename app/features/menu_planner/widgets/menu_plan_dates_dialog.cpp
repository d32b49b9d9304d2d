/*
 * Lets a person edit a plan's name and days in a dialog and hands the result to a caller's action.
 * Both public entry points put the values in a MenuPlanDatesForm held by shared_ptr and pass it to
 * one builder; the name field and the pickers write into that form, and the date buttons are
 * repainted from it. Confirming takes one of two paths: the action runs while the dialog waits,
 * through menuPlanDatesConfirm, or, with closeBeforeAction, after it has closed, in
 * showMenuPlanDatesDialog. The shared form outlives the widgets, which is what makes the second
 * path possible.
 */
#include "app/features/menu_planner/widgets/menu_plan_dates_dialog.h"

#include "app/features/menu_planner/models/meal_plan.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/log.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/date_time_pickers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <memory>

namespace orvello {

using namespace Qt::StringLiterals;

MenuPlanDatesForm::MenuPlanDatesForm(QString name, QDateTime start, QDateTime end)
    : name_(std::move(name))
    , start_(std::move(start))
    , end_(std::move(end))
{
}

void MenuPlanDatesForm::pickStart(QDate day)
{
    if (!day.isValid())
        return;
    start_ = day.startOfDay();
    // Six days on makes seven with both ends counted. For a plan of 3 to 9 March, picking 12 March
    // moves the end to 18 March, while picking 5 March leaves it on the 9th.
    if (end_.date() < day)
        end_ = day.addDays(6).startOfDay();
}

void MenuPlanDatesForm::pickEnd(QDate day)
{
    if (!day.isValid())
        return;
    // The comparison is between calendar days, so picking the start day itself gives a one-day
    // plan. With a start of 10 March, a pick of 7 March ends the plan on the 10th.
    end_ = std::max(day, start_.date()).startOfDay();
}

QDate MenuPlanDatesForm::startPickerInitial() const
{
    // std::clamp returns a reference to one of these temporaries. Returning a QDate by value
    // copies it in time; a reference kept to the result would dangle.
    return std::clamp(start_.date(), firstDay(), lastDay());
}

QDate MenuPlanDatesForm::endPickerFirst() const
{
    // A start outside the range still leaves the end picker a day to offer.
    return std::clamp(start_.date(), firstDay(), lastDay());
}

QDate MenuPlanDatesForm::endPickerInitial() const
{
    // endPickerFirst() is itself clamped to lastDay(), so the lower bound cannot pass the upper
    // one, which std::clamp requires. An end before the start opens the picker at the start.
    return std::clamp(end_.date(), endPickerFirst(), lastDay());
}

QString MenuPlanDatesForm::dateButtonText(const QDateTime& date)
{
    // An invalid QDate reports year 0, which would otherwise end up on the button.
    if (!date.date().isValid())
        return {};
    return MealPlan::shortDay(date) + u' ' + QString::number(date.date().year());
}

namespace {

    // An outlined button of two lines: the caption small and grey, the day
    // below it.
    QPushButton* menuPlanDatesButton(const QString& caption, const QString& objectName, QLabel** value, QWidget* parent)
    {
        const ColorScheme& c = AppThemes::current().colors;
        auto* button = new QPushButton(parent);
        button->setObjectName(objectName);
        // The button has no text of its own, only child labels, so a screen reader needs the
        // caption given here.
        button->setAccessibleName(caption);
        button->setCursor(Qt::PointingHandCursor);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setMinimumHeight(56);
        // The rules select by object name, so the name set above must stay the one used here. The
        // labels are transparent to let the hover tint show through.
        button->setStyleSheet(u"QPushButton#%1 { text-align: left; border: 1px solid %2; border-radius: 8px;"
                              " padding: 0; background: transparent; min-height: 56px; }"
                              "QPushButton#%1:hover, QPushButton#%1:focus { border-color: %3; background: %4; }"
                              "QPushButton#%1 QLabel { background: transparent; }"_s.arg(objectName,
                                  cssColor(c.outline), cssColor(c.primary), cssColor(withAlpha(c.primary, 0.06))));
        auto* column = new QVBoxLayout(button);
        column->setContentsMargins(12, 6, 12, 6);
        column->setSpacing(2);
        auto* label = new QLabel(caption, button);
        setTextStyle(label, TextRole::labelSmall);
        label->setStyleSheet(u"color: %1;"_s.arg(cssColor(c.onSurfaceVariant)));
        column->addWidget(label);
        *value = new QLabel(button);
        (*value)->setObjectName(objectName + u"Value"_s);
        setTextStyle(*value, TextRole::bodyLarge);
        (*value)->setStyleSheet(u"color: %1;"_s.arg(cssColor(c.onSurface)));
        column->addWidget(*value);
        return button;
    }

    QCoro::Task<> menuPlanDatesPick(QPointer<AppDialog> dialog, QDate first, QDate last, QDate initial,
        std::function<void(QDate)> apply)
    {
        DatePickerOptions options;
        options.first = first;
        options.last = last;
        options.initial = initial;
        options.parent = dialog;
        const std::optional<QDate> picked = co_await showAppDatePicker(std::move(options));
        // The dialog may have been destroyed while the picker was open, and apply writes to labels
        // it owns. A picker closed without a day changes nothing.
        if (dialog && picked)
            apply(*picked);
    }

    // Runs the confirm action while the dialog waits. Neither button nor
    // Escape closes it meanwhile, so the action's answer always finds it
    // open and a second press cannot start a second write.
    QCoro::Task<> menuPlanDatesConfirm(QPointer<AppDialog> dialog, std::array<QPointer<QPushButton>, 2> buttons,
        MenuPlanDatesAction action, QString name, QDateTime start, QDateTime end)
    {
        // The earlier setting is remembered because the dialog may already have been
        // undismissible. The pointer needs no check yet: a QCoro task runs at once up to its first
        // suspension, still inside the click.
        const bool dismissible = dialog->isDismissible();
        dialog->setDismissible(false);
        for (QPushButton* button : buttons)
            if (button)
                button->setEnabled(false);
        bool done = false;
        try {
            // The action is a by-value parameter, so it lives in this coroutine's frame until the
            // awaited task ends, even if the dialog and its connections go first.
            done = co_await action(std::move(name), std::move(start), std::move(end));
        } catch (...) {
            // The actions report their own failures; one that escapes keeps
            // the dialog open with what the person typed.
            log::logFailure(log::ui(), u"MenuPlanDatesDialog.confirm", std::current_exception());
        }
        // The dialog can still be destroyed from elsewhere, for example with its parent, so it is
        // checked again before use.
        if (!dialog)
            co_return;
        dialog->setDismissible(dismissible);
        for (QPushButton* button : buttons)
            if (button)
                button->setEnabled(true);
        if (done)
            dialog->finishWith(true);
    }

    AppDialog* menuPlanDatesBuild(const MenuPlanDatesDialogOptions& options, std::shared_ptr<MenuPlanDatesForm> form)
    {
        auto* dialog = new AppDialog(options.title, defaultDialogParent(options.parent));
        dialog->setObjectName(u"menuPlanDatesDialog"_s);
        dialog->setMinimumWidth(400);
        const QPointer<AppDialog> guard(dialog);

        auto* body = new QWidget(dialog);
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        auto* nameLabel = new QLabel(u"Plan name *"_s, body);
        setTextStyle(nameLabel, TextRole::labelLarge);
        column->addWidget(nameLabel);
        auto* nameField = new QLineEdit(form->name(), body);
        nameField->setObjectName(u"menuPlanName"_s);
        nameField->setAccessibleName(u"Plan name"_s);
        nameField->setMinimumHeight(40);
        nameLabel->setBuddy(nameField);
        column->addWidget(nameField);
        // The form follows each change, so the name can still be read once the field is gone.
        QObject::connect(nameField, &QLineEdit::textChanged, dialog, [form](const QString& text) { form->setName(text); });
        column->addSpacing(10);

        auto* dates = new QHBoxLayout;
        dates->setSpacing(12);
        QLabel* startValue = nullptr;
        QLabel* endValue = nullptr;
        QPushButton* startButton = menuPlanDatesButton(u"Start"_s, u"menuPlanStart"_s, &startValue, body);
        QPushButton* endButton = menuPlanDatesButton(u"End"_s, u"menuPlanEnd"_s, &endValue, body);
        dates->addWidget(startButton, 1);
        dates->addWidget(endButton, 1);
        column->addLayout(dates);
        // The labels are captured as plain pointers, so this may run only while the dialog lives;
        // menuPlanDatesPick checks that before it calls apply.
        const auto showDates = [form, startValue, endValue] {
            startValue->setText(MenuPlanDatesForm::dateButtonText(form->start()));
            endValue->setText(MenuPlanDatesForm::dateButtonText(form->end()));
        };
        showDates();
        QObject::connect(startButton, &QPushButton::clicked, dialog, [guard, form, showDates] {
            runInBackground(menuPlanDatesPick(guard, form->startPickerFirst(), form->startPickerLast(),
                                form->startPickerInitial(),
                                [form, showDates](QDate day) {
                                    form->pickStart(day);
                                    // Both labels are refreshed because a new start may have moved
                                    // the end too.
                                    showDates();
                                }),
                u"MenuPlanDatesDialog.pickStart"_s);
        });
        QObject::connect(endButton, &QPushButton::clicked, dialog, [guard, form, showDates] {
            // The limits are read at each click, so the first day offered follows the start picked
            // last.
            runInBackground(menuPlanDatesPick(guard, form->endPickerFirst(), form->endPickerLast(),
                                form->endPickerInitial(),
                                [form, showDates](QDate day) {
                                    form->pickEnd(day);
                                    showDates();
                                }),
                u"MenuPlanDatesDialog.pickEnd"_s);
        });
        dialog->setBody(body);

        QPushButton* cancel = dialog->addResultButton(u"Cancel"_s, ButtonVariant::text, std::nullopt);
        cancel->setObjectName(u"cancelButton"_s);
        QPushButton* confirm = nullptr;
        if (options.closeBeforeAction) {
            confirm = dialog->addResultButton(options.confirmText, ButtonVariant::filled, QVariant(true));
        } else {
            confirm = dialog->addButton(options.confirmText, ButtonVariant::filled, {});
            // The handler needs the confirm button's own pointer, which exists only once addButton
            // has returned, so it is connected separately.
            const std::array<QPointer<QPushButton>, 2> buttons {cancel, confirm};
            QObject::connect(confirm, &QPushButton::clicked, dialog, [guard, buttons, form, action = options.onConfirm] {
                const QString name = form->trimmedName();
                // A name of blanks trims to nothing and is ignored too. Calling an empty
                // std::function would throw.
                if (name.isEmpty() || !action)
                    return;
                // Name and days are copied into the coroutine, so edits made while the action runs
                // do not reach it.
                runInBackground(menuPlanDatesConfirm(guard, buttons, action, name, form->start(), form->end()),
                    u"MenuPlanDatesDialog.confirm"_s);
            });
        }
        confirm->setObjectName(u"menuPlanConfirm"_s);
        QObject::connect(nameField, &QLineEdit::returnPressed, confirm, [confirm] {
            if (confirm->isEnabled())
                confirm->click();
        });
        // Once shown, so the dialog's own focus handling does not take it
        // back.
        QTimer::singleShot(0, nameField, [nameField] {
            nameField->setFocus(Qt::OtherFocusReason);
            // Typing then replaces the suggested name at once.
            nameField->selectAll();
        });
        nameField->setFocus(Qt::OtherFocusReason);
        return dialog;
    }

} // namespace

// With closeBeforeAction set, the dialog built here does not run onConfirm itself; the caller has
// to do so after it closes.
AppDialog* buildMenuPlanDatesDialog(MenuPlanDatesDialogOptions options)
{
    auto form = std::make_shared<MenuPlanDatesForm>(options.name, options.start, options.end);
    return menuPlanDatesBuild(options, std::move(form));
}

QCoro::Task<bool> showMenuPlanDatesDialog(MenuPlanDatesDialogOptions options)
{
    auto form = std::make_shared<MenuPlanDatesForm>(options.name, options.start, options.end);
    AppDialog* dialog = menuPlanDatesBuild(options, form);
    // The dialog deletes itself once closed, so its pointer must not be used past this point; what
    // follows reads the form.
    const std::optional<QVariant> closed = co_await dialog->showAndWait();
    if (!closed || !closed->toBool())
        co_return false;
    // Here a true result means menuPlanDatesConfirm has already run the action, and going on would
    // run it twice.
    if (!options.closeBeforeAction)
        co_return true;
    const QString name = form->trimmedName();
    if (name.isEmpty() || !options.onConfirm)
        co_return false;
    const MenuPlanDatesAction action = options.onConfirm;
    // An exception from the action reaches the caller here, whereas menuPlanDatesConfirm logs it
    // and keeps the dialog open.
    const bool done = co_await action(name, form->start(), form->end());
    co_return done;
}

} // namespace orvello
