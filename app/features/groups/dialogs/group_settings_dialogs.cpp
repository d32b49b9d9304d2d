/*
 * Shows the dialogs for creating a group and for editing a group's settings, and hands the outcome
 * to the awaiting caller. Both put the same form view over a state object: input goes to the
 * state, and the state's changed signal makes the view rebuild the sections that depend on it. The
 * group name is the exception, being read from its field only when the user creates or saves. The
 * button actions are coroutines that hold guarded pointers, because the dialog and what belongs to
 * it may be destroyed while they wait.
 */
#include "app/features/groups/dialogs/group_settings_dialogs.h"

#include "app/features/groups/screens/group_category_edit_screen.h"
#include "app/shared/models/group_type_display.h"
#include "app/shared/services/store_access.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/chip.h"
#include "app/shared/widgets/date_time_pickers.h"
#include "app/shared/widgets/wrap_row.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvello {

namespace {

// Heads a section of the form, where fieldLabel() names a single input and hint() explains in
// muted, wrapping text.
QLabel* caption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    setTextStyle(label, TextRole::titleSmall);
    return label;
}

QLabel* hint(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    setTextStyle(label, TextRole::bodySmall);
    setTextTone(label, TextTone::muted);
    return label;
}

QLabel* fieldLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setProperty("role", QStringLiteral("fieldLabel"));
    return label;
}

// The form of both dialogs. The sections that follow the state (dates,
// chips, rates, categories, features) are rebuilt whenever it changes; the
// old ones go later, since the click that changed the state may still be
// running in one of them.
class GroupSettingsView : public QWidget {
public:
    // The kind of form decides the layout: the cast gives null for the create dialog's state, and
    // the sections for rates, categories and balance display are then never made. The widgets
    // outside the slots are built once here, the rest by refresh().
    GroupSettingsView(GroupSettingsForm* form, const QString& name, QWidget* parent)
        : QWidget(parent)
        , form_(form)
        , edit_(qobject_cast<EditGroupDialogState*>(form))
    {
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        auto* scroll = new QScrollArea(this);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setMinimumHeight(600);
        scroll->setObjectName(QStringLiteral("groupSettingsScroll"));
        outer->addWidget(scroll);

        auto* content = new QWidget;
        layout_ = new QVBoxLayout(content);
        layout_->setContentsMargins(0, 0, 8, 0);
        layout_->setSpacing(10);
        scroll->setWidget(content);

        layout_->addWidget(fieldLabel(QStringLiteral("Group name"), content));
        name_ = new QLineEdit(name, content);
        name_->setObjectName(QStringLiteral("groupNameField"));
        layout_->addWidget(name_);

        layout_->addWidget(fieldLabel(QStringLiteral("Group type"), content));
        type_ = new QComboBox(content);
        type_->setObjectName(QStringLiteral("groupTypeBox"));
        for (GroupType t : kAllGroupTypes)
            type_->addItem(groupTypeDisplayLabel(t), static_cast<int>(t));
        // Chosen before the signal is connected, so opening the form does not report a type change
        // to the state.
        type_->setCurrentIndex(type_->findData(static_cast<int>(form_->type())));
        connect(type_, &QComboBox::currentIndexChanged, this, [this](int index) {
            // The index is -1 when nothing is selected. Its empty data would read as 0 and be cast
            // to a type nobody chose.
            if (index >= 0)
                form_->setType(static_cast<GroupType>(type_->itemData(index).toInt()));
        });
        layout_->addWidget(type_);

        // slot() appends at the current end of the column, so the place of this call among the
        // others fixes where the section stands.
        dates_ = slot();

        layout_->addSpacing(4);
        layout_->addWidget(caption(QStringLiteral("Currencies"), content));
        layout_->addWidget(hint(QStringLiteral("First selected is used for balance display."), content));
        search_ = new QLineEdit(content);
        search_->setObjectName(QStringLiteral("currencySearchField"));
        search_->setPlaceholderText(QStringLiteral("Search by currency or country…"));
        search_->addAction(icon(QStringLiteral("search")), QLineEdit::LeadingPosition);
        // textEdited fires for the user's typing only, not for text set by the program.
        connect(search_, &QLineEdit::textEdited, this, [this](const QString& text) { form_->setSearchText(text); });
        layout_->addWidget(search_);
        chips_ = slot();
        showAll_ = new QToolButton(content);
        showAll_->setObjectName(QStringLiteral("showAllCurrenciesButton"));
        showAll_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        showAll_->setAutoRaise(true);
        // The button stays in place across rebuilds. refreshChips() gives it its text and arrow,
        // which is why it has neither here.
        connect(showAll_, &QToolButton::clicked, this, [this] { form_->toggleShowAll(); });
        layout_->addWidget(showAll_, 0, Qt::AlignLeft);

        if (edit_) {
            rates_ = slot();
            categories_ = slot();
            layout_->addWidget(fieldLabel(QStringLiteral("Balance display"), content));
            display_ = new QComboBox(content);
            display_->setObjectName(QStringLiteral("balanceDisplayBox"));
            display_->addItem(QStringLiteral("Show balances inline"), QStringLiteral("inline"));
            display_->addItem(QStringLiteral("Tap to reveal balances"), QStringLiteral("tap"));
            // A stored value that is neither "inline" nor "tap" gives index -1, and the box then
            // shows no selection. As the signal is connected afterwards, this does not write to
            // the state.
            display_->setCurrentIndex(display_->findData(edit_->balanceDisplay()));
            connect(display_, &QComboBox::currentIndexChanged, this, [this](int index) {
                if (index >= 0)
                    edit_->setBalanceDisplay(display_->itemData(index).toString());
            });
            layout_->addWidget(display_);
        }

        layout_->addSpacing(4);
        layout_->addWidget(caption(QStringLiteral("Features"), content));
        layout_->addWidget(hint(QStringLiteral("Untick features to hide them from this group's card."), content));
        features_ = slot();
        layout_->addStretch(1);

        // The label belongs to the outer layout, below the scroll area, so a message stays in view
        // wherever the form is scrolled to.
        error_ = new QLabel(this);
        error_->setObjectName(QStringLiteral("formError"));
        error_->setWordWrap(true);
        setTextStyle(error_, TextRole::bodySmall);
        setTextTone(error_, TextTone::error);
        error_->hide();
        outer->addWidget(error_);

        // The slots are still empty here, so the first refresh is made by hand. It must come last,
        // as it uses the slots, the type box and the show-all button.
        connect(form_, &GroupSettingsForm::changed, this, &GroupSettingsView::refresh);
        refresh();
    }

