/*
 * Builds the itinerary item form out of widgets and ties it to an AgendaItemFormState, which holds
 * the values and does the saving. When adding, the form is built at once; when editing by id, a
 * spinner stands in until loadItem has read the item. Input flows from a widget into a state
 * setter, and the state's changed signal brings it back through refresh, which redraws what
 * depends on it. Dialogs, loads and saves are coroutines started with runInBackground, so after
 * each wait they check through a QPointer that the screen still exists.
 */
#include "app/features/agenda/screens/agenda_item_form_screen.h"

#include "app/shared/services/agenda_repository.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/chip.h"
#include "app/shared/widgets/date_time_pickers.h"
#include "app/shared/widgets/scroll_page.h"
#include "app/shared/widgets/spinner.h"
#include "app/shared/widgets/wrap_row.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace orvello {

namespace {

// The order here is the order in the category box. Each entry carries its enum value as item data,
// so reordering this list does not change which category a pick stores.
constexpr std::array kCategories {AgendaCategory::activity, AgendaCategory::meal, AgendaCategory::transport,
    AgendaCategory::accommodation, AgendaCategory::freeTime, AgendaCategory::other};

QLabel* agendaFieldLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setProperty("role", QStringLiteral("fieldLabel"));
    return label;
}

// Starts hidden, so the column gives it no room until showError has a text for it.
QLabel* errorLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    setTextTone(label, TextTone::error);
    label->hide();
    return label;
}

// None clears the text and hides the label, which closes the gap in the layout again; a text shows
// it.
void showError(QLabel* label, const std::optional<QString>& text)
{
    label->setText(text.value_or(QString()));
    label->setVisible(text.has_value());
}

// A tappable field: the icon, the value, and the muted look while it has none.
QPushButton* pickerField(const QString& iconName, const QString& objectName, QWidget* parent)
{
    auto* button = new QPushButton(icon(iconName), QString(), parent);
    button->setObjectName(objectName);
    setButtonVariant(button, ButtonVariant::outlined);
    return button;
}

// The caller passes `empty` apart from the text because an empty field still has one, such as "Tap
// to select" or a dash, and that placeholder has to look muted.
void showPicked(QPushButton* button, const QString& text, bool empty)
{
    button->setText(text);
    // The outlined look colours its text as a button's; a field's value
    // reads as text, and only an empty field is muted.
    const ColorScheme& c = AppThemes::current().colors;
    button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding-left: 12px; color: %1; }")
                              .arg(cssColor(empty ? c.onSurfaceVariant : c.onSurface)));
}

// The field is usually made with the form or a row as its parent; here it moves into the box,
// which then owns it together with its label. The caller only has to place the returned box.
QWidget* labelled(const QString& label, QWidget* field, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(agendaFieldLabel(label, box));
    field->setParent(box);
    column->addWidget(field);
    return box;
}

} // namespace

// For adding, or for editing an item the caller already holds in args. The header comes before the
// form because both append to layout_ and buildForm enables the save button that buildHeader
// creates.
AddEditAgendaItemScreen::AddEditAgendaItemScreen(AgendaItemFormArgs args, QWidget* parent)
    : QWidget(parent)
    , args_(std::move(args))
{
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    buildHeader(args_.item.has_value());
    buildForm();
}

// For editing when only the id is known. No state_ exists until loadItem succeeds, so code that
// can run before then has to cope with null, as mayLeave and saveAndClose do.
AddEditAgendaItemScreen::AddEditAgendaItemScreen(AgendaItemFormArgs args, QString itemId, QWidget* parent)
    : QWidget(parent)
    , args_(std::move(args))
{
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    buildHeader(true);
    // The spinner has to be in place before loadItem starts, since that coroutine deletes it when
    // the read ends.
    loading_ = new Spinner(this);
    layout_->addWidget(loading_, 1, Qt::AlignCenter);
    runInBackground(loadItem(std::move(itemId)), QStringLiteral("AddEditAgendaItemScreen.loadItem"));
}

AddEditAgendaItemScreen::~AddEditAgendaItemScreen() = default;