    QLineEdit* nameField() const { return name_; }
    // An empty text hides the label, so that it takes no room in the form.
    void showError(const QString& text)
    {
        error_->setText(text);
        error_->setVisible(!text.isEmpty());
    }
    // Set by the edit dialog: the category button's action.
    std::function<void()> onEditCategories;

private:
    // An empty place in the column that a section is rebuilt into.
    QVBoxLayout* slot()
    {
        // The holder is a layout that stays for the view's lifetime; only the section widget
        // inside it is exchanged. That keeps a section's position however often it is rebuilt.
        auto* holder = new QVBoxLayout;
        holder->setContentsMargins(0, 0, 0, 0);
        layout_->addLayout(holder);
        return holder;
    }

    // Empties a slot and returns a fresh section widget for the caller to fill. The caller must
    // not keep pointers into the previous section, which is about to be deleted.
    QWidget* replace(QVBoxLayout* holder)
    {
        // takeAt() hands over the layout item, which has to be deleted here, but not the widget it
        // refers to. The widget is hidden at once, so that the old section does not show beside
        // the new one until its deferred deletion runs.
        while (QLayoutItem* item = holder->takeAt(0)) {
            if (QWidget* old = item->widget()) {
                old->hide();
                old->deleteLater();
            }
            delete item;
        }
        // The new section gets the scrolled content widget as its parent, the same one the fixed
        // fields have.
        auto* section = new QWidget(layout_->parentWidget());
        holder->addWidget(section);
        return section;
    }

    // Brings the form in line with the state. Sections are rebuilt whole instead of being
    // compared, so anything that must survive a change has to be in the state, not in a section's
    // widgets.
    void refresh()
    {
        const int typeIndex = type_->findData(static_cast<int>(form_->type()));
        // When the change came from the box itself, the index already matches and nothing is done.
        // When the state holds another type, the box follows with its signals blocked, so it does
        // not call setType() again.
        if (type_->currentIndex() != typeIndex) {
            const QSignalBlocker quiet(type_);
            type_->setCurrentIndex(typeIndex);
        }
        refreshDates();
        refreshChips();
        if (edit_) {
            refreshRates();
            refreshCategories();
        }
        refreshFeatures();
    }