void AddEditAgendaItemScreen::buildHeader(bool edit)
{
    auto* actions = new QWidget(this);
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    headerSave_ = headerActionButton(QStringLiteral("check"), QStringLiteral("Save"), QStringLiteral("agendaFormSave"));
    headerSave_->setParent(actions);
    // Stays disabled until buildForm has made a state to save; after a failed load it is never
    // enabled.
    headerSave_->setEnabled(false);
    connect(headerSave_, &QToolButton::clicked, this,
        [this] { runInBackground(saveAndClose(), QStringLiteral("AddEditAgendaItemScreen.save")); });
    row->addWidget(headerSave_);
    // Takes the save button's place while a save runs; refresh shows one and hides the other.
    headerSpinner_ = new Spinner(actions, 20);
    headerSpinner_->setColor(Qt::white);
    headerSpinner_->setToolTip(QStringLiteral("Saving"));
    headerSpinner_->hide();
    row->addWidget(headerSpinner_);

    AppHeaderOptions options;
    options.title = edit ? QStringLiteral("Edit itinerary item") : QStringLiteral("Add itinerary item");
    options.actions = {actions};
    // The header keeps this callback, so it holds a guarded pointer instead of a bare `this`. With
    // the screen gone there is no input left to lose, and leaving is allowed.
    QPointer<AddEditAgendaItemScreen> self(this);
    options.beforeBack = [self]() -> QCoro::Task<bool> {
        if (!self)
            co_return true;
        co_return co_await self->mayLeave();
    };
    header_ = new AppHeader(std::move(options), this);
    layout_->addWidget(header_);
}

QCoro::Task<bool> AddEditAgendaItemScreen::mayLeave()
{
    // While the item loads, and after a failed load, there is no form and so nothing to ask about.
    if (!state_ || !state_->hasUnsavedChanges())
        co_return true;
    ConfirmDialogOptions ask;
    ask.title = QStringLiteral("Discard changes?");
    ask.message = QStringLiteral("You have unsaved changes. Leave without saving?");
    ask.confirmText = QStringLiteral("Discard");
    ask.cancelText = QStringLiteral("Keep editing");
    ask.destructive = true;
    ask.parent = this;
    const std::optional<bool> answer = co_await showConfirmDialog(std::move(ask));
    // A dialog closed without an answer counts as "Keep editing", so input is dropped only on an
    // explicit "Discard".
    co_return answer.value_or(false);
}

// Ends in one of three ways: the form for a found item, a message that the item is gone, or a
// message that the read failed. An exception and a missing item both leave `item` empty; `failure`
// tells them apart.
QCoro::Task<> AddEditAgendaItemScreen::loadItem(QString itemId)
{
    QPointer<AddEditAgendaItemScreen> self(this);
    std::optional<AgendaItem> item;
    QString failure;
    try {
        item = co_await AgendaRepository(args_.groupId).getItem(itemId);
    } catch (const std::exception& e) {
        log::logFailure(log::ui(), u"AddEditAgendaItemScreen.loadItem", e);
        // The text is taken inside the handler because std::current_exception() is null once the
        // handler has ended.
        failure = log::shownText(std::current_exception());
    }
    // The screen may have been closed during the read; from here on members are touched, so this
    // check has to come first.
    if (!self)
        co_return;
    // Deleting the spinner also takes it out of layout_, which frees the stretched space under the
    // header for the message or the form.
    delete loading_;
    loading_ = nullptr;
    if (!item) {
        loadFailure_ = new QLabel(failure.isEmpty() ? QStringLiteral("This item no longer exists.")
                                                    : QStringLiteral("Could not load the item: ") + failure,
            this);
        loadFailure_->setObjectName(QStringLiteral("agendaFormLoadFailure"));
        loadFailure_->setAlignment(Qt::AlignCenter);
        loadFailure_->setWordWrap(true);
        setTextTone(loadFailure_, TextTone::muted);
        layout_->addWidget(loadFailure_, 1);
        co_return;
    }
    // Must be set before buildForm: the state copies args_ when it is made and treats the form as
    // an edit of this item.
    args_.item = std::move(item);
    args_.preselectedDate.reset();
    buildForm();
}

// Runs once per screen, either from the constructor or after the item was read. It creates the
// state, fills the widgets from it, connects them, draws the first refresh and then starts the
// member load. That order matters: widgets filled after connecting would report their own starting
// texts as edits.
void AddEditAgendaItemScreen::buildForm()
{
    state_ = new AgendaItemFormState(args_, this);
    headerSave_->setEnabled(true);
    // The page brings a layout of its own, and the screen has one for the
    // header already: the page gets a body of its own under the header.
    auto* body = new QWidget(this);
    layout_->addWidget(body, 1);
    ScrollPage page = makeScrollPage(body, QMargins(16, 16, 16, 24), 10, PageWidth::Form);
    QWidget* form = page.content;
    QVBoxLayout* column = page.column;

    column->addWidget(agendaFieldLabel(QStringLiteral("Title *"), form));
    title_ = new QLineEdit(state_->title(), form);
    title_->setObjectName(QStringLiteral("agendaTitle"));
    column->addWidget(title_);
    titleError_ = errorLabel(form);
    column->addWidget(titleError_);

    category_ = new QComboBox(form);
    category_->setObjectName(QStringLiteral("agendaCategory"));
    // The enum value is stored beside the label, so the selection is found by value and not by
    // position.
    for (AgendaCategory c : kCategories)
        category_->addItem(agendaCategoryEmoji(c) + QStringLiteral("  ") + agendaCategoryLabel(c), static_cast<int>(c));
    category_->setCurrentIndex(category_->findData(static_cast<int>(state_->category())));
    column->addWidget(labelled(QStringLiteral("Category"), category_, form));

    description_ = new QPlainTextEdit(form);
    description_->setObjectName(QStringLiteral("agendaDescription"));
    description_->setPlainText(state_->description());
    // Room for three lines of text plus 18 pixels for frame and margins: a line spacing of 16
    // gives 66.
    description_->setFixedHeight(description_->fontMetrics().lineSpacing() * 3 + 18);
    // Tab moves on to the next field instead of typing a tab character into the description.
    description_->setTabChangesFocus(true);
    column->addWidget(labelled(QStringLiteral("Description (optional)"), description_, form));

    date_ = pickerField(QStringLiteral("calendar_today"), QStringLiteral("agendaDate"), form);
    column->addWidget(labelled(QStringLiteral("Date"), date_, form));
    clearDate_ = new QPushButton(QStringLiteral("Clear date"), form);
    clearDate_->setObjectName(QStringLiteral("agendaClearDate"));
    setButtonVariant(clearDate_, ButtonVariant::text);
    column->addWidget(clearDate_, 0, Qt::AlignLeft);

    auto* times = new QWidget(form);
    auto* timeRow = new QHBoxLayout(times);
    timeRow->setContentsMargins(0, 0, 0, 0);
    timeRow->setSpacing(12);
    start_ = pickerField(QStringLiteral("schedule"), QStringLiteral("agendaStart"), times);
    end_ = pickerField(QStringLiteral("schedule"), QStringLiteral("agendaEnd"), times);
    timeRow->addWidget(labelled(QStringLiteral("Start time"), start_, times), 1);
    timeRow->addWidget(labelled(QStringLiteral("End time"), end_, times), 1);
    column->addWidget(times);

    location_ = new QLineEdit(state_->location(), form);
    location_->setObjectName(QStringLiteral("agendaLocation"));
    location_->addAction(icon(QStringLiteral("place")), QLineEdit::LeadingPosition);
    column->addWidget(labelled(QStringLiteral("Location (optional)"), location_, form));

    auto* money = new QWidget(form);
    auto* moneyRow = new QHBoxLayout(money);
    moneyRow->setContentsMargins(0, 0, 0, 0);
    moneyRow->setSpacing(12);
    cost_ = new QLineEdit(state_->costText(), money);
    cost_->setObjectName(QStringLiteral("agendaCost"));
    cost_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    moneyRow->addWidget(labelled(QStringLiteral("Estimated cost (optional)"), cost_, money), 1);
    // Without a choice to offer, currency_ stays null and the state keeps the code it started
    // with; later uses of the box have to check for null.
    if (state_->showsCurrencyChoice()) {
        currency_ = new QComboBox(money);
        currency_->setObjectName(QStringLiteral("agendaCurrency"));
        currency_->addItems(args_.currencies);
        // A stored code the group no longer lists is shown until another is picked.
        if (currency_->findText(state_->currency()) < 0)
            currency_->addItem(state_->currency());
        currency_->setCurrentText(state_->currency());
        moneyRow->addWidget(labelled(QStringLiteral("Currency"), currency_, money), 0);
    }
    column->addWidget(money);
    costError_ = errorLabel(form);
    column->addWidget(costError_);

    column->addWidget(agendaFieldLabel(QStringLiteral("Split cost among"), form));
    membersLoading_ = new QProgressBar(form);
    // An equal minimum and maximum of 0 turns the bar into a moving busy indicator, as the load
    // has no measurable progress.
    membersLoading_->setRange(0, 0);
    membersLoading_->setTextVisible(false);
    membersLoading_->setFixedHeight(4);
    column->addWidget(membersLoading_);
    // Empty at first; the chips are added by refresh once the members have loaded.
    chips_ = new WrapRow(8, form);
    chips_->setObjectName(QStringLiteral("agendaSplitChips"));
    column->addWidget(chips_);

    save_ = new QPushButton(state_->saveButtonText(), form);
    save_->setObjectName(QStringLiteral("agendaFormSubmit"));
    setButtonVariant(save_, ButtonVariant::filled);
    column->addSpacing(8);
    column->addWidget(save_);
    column->addStretch(1);

    // Connected after the initial texts are in, so opening the form changes nothing.
    connect(title_, &QLineEdit::textChanged, state_, &AgendaItemFormState::setTitle);
    // This signal carries no text, unlike that of QLineEdit, so the lambda reads the whole
    // description again on each change.
    connect(description_, &QPlainTextEdit::textChanged, this,
        [this] { state_->setDescription(description_->toPlainText()); });
    connect(location_, &QLineEdit::textChanged, state_, &AgendaItemFormState::setLocation);
    connect(cost_, &QLineEdit::textChanged, state_, &AgendaItemFormState::setCostText);
    // `activated` fires for a choice the person makes, not when code sets the index, so filling
    // the box never marks the form as changed.
    connect(category_, &QComboBox::activated, this, [this](int index) {
        state_->setCategory(static_cast<AgendaCategory>(category_->itemData(index).toInt()));
    });
    if (currency_) {
        connect(currency_, &QComboBox::activated, this,
            [this](int index) { state_->setCurrency(currency_->itemText(index)); });
    }
    connect(date_, &QPushButton::clicked, this,
        [this] { runInBackground(pickDate(), QStringLiteral("AddEditAgendaItemScreen.pickDate")); });
    connect(clearDate_, &QPushButton::clicked, state_, &AgendaItemFormState::clearDate);
    connect(start_, &QPushButton::clicked, this,
        [this] { runInBackground(pickTime(true), QStringLiteral("AddEditAgendaItemScreen.pickTime")); });
    connect(end_, &QPushButton::clicked, this,
        [this] { runInBackground(pickTime(false), QStringLiteral("AddEditAgendaItemScreen.pickTime")); });
    connect(save_, &QPushButton::clicked, this,
        [this] { runInBackground(saveAndClose(), QStringLiteral("AddEditAgendaItemScreen.save")); });
    // Connected before loadMembers starts, because the end of that load is announced through
    // `changed` and is what makes the chips appear.
    connect(state_, &AgendaItemFormState::changed, this, &AddEditAgendaItemScreen::refresh);
    connect(state_, &AgendaItemFormState::banner, this, [](const QString& text) { BannerQueue::instance().show(text); });

    refresh();
    // A new item starts with the cursor in the title. The zero timer waits for the event loop, by
    // when the screen has usually been put in place; an edited item gets no focus, so nothing is
    // ready to be typed over.
    if (!state_->isEdit())
        QTimer::singleShot(0, title_, [field = QPointer<QLineEdit>(title_)] {
            if (field)
                field->setFocus(Qt::OtherFocusReason);
        });
    runInBackground(state_->loadMembers(), QStringLiteral("AddEditAgendaItemScreen.loadMembers"));
}