    void refreshDates()
    {
        QWidget* section = replace(dates_);
        // Hidden explicitly when there are no dates to show, since a section left alone would be
        // shown, empty, by its layout.
        section->setVisible(form_->showsTripDates());
        if (!form_->showsTripDates())
            return;
        auto* row = new QHBoxLayout(section);
        row->setContentsMargins(0, 4, 0, 0);
        // Builds a label with its date button, once per date. The click handler copies `start`, as
        // the click comes long after this function has returned.
        const auto field = [this, section, row](const QString& label, const std::optional<QDate>& date, bool start) {
            auto* column = new QVBoxLayout;
            column->addWidget(fieldLabel(label, section));
            auto* button = new QPushButton(icon(QStringLiteral("calendar_today")), groupDateText(date), section);
            button->setObjectName(start ? QStringLiteral("startDateButton") : QStringLiteral("endDateButton"));
            setButtonVariant(button, ButtonVariant::outlined);
            connect(button, &QPushButton::clicked, this, [this, start] {
                runInBackground(pickDate(start), QStringLiteral("GroupSettingsView.pickDate"));
            });
            column->addWidget(button);
            row->addLayout(column, 1);
        };
        field(QStringLiteral("Start date"), form_->startDate(), true);
        field(QStringLiteral("End date"), form_->endDate(), false);
    }

    // Runs while the date picker is open, during which the dialog may go away. After the wait only
    // the guarded form pointer is used, not a member of the view, so a destroyed view does no
    // harm.
    QCoro::Task<> pickDate(bool start)
    {
        QPointer<GroupSettingsForm> form(form_);
        DatePickerOptions options;
        options.initial = start ? form_->startPickerDate() : form_->endPickerDate();
        options.first = QDate(2000, 1, 1);
        options.last = QDate(2100, 1, 1);
        options.parent = this;
        const std::optional<QDate> chosen = co_await showAppDatePicker(options);
        // Without a chosen date the form keeps the one it had.
        if (!form || !chosen)
            co_return;
        if (start)
            form->setStartDate(*chosen);
        else
            form->setEndDate(*chosen);
    }

    void refreshChips()
    {
        QWidget* section = replace(chips_);
        auto* column = new QVBoxLayout(section);
        column->setContentsMargins(0, 0, 0, 0);
        auto* wrap = new WrapRow(6, section);
        wrap->setObjectName(QStringLiteral("currencyChips"));
        // The chips follow the state's current search and show-all setting. Their selection is
        // read from the state as well, so a chip does not have to track its own. A currency with
        // the symbol € and the code EUR reads "€ EUR".
        for (const Currency& c : form_->visibleCurrencies()) {
            auto* chip = new FilterChip(c.symbol + u' ' + c.code);
            chip->setProperty("currencyCode", c.code);
            chip->setSelected(form_->isCurrencySelected(c.code));
            // Each handler needs its own copy of the code, as `c` is only valid within this pass
            // of the loop.
            const QString code = c.code;
            connect(chip, &Chip::clicked, this, [this, code] { form_->toggleCurrency(code); });
            wrap->add(chip);
        }
        column->addWidget(wrap);
        const bool all = form_->showAll();
        showAll_->setText(form_->showAllText());
        showAll_->setIcon(icon(all ? QStringLiteral("keyboard_arrow_up") : QStringLiteral("keyboard_arrow_down")));
    }

    // Makes one field per code that the state lists, filled with the text the state holds. Since
    // every edit is written back at once, typed text is still there after a rebuild. A changed
    // signal replaces the fields, so one emitted during typing would cost the field its focus and
    // cursor.
    void refreshRates()
    {
        QWidget* section = replace(rates_);
        section->setVisible(edit_->showsRates());
        if (!edit_->showsRates())
            return;
        auto* column = new QVBoxLayout(section);
        column->setContentsMargins(0, 4, 0, 0);
        column->setSpacing(6);
        column->addWidget(caption(QStringLiteral("Fixed exchange rates (optional)"), section));
        column->addWidget(hint(QStringLiteral("When set, these rates are used for all expenses in this group instead of "
                                              "live BoE rates. Tap the refresh icon on an individual expense to use the "
                                              "live rate for that expense only."),
                               section));
        for (const QString& code : edit_->rateCodes()) {
            column->addWidget(fieldLabel(edit_->rateLabel(code), section));
            auto* rate = new QLineEdit(edit_->rateText(code), section);
            rate->setObjectName(QStringLiteral("rateField_") + code);
            rate->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
            connect(rate, &QLineEdit::textEdited, this, [this, code](const QString& text) {
                edit_->setRateText(code, text);
            });
            column->addWidget(rate);
            column->addWidget(hint(QStringLiteral("Group override rate"), section));
        }
    }