// Brings the widgets in line with the state after each change. It has to stay cheap and
// repeatable, since every typed character ends up here.
void AddEditAgendaItemScreen::refresh()
{
    showPicked(date_, AgendaItemFormState::dateText(state_->date()), !state_->date());
    clearDate_->setVisible(state_->date().has_value());
    const auto timeText = [](const std::optional<QTime>& t) {
        return t ? AgendaItemFormState::formatTime(*t) : QStringLiteral("—");
    };
    showPicked(start_, timeText(state_->startTime()), !state_->startTime());
    showPicked(end_, timeText(state_->endTime()), !state_->endTime());
    // While the person types, both texts are equal and the field is left alone, which keeps the
    // cursor where it is. They differ when loadMembers rewrites a stored cost in the user's number
    // format. The setText then calls setCostText with the text the state already has, which
    // returns early, so there is no loop.
    if (cost_->text() != state_->costText())
        cost_->setText(state_->costText());
    showError(titleError_, state_->errors().title);
    showError(costError_, state_->errors().cost);
    membersLoading_->setVisible(state_->isLoadingMembers());
    // The chips are built once, on the first refresh after the load; later refreshes must not add
    // a second set.
    if (!state_->isLoadingMembers() && !chipsBuilt_)
        rebuildChips();
    // A save locks both ways to start another: the button below is disabled, the one in the header
    // gives way to the spinner.
    const bool saving = state_->isSaving();
    save_->setEnabled(!saving);
    headerSave_->setVisible(!saving);
    headerSpinner_->setVisible(saving);
}

void AddEditAgendaItemScreen::rebuildChips()
{
    chipsBuilt_ = true;
    // One chip for each member that was loaded. A user id in the split without a loaded record
    // gets no chip and stays in the split, since a chip changes only its own id.
    for (const User& member : state_->members()) {
        auto* chip = new FilterChip(member.displayLabel(), chips_);
        chip->setObjectName(QStringLiteral("agendaSplit_") + member.id);
        chip->setCheckable(true);
        // Set before the signal is connected: setMemberSelected always marks the form as changed,
        // and showing the stored split is not a change.
        chip->setSelected(state_->splitUids().contains(member.id));
        connect(chip, &Chip::toggled, this,
            [this, uid = member.id](bool selected) { state_->setMemberSelected(uid, selected); });
        chips_->add(chip);
    }
}

// Cancelling the picker returns no date and keeps the old one; removing a date is left to the
// "Clear date" button.
QCoro::Task<> AddEditAgendaItemScreen::pickDate()
{
    QPointer<AddEditAgendaItemScreen> self(this);
    DatePickerOptions options;
    const QDate first(2020, 1, 1);
    const QDate last(2100, 1, 1);
    // A stored day outside the range opens the picker on its nearest end.
    QDate initial = state_->date().value_or(QDate::currentDate());
    initial = std::clamp(initial, first, last);
    options.initial = initial;
    options.first = first;
    options.last = last;
    options.parent = this;
    const std::optional<QDate> chosen = co_await showAppDatePicker(options);
    if (self && chosen)
        state_->setDate(*chosen);
}

// Serves both time fields; `start` decides which time is offered first and which one receives the
// choice. A cancelled picker changes nothing.
QCoro::Task<> AddEditAgendaItemScreen::pickTime(bool start)
{
    QPointer<AddEditAgendaItemScreen> self(this);
    TimePickerOptions options;
    // Without a time so far the picker gets a null QTime, which is not the same as midnight.
    options.initial = (start ? state_->startTime() : state_->endTime()).value_or(QTime());
    options.parent = this;
    const std::optional<QTime> chosen = co_await showAppTimePicker(options);
    if (!self || !chosen)
        co_return;
    if (start)
        state_->setStartTime(*chosen);
    else
        state_->setEndTime(*chosen);
}

// Shared by the header's button and the one under the form. save() returns false for invalid
// input, a failed write or a save already running, and then the page stays open with the input in
// it. After a stored item it closes with true as its result.
QCoro::Task<> AddEditAgendaItemScreen::saveAndClose()
{
    if (!state_)
        co_return;
    QPointer<AddEditAgendaItemScreen> self(this);
    const bool saved = co_await state_->save();
    // Closing after a save goes past the header's question on purpose.
    if (self && saved)
        Navigator::instance().close(this, QVariant(true));
}

} // namespace orvello