    void refreshCategories()
    {
        QWidget* section = replace(categories_);
        auto* column = new QVBoxLayout(section);
        column->setContentsMargins(0, 4, 0, 0);
        column->setSpacing(6);
        column->addWidget(caption(QStringLiteral("Expense Categories"), section));
        auto* status = hint(edit_->categoryStatusText(), section);
        status->setObjectName(QStringLiteral("categoryStatus"));
        column->addWidget(status);
        auto* row = new QHBoxLayout;
        auto* button = new QPushButton(icon(QStringLiteral("category")), edit_->categoryButtonText(), section);
        button->setObjectName(QStringLiteral("categoryButton"));
        setButtonVariant(button, ButtonVariant::outlined);
        // The action is looked up at the time of the click. This section is first built inside the
        // constructor, before showEditGroupDialog() has set onEditCategories, so a copy taken here
        // would be empty.
        connect(button, &QPushButton::clicked, this, [this] {
            if (onEditCategories)
                onEditCategories();
        });
        row->addWidget(button);
        // The reset button exists only while the group has categories of its own; on the type's
        // defaults there is nothing to reset.
        if (edit_->ownCategories()) {
            auto* reset = new QToolButton(section);
            reset->setObjectName(QStringLiteral("categoryResetButton"));
            reset->setIcon(icon(QStringLiteral("close")));
            reset->setToolTip(QStringLiteral("Reset to type defaults"));
            reset->setAutoRaise(true);
            connect(reset, &QToolButton::clicked, this, [this] { edit_->resetCategories(); });
            row->addWidget(reset);
        }
        row->addStretch(1);
        column->addLayout(row);
    }

    void refreshFeatures()
    {
        QWidget* section = replace(features_);
        auto* column = new QVBoxLayout(section);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        for (const GroupFeatureRow& feature : form_->featureRows()) {
            auto* box = new QCheckBox(feature.label, section);
            box->setObjectName(QStringLiteral("feature_") + feature.key);
            box->setIcon(icon(feature.iconName));
            // Set before the signal is connected, so that rebuilding the rows does not write back
            // to the state and set off another rebuild.
            box->setChecked(form_->isFeatureShown(feature.key));
            const QString key = feature.key;
            connect(box, &QCheckBox::toggled, this, [this, key](bool on) { form_->setFeatureShown(key, on); });
            column->addWidget(box);
        }
    }

    // Not deleted by the view. Form and view both belong to the dialog.
    GroupSettingsForm* form_;
    // The same object as form_ in the edit dialog, null in the create dialog. Code that uses it,
    // or display_, rates_ or categories_, has to run only when it is set.
    EditGroupDialogState* edit_;
    QVBoxLayout* layout_ = nullptr;
    QLineEdit* name_ = nullptr;
    QComboBox* type_ = nullptr;
    QLineEdit* search_ = nullptr;
    QToolButton* showAll_ = nullptr;
    QComboBox* display_ = nullptr;
    QLabel* error_ = nullptr;
    // The slots, each emptied and refilled through replace(). rates_ and categories_ stay null in
    // the create dialog.
    QVBoxLayout* dates_ = nullptr;
    QVBoxLayout* chips_ = nullptr;
    QVBoxLayout* rates_ = nullptr;
    QVBoxLayout* categories_ = nullptr;
    QVBoxLayout* features_ = nullptr;
};

AppDialog* settingsDialog(const QString& title, const QString& objectName, QWidget* parent)
{
    auto* dialog = new AppDialog(title, parent);
    dialog->setObjectName(objectName);
    dialog->setMinimumWidth(460);
    return dialog;
}

// Carries out a click on Create. Disabling the button for the length of the wait, together with
// the check at the top, keeps a second click from creating a second group.
QCoro::Task<> runCreate(QPointer<AppDialog> dialog, QPointer<CreateGroupDialogState> state,
                        QPointer<GroupSettingsView> view, QPointer<QPushButton> button)
{
    if (!dialog || !state || !view || !button->isEnabled())
        co_return;
    button->setEnabled(false);
    // Read before the wait, so what is typed while the group is being created has no effect on it.
    const QString name = view->nameField()->text();
    const CreateGroupDialogState::Result result = co_await state->create(name);
    if (!dialog || !state || !view)
        co_return;
    // Enabled again before the result is handled, so the user can retry after a failure.
    button->setEnabled(true);
    // Only a failure leaves the dialog open, with the state's message under the form. With nothing
    // to do it closes without a value, and after a creation it closes with the new group's id.
    switch (result) {
    case CreateGroupDialogState::Result::nothingToDo:
        dialog->dismiss();
        break;
    case CreateGroupDialogState::Result::created:
        dialog->finishWith(state->createdId());
        break;
    case CreateGroupDialogState::Result::failed:
        view->showError(state->error());
        break;
    }
}

// The counterpart of runCreate() for the edit dialog. The callback is taken by value, so the
// coroutine's own copy lasts through the wait in save().
QCoro::Task<> runSave(QPointer<AppDialog> dialog, QPointer<EditGroupDialogState> state,
                      QPointer<GroupSettingsView> view, QPointer<QPushButton> button,
                      std::function<void(QString)> onSaved)
{
    if (!dialog || !state || !view || !button->isEnabled())
        co_return;
    button->setEnabled(false);
    const QString name = view->nameField()->text();
    const EditGroupDialogState::Result result = co_await state->save(name, onSaved);
    if (!dialog || !state || !view)
        co_return;
    button->setEnabled(true);
    // A refused and a failed save are treated alike: the dialog stays open with the state's
    // message and the entries intact.
    switch (result) {
    case EditGroupDialogState::Result::nothingToDo:
        dialog->dismiss();
        break;
    case EditGroupDialogState::Result::saved:
        dialog->finishWith(true);
        break;
    case EditGroupDialogState::Result::refused:
    case EditGroupDialogState::Result::failed:
        view->showError(state->error());
        break;
    }
}

// The category chooser is a page of the main window, which a modal dialog
// would keep from being used: the dialog steps aside until it returns.
QCoro::Task<> runCategories(QPointer<AppDialog> dialog, QPointer<EditGroupDialogState> state,
                            EditGroupDialogState::CategoryEditOpener opener)
{
    if (!dialog || !state)
        co_return;
    // Remembered so that only a dialog hidden here is shown again; one that was already out of
    // sight stays so.
    const bool wasShown = dialog->isVisible();
    if (wasShown)
        dialog->hide();
    // The dialog can be destroyed while the chooser is open, so it is checked again before it is
    // shown.
    co_await state->editCategories(opener);
    if (dialog && wasShown)
        dialog->show();
}

} // namespace

// Gives the new group's id, or no value when the dialog is closed without creating one. The state
// is started before the dialog exists, so until it is handed to the dialog every early return has
// to deal with it here.
QCoro::Task<std::optional<QString>> showCreateGroupDialog(QWidget* parent)
{
    QPointer<QWidget> opener(parent);
    auto* state = new CreateGroupDialogState;
    QPointer<CreateGroupDialogState> guard(state);
    co_await state->start();
    if (!guard)
        co_return std::nullopt;
    // Having no parent from the start is allowed. A parent that was given but whose guard is now
    // null was destroyed during the wait, and then no dialog is shown. `parent` itself may only be
    // tested at this point, not used.
    if (parent && !opener) {
        delete state;
        co_return std::nullopt;
    }

    AppDialog* dialog = settingsDialog(QStringLiteral("Create group"), QStringLiteral("createGroupDialog"), opener);
    // From here on the dialog owns the state and deletes it along with itself.
    state->setParent(dialog);
    auto* view = new GroupSettingsView(state, QString(), dialog);
    dialog->setBody(view);
    dialog->addResultButton(QStringLiteral("Cancel"), ButtonVariant::text, std::nullopt)
        ->setObjectName(QStringLiteral("cancelButton"));
    // Added without an action, because the handler needs a pointer to the button that this call
    // returns. It is connected just below.
    QPushButton* create = dialog->addButton(QStringLiteral("Create"), ButtonVariant::filled, {});
    create->setObjectName(QStringLiteral("createButton"));
    QObject::connect(create, &QPushButton::clicked, dialog,
                     [d = QPointer<AppDialog>(dialog), s = QPointer<CreateGroupDialogState>(state),
                      v = QPointer<GroupSettingsView>(view), b = QPointer<QPushButton>(create)] {
                         runInBackground(runCreate(d, s, v, b), QStringLiteral("showCreateGroupDialog"));
                     });
    view->nameField()->setFocus();
    // Waits until the dialog is closed; the value given to finishWith() in runCreate() comes back
    // here.
    co_return co_await showAppDialog<QString>(dialog);
}

// Gives true only when the settings were saved. The options are taken by value, so they stay valid
// in the coroutine across its waits.
QCoro::Task<bool> showEditGroupDialog(EditGroupDialogOptions options)
{
    QPointer<QWidget> opener(options.parent);
    // Noted before the first wait. Afterwards a null `opener` alone could not tell a destroyed
    // parent from one that was never given.
    const bool hadParent = options.parent != nullptr;
    const UserRepository users;
    // QCoro tasks start when they are called, so both loads are under way before the first is
    // awaited and neither has to wait for the other to begin.
    QCoro::Task<QStringList> enabledTask = users.getEnabledCurrencies();
    QCoro::Task<std::vector<Currency>> customTask = users.getCustomCurrencies();
    QStringList enabled = co_await std::move(enabledTask);
    std::vector<Currency> custom = co_await std::move(customTask);
    QString defaultCurrency = options.defaultCurrency;
    // The user's own default is fetched only when the caller did not supply a currency.
    if (defaultCurrency.isEmpty())
        defaultCurrency = co_await users.getDefaultCurrency();
    if (hadParent && !opener)
        co_return false;

    AppDialog* dialog = settingsDialog(QStringLiteral("Edit Group Settings"), QStringLiteral("editGroupDialog"), opener);
    auto* state = new EditGroupDialogState(options.group, defaultCurrency, signedInUserId(), dialog);
    // Must come before the view is made, as its constructor already draws the currency chips from
    // the state.
    state->setCurrencySettings(std::move(enabled), std::move(custom));
    auto* view = new GroupSettingsView(state, options.group.name, dialog);
    dialog->setBody(view);
    // The caller may supply its own way to choose categories; otherwise the group category screen
    // is opened.
    EditGroupDialogState::CategoryEditOpener categories = options.openCategories;
    if (!categories)
        categories = [](GroupType type, QStringList initial) { return openGroupCategoryEdit(type, std::move(initial)); };
    // The handler holds guarded pointers to the dialog and the state, so the view's callback does
    // not keep either of them alive.
    view->onEditCategories = [d = QPointer<AppDialog>(dialog), s = QPointer<EditGroupDialogState>(state), categories] {
        runInBackground(runCategories(d, s, categories), QStringLiteral("showEditGroupDialog.categories"));
    };

    QPushButton* cancel = dialog->addResultButton(QStringLiteral("Cancel"), ButtonVariant::text, std::nullopt);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // Unlike a new group's, an existing name is not meant to be typed over.
    cancel->setFocus();
    // The Save button is made only for a user who may edit, so runSave() cannot be reached from a
    // read-only dialog.
    if (state->canEdit()) {
        QPushButton* save = dialog->addButton(QStringLiteral("Save"), ButtonVariant::filled, {});
        save->setObjectName(QStringLiteral("saveButton"));
        QObject::connect(save, &QPushButton::clicked, dialog,
                         [d = QPointer<AppDialog>(dialog), s = QPointer<EditGroupDialogState>(state),
                          v = QPointer<GroupSettingsView>(view), b = QPointer<QPushButton>(save),
                          onSaved = options.onSaved] {
                             runInBackground(runSave(d, s, v, b, onSaved), QStringLiteral("showEditGroupDialog"));
                         });
    } else {
        // Settings are the administrators': show them, offer no way to save.
        view->setEnabled(false);
        // Disabling the view reaches all the fields inside it but not the dialog's own buttons, so
        // Cancel still works.
        dialog->setMessage(kAdminsOnlySettingsText);
    }
    const std::optional<bool> saved = co_await showAppDialog<bool>(dialog);
    // Cancelling gives no value, which counts as not saved.
    co_return saved.value_or(false);
}

} // namespace orvello
