/*
 * Lets a form edit a task's subtasks, recurrence, duration, dates, priority and assignee through
 * small widgets that report by callback. The subtask and recurrence widgets keep their rules in
 * state classes that touch no widget, while free functions convert duration and date texts. In
 * those two widgets a user's action goes into the state, the rows or controls are redrawn from it,
 * and then the callback gets the new value. Values from the host come in through the setters,
 * which do not call back. The recurrence and duration widgets also remember the value last
 * reported, so a host that hands it straight back does not disturb what is being typed.
 */
#include "app/features/todo/dialogs/task_field_pickers.h"

#include "app/features/todo/widgets/task_formats.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/icons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace orvello {

// ---- SubtaskEditorState ----

bool SubtaskEditorState::take(const QList<TodoSubtask>& items)
{
    // An equal list leaves an open edit and its draft alone, so the host may pass the same
    // subtasks again at any time. A different list replaces everything and drops the edit, because
    // the edited row number may no longer mean the same subtask.
    if (items == items_)
        return false;
    items_ = items;
    cancelEdit();
    return true;
}

// Appends a subtask with the trimmed text as its title; blank text adds nothing and returns false.
// An open edit stays valid, since appending shifts no existing row.
bool SubtaskEditorState::add(const QString& text)
{
    const QString title = text.trimmed();
    if (title.isEmpty())
        return false;
    // The id is the clock's milliseconds times 1000, which leaves room to count upwards on a
    // clash: at millisecond 5 the first id is 5000, and a second add in that millisecond gets
    // 5001.
    qint64 micros = Clock::now().toMSecsSinceEpoch() * 1000;
    const auto taken = [this](const QString& id) {
        return std::any_of(items_.cbegin(), items_.cend(), [&id](const TodoSubtask& s) { return s.id == id; });
    };
    // Two adds within one clock tick would otherwise share an id, and
    // removing one would drop both.
    while (taken(QString::number(micros)))
        ++micros;
    TodoSubtask subtask;
    subtask.id = QString::number(micros);
    subtask.title = title;
    subtask.sortOrder = items_.size();
    items_.append(subtask);
    return true;
}

// Drops the subtask with this id and tells from the list's size whether anything went, so an
// unknown id returns false and the widget then neither redraws nor reports.
bool SubtaskEditorState::remove(const QString& id)
{
    const qsizetype before = items_.size();
    items_.removeIf([&id](const TodoSubtask& s) { return s.id == id; });
    if (editing_ && *editing_ >= items_.size())
        cancelEdit();
    return items_.size() != before;
}

namespace {

// Makes each sort order equal to the position in the list. A swap moves whole subtasks along with
// their old numbers, so without this the stored order would undo the move.
void renumber(QList<TodoSubtask>& items)
{
    for (qsizetype i = 0; i < items.size(); ++i)
        items[i].sortOrder = i;
}

} // namespace

// Swaps the row with the one above. The first row and rows outside the list return false, so the
// caller reports real moves only.
bool SubtaskEditorState::moveUp(int row)
{
    if (row <= 0 || row >= items_.size())
        return false;
    items_.swapItemsAt(row - 1, row);
    renumber(items_);
    // The edit is remembered by row number, which after the swap could point at the neighbour, so
    // the draft is given up.
    cancelEdit();
    return true;
}

bool SubtaskEditorState::moveDown(int row)
{
    // The row below must exist too: with three subtasks, row 1 may move down and row 2 may not.
    if (row < 0 || row + 1 >= items_.size())
        return false;
    items_.swapItemsAt(row, row + 1);
    renumber(items_);
    cancelEdit();
    return true;
}

// No uid means unassigned. Rows keep their places, so an open edit is kept. True means the row
// exists, not that the assignee differs from before.
bool SubtaskEditorState::assign(int row, std::optional<QString> uid)
{
    if (row < 0 || row >= items_.size())
        return false;
    items_[row].assignedTo = std::move(uid);
    return true;
}

// Opens one row for editing, with its present title as the draft. Only one edit can be open, so
// starting another discards the earlier draft.
void SubtaskEditorState::startEdit(int row)
{
    if (row < 0 || row >= items_.size())
        return;
    editing_ = row;
    editText_ = items_[row].title;
}

// Closes the edit in every case and returns true only when a title was written. A blank draft
// leaves the old title standing.
bool SubtaskEditorState::confirmEdit()
{
    if (!editing_)
        return false;
    // Draft and row are copied out first, because cancelEdit clears both.
    const QString title = editText_.trimmed();
    const int row = *editing_;
    cancelEdit();
    if (title.isEmpty() || row >= items_.size())
        return false;
    items_[row].title = title;
    return true;
}

void SubtaskEditorState::cancelEdit()
{
    editing_.reset();
    editText_.clear();
}

// ---- RecurrencePickerState ----

void RecurrencePickerState::take(const std::optional<TodoRecurrence>& given)
{
    // Without a rule only the switch goes off; type, interval and days keep their last values.
    if (!given) {
        on_ = false;
        return;
    }
    on_ = true;
    type_ = given->type;
    // Values from outside are brought into range here, so the rest of the class can rely on an
    // interval of at least 1 and days from 1 to 7. Interval 0 with weekdays 0, 3 and 9 becomes
    // interval 1 with day 3 alone.
    interval_ = std::max<qint64>(1, given->interval);
    days_.clear();
    for (const int day : given->weekdays)
        if (day >= 1 && day <= 7)
            days_.insert(day);
}

// Takes over whole numbers from 1 upwards and ignores the rest, keeping the last good interval.
// Deleting "12" character by character gives 1 at "1" and stays at 1 when the field is empty.
void RecurrencePickerState::setIntervalText(const QString& text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (ok && value >= 1)
        interval_ = value;
}

void RecurrencePickerState::toggleDay(int weekday)
{
    if (weekday < 1 || weekday > 7)
        return;
    // The set's remove returns false when the day was not in it, and that is when it gets added.
    // The last selected day can be taken out as well, which leaves a weekly rule with no weekdays.
    if (!days_.remove(weekday))
        days_.insert(weekday);
}

// Builds the rule to report, or none while switched off. Weekdays go along for weekly rules only,
// yet the set keeps them: going from weekly to monthly and back brings the same days up again.
std::optional<TodoRecurrence> RecurrencePickerState::value() const
{
    if (!on_)
        return std::nullopt;
    TodoRecurrence rule;
    rule.type = type_;
    rule.interval = interval_;
    if (type_ == RecurrenceType::weekly) {
        rule.weekdays = days_.values();
        // The set has no fixed order. Sorted days give the same selection the same list, which
        // matters when the picker compares a rule with the one it last reported.
        std::sort(rule.weekdays.begin(), rule.weekdays.end());
    }
    return rule;
}

// ---- Duration and date texts ----

std::optional<qint64> durationFromTexts(const QString& hours, const QString& minutes)
{
    // Empty or non-numeric text counts as 0, so either field may be left blank.
    const auto read = [](const QString& text) {
        bool ok = false;
        const qint64 value = text.trimmed().toLongLong(&ok);
        return ok ? value : 0;
    };
    // Long enough texts overflow toLongLong and read as 0, so the sum stays
    // far from the type's limit.
    const qint64 h = std::clamp<qint64>(read(hours), -1'000'000'000, 1'000'000'000);
    const qint64 m = std::clamp<qint64>(read(minutes), -1'000'000'000, 1'000'000'000);
    // Hours "1" and minutes "30" give 90, and an empty hours field with "90" gives 90 too. At the
    // clamp limits the sum is 61 billion, which fits easily in 64 bits. Totals below one minute
    // count as no duration.
    const qint64 total = h * 60 + m;
    if (total < 1)
        return std::nullopt;
    return total;
}

// Splits minutes into the two field texts, leaving a zero part empty so that the placeholder
// shows: 90 gives "1" and "30", 60 gives "1" and an empty text. No duration, zero and negative
// values leave both empty.
std::pair<QString, QString> durationTexts(std::optional<qint64> minutes)
{
    const qint64 total = std::max<qint64>(0, minutes.value_or(0));
    const qint64 h = total / 60;
    const qint64 m = total % 60;
    return {h == 0 ? QString() : QString::number(h), m == 0 ? QString() : QString::number(m)};
}

QString dateRowText(const QString& label, const std::optional<QDateTime>& date)
{
    // An invalid date is treated like none, the same test DatePickerRow::setDate uses for its
    // colour and clear button.
    if (!date || !date->isValid())
        return label;
    return label + QStringLiteral(": ") + formatTaskDate(*date);
}

namespace {

// Reads 0xAARRGGBB with its alpha. QColor's own constructor from such a number would ignore the
// alpha part.
QColor argb(std::uint32_t value) { return QColor::fromRgba(value); }

QLabel* caption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    setTextStyle(label, TextRole::bodySmall);
    setTextTone(label, TextTone::muted);
    return label;
}

QToolButton* compactButton(const QString& iconName, const QColor& color, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(icon(iconName, color));
    button->setIconSize(QSize(14, 14));
    button->setFixedSize(26, 26);
    button->setAutoRaise(true);
    return button;
}

const QColor kGrey = argb(0xFF757575);
const QColor kLightGrey = argb(0xFFE0E0E0);

} // namespace

// ---- SubtaskEditor ----

SubtaskEditor::SubtaskEditor(QList<TodoSubtask> subtasks, TodoMemberLabels labels,
    std::function<void(QList<TodoSubtask>)> onChanged, QWidget* parent)
    : QWidget(parent)
    , state_(std::move(subtasks))
    , labels_(std::move(labels))
    , onChanged_(std::move(onChanged))
{
    setObjectName(QStringLiteral("subtaskEditor"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    // The caption and the add row stay for the widget's lifetime; rebuild replaces only what lies
    // in rows_ between them. That keeps a half-typed new subtask when the rows are redrawn.
    column->addWidget(caption(QStringLiteral("Subtasks"), this));
    rows_ = new QVBoxLayout;
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    column->addLayout(rows_);

    auto* addRow = new QHBoxLayout;
    newField_ = new QLineEdit(this);
    newField_->setObjectName(QStringLiteral("newSubtaskField"));
    newField_->setPlaceholderText(QStringLiteral("Add subtask…"));
    connect(newField_, &QLineEdit::returnPressed, this, &SubtaskEditor::addFromField);
    addRow->addWidget(newField_, 1);
    auto* add = new QToolButton(this);
    add->setObjectName(QStringLiteral("addSubtaskButton"));
    add->setIcon(icon(QStringLiteral("add_circle_outline")));
    add->setAutoRaise(true);
    connect(add, &QToolButton::clicked, this, &SubtaskEditor::addFromField);
    addRow->addWidget(add);
    column->addLayout(addRow);
    rebuild();
}

void SubtaskEditor::setSubtasks(const QList<TodoSubtask>& subtasks)
{
    if (state_.take(subtasks))
        rebuild();
}

// Follows each successful change. The rows are redrawn before the callback runs, so they already
// match the state; if the host passes the same list back through setSubtasks, take finds it equal
// and nothing is rebuilt.
void SubtaskEditor::report()
{
    rebuild();
    if (onChanged_)
        onChanged_(state_.items());
}

void SubtaskEditor::addFromField()
{
    // Blank text is refused and stays in the field as typed; the field is cleared only after a
    // subtask was really added.
    if (!state_.add(newField_->text()))
        return;
    newField_->clear();
    report();
}

// A refused edit changes no subtask, so the host hears nothing, but the state has closed the edit
// and the row must still be redrawn as plain text.
void SubtaskEditor::confirmEdit()
{
    if (state_.confirmEdit())
        report();
    else
        rebuild();
}

// Recreates all rows from the state. The handlers of a row hold its index, which stays right
// because moves, additions and removals are each followed by a rebuild.
void SubtaskEditor::rebuild()
{
    // The click that asked for the rebuild may still be running in an old
    // row, so old rows go later.
    while (QLayoutItem* item = rows_->takeAt(0)) {
        // Taking an item out of the layout does not remove its widget, which is still a child of
        // the editor. It is hidden at once, or it would stay on screen until the event loop
        // deletes it.
        if (QWidget* old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        // takeAt hands the layout item over to the caller, and the item does not own the row's
        // widget.
        delete item;
    }
    const QList<TodoSubtask>& items = state_.items();
    // With fewer than two members there is nobody to choose between, so the assign button is left
    // out. An assignee already set is still shown.
    const bool assignable = labels_.size() >= 2;
    const QColor primary = AppThemes::current().colors.primary;
    for (int i = 0; i < items.size(); ++i) {
        const TodoSubtask& subtask = items[i];
        auto* row = new QWidget(this);
        row->setObjectName(QStringLiteral("subtaskRow_%1").arg(i));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(0);
        if (state_.editingRow() == i) {
            auto* field = new QLineEdit(state_.editText(), row);
            field->setObjectName(QStringLiteral("subtaskEditField"));
            // Each keystroke goes into the state, so a rebuild in mid-edit, such as after adding
            // another subtask, recreates the field with the draft and not with the old title.
            connect(field, &QLineEdit::textEdited, this, [this](const QString& text) { state_.setEditText(text); });
            connect(field, &QLineEdit::returnPressed, this, &SubtaskEditor::confirmEdit);
            line->addWidget(field, 1);
            QToolButton* tick = compactButton(QStringLiteral("check"), argb(0xFF4CAF50), row);
            tick->setObjectName(QStringLiteral("subtaskConfirmButton"));
            connect(tick, &QToolButton::clicked, this, &SubtaskEditor::confirmEdit);
            line->addWidget(tick);
            QToolButton* cancel = compactButton(QStringLiteral("close"), kGrey, row);
            cancel->setObjectName(QStringLiteral("subtaskCancelButton"));
            connect(cancel, &QToolButton::clicked, this, [this] {
                state_.cancelEdit();
                rebuild();
            });
            line->addWidget(cancel);
            rows_->addWidget(row);
            field->setFocus();
            continue;
        }

        auto* text = new QVBoxLayout;
        text->setSpacing(0);
        auto* title = new QPushButton(subtask.title, row);
        title->setObjectName(QStringLiteral("subtaskTitle"));
        title->setFlat(true);
        // Reads as the subtask's text, not as one of the app's filled buttons.
        title->setStyleSheet(
            QStringLiteral("QPushButton { text-align: left; padding: 2px 0; background: transparent; border: none; color: %1; }")
                .arg(cssColor(AppThemes::current().colors.onSurface)));
        title->setCursor(Qt::IBeamCursor);
        connect(title, &QPushButton::clicked, this, [this, i] {
            state_.startEdit(i);
            rebuild();
        });
        text->addWidget(title);
        if (subtask.assignedTo) {
            // An assignee without a label in the list gets no name line, though the assign button
            // below still shows the subtask as assigned.
            if (const std::optional<QString> label = labelOf(labels_, *subtask.assignedTo)) {
                auto* who = new QWidget(row);
                who->setObjectName(QStringLiteral("subtaskAssignee"));
                auto* whoLine = new QHBoxLayout(who);
                whoLine->setContentsMargins(0, 0, 0, 0);
                whoLine->setSpacing(4);
                whoLine->addWidget(iconLabel(QStringLiteral("person"), 12, primary, who));
                auto* name = new QLabel(who);
                setTextStyle(name, TextRole::bodySmall);
                setTextTone(name, TextTone::primary);
                name->setText(name->fontMetrics().elidedText(*label, Qt::ElideRight, 220));
                name->setToolTip(*label);
                whoLine->addWidget(name, 1);
                text->addWidget(who);
            }
        }
        line->addLayout(text, 1);

        // With three rows, row 0 has its up button disabled and row 2 its down button. The state
        // checks the limits again on each move.
        const bool canUp = i > 0;
        const bool canDown = i + 1 < items.size();
        QToolButton* up = compactButton(QStringLiteral("arrow_upward"), canUp ? kGrey : kLightGrey, row);
        up->setObjectName(QStringLiteral("subtaskUpButton"));
        up->setEnabled(canUp);
        connect(up, &QToolButton::clicked, this, [this, i] {
            if (state_.moveUp(i))
                report();
        });
        line->addWidget(up);
        QToolButton* down = compactButton(QStringLiteral("arrow_downward"), canDown ? kGrey : kLightGrey, row);
        down->setObjectName(QStringLiteral("subtaskDownButton"));
        down->setEnabled(canDown);
        connect(down, &QToolButton::clicked, this, [this, i] {
            if (state_.moveDown(i))
                report();
        });
        line->addWidget(down);
        if (assignable) {
            const bool assigned = subtask.assignedTo.has_value();
            QToolButton* assign = compactButton(assigned ? QStringLiteral("person") : QStringLiteral("person_add_alt"),
                assigned ? primary : argb(0xFFBDBDBD), row);
            assign->setObjectName(QStringLiteral("subtaskAssignButton"));
            assign->setProperty("assigned", assigned);
            assign->setToolTip(QStringLiteral("Assign"));
            auto* menu = new QMenu(assign);
            menu->setObjectName(QStringLiteral("subtaskAssignMenu"));
            QAction* none = menu->addAction(QStringLiteral("Unassign"));
            none->setIcon(icon(QStringLiteral("person_off"), kGrey));
            connect(none, &QAction::triggered, this, [this, i] {
                if (state_.assign(i, std::nullopt))
                    report();
            });
            for (const TodoMemberLabel& member : labels_) {
                QAction* entry = menu->addAction(icon(QStringLiteral("person")), member.label);
                entry->setData(member.uid);
                const QString uid = member.uid;
                connect(entry, &QAction::triggered, this, [this, i, uid] {
                    if (state_.assign(i, uid))
                        report();
                });
            }
            // setMenu does not take ownership; the menu was created as the button's child, so it
            // goes when the old row is deleted.
            assign->setMenu(menu);
            assign->setPopupMode(QToolButton::InstantPopup);
            line->addWidget(assign);
        }
        QToolButton* remove = compactButton(QStringLiteral("close"), kGrey, row);
        remove->setObjectName(QStringLiteral("subtaskRemoveButton"));
        // Removal goes by id and not by row number, which relies on ids being unique within the
        // list; add sees to that for new subtasks.
        const QString id = subtask.id;
        connect(remove, &QToolButton::clicked, this, [this, id] {
            if (state_.remove(id))
                report();
        });
        line->addWidget(remove);
        rows_->addWidget(row);
    }
}

// ---- RecurrencePicker ----

namespace {

// Sets the order of the entries in the type box. The box stores each type as its item data, so
// this order can change without affecting which type is picked or shown.
constexpr std::array<RecurrenceType, 4> kRecurrenceTypes = {
    RecurrenceType::daily, RecurrenceType::weekly, RecurrenceType::monthly, RecurrenceType::yearly};

QString recurrenceTypeLabel(RecurrenceType type)
{
    // There is no default case, so a compiler can warn when a new type is missing here. Yearly
    // falls out to the shared return, which also gives the function a result for values outside
    // the enum.
    switch (type) {
    case RecurrenceType::daily:
        return QStringLiteral("Daily");
    case RecurrenceType::weekly:
        return QStringLiteral("Weekly");
    case RecurrenceType::monthly:
        return QStringLiteral("Monthly");
    case RecurrenceType::yearly:
        break;
    }
    return QStringLiteral("Yearly");
}

} // namespace

RecurrencePicker::RecurrencePicker(std::optional<TodoRecurrence> recurrence,
    std::function<void(std::optional<TodoRecurrence>)> onChanged, QWidget* parent)
    : QWidget(parent)
    , state_(recurrence)
    , reported_(state_.value())
    , onChanged_(std::move(onChanged))
{
    setObjectName(QStringLiteral("recurrencePicker"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* head = new QHBoxLayout;
    head->addWidget(caption(QStringLiteral("Recurring task"), this), 1);
    switch_ = new QCheckBox(this);
    switch_->setObjectName(QStringLiteral("recurrenceSwitch"));
    switch_->setAccessibleName(QStringLiteral("Recurring task"));
    connect(switch_, &QCheckBox::toggled, this, [this](bool on) {
        state_.setOn(on);
        report();
    });
    head->addWidget(switch_);
    column->addLayout(head);

    // Everything below the switch sits in this one widget, so refresh can hide the whole rule by
    // hiding it.
    details_ = new QWidget(this);
    auto* detailColumn = new QVBoxLayout(details_);
    detailColumn->setContentsMargins(0, 0, 0, 0);
    detailColumn->setSpacing(6);
    auto* rule = new QHBoxLayout;
    auto* typeColumn = new QVBoxLayout;
    typeColumn->addWidget(caption(QStringLiteral("Repeat"), details_));
    type_ = new QComboBox(details_);
    type_->setObjectName(QStringLiteral("recurrenceTypeBox"));
    for (const RecurrenceType t : kRecurrenceTypes)
        type_->addItem(recurrenceTypeLabel(t), int(t));
    // activated comes from the user's choice alone, so refresh may set the current index without
    // causing a report.
    connect(type_, &QComboBox::activated, this, [this](int index) {
        state_.setType(RecurrenceType(type_->itemData(index).toInt()));
        report();
    });
    typeColumn->addWidget(type_);
    rule->addLayout(typeColumn, 1);
    auto* everyColumn = new QVBoxLayout;
    everyColumn->addWidget(caption(QStringLiteral("Every N"), details_));
    interval_ = new QLineEdit(details_);
    interval_->setObjectName(QStringLiteral("recurrenceIntervalField"));
    interval_->setFixedWidth(72);
    interval_->setInputMethodHints(Qt::ImhDigitsOnly);
    connect(interval_, &QLineEdit::textEdited, this, [this](const QString& text) {
        state_.setIntervalText(text);
        report();
    });
    // Mid-edit the field may hold what it cannot keep ("", "0"); once the
    // user leaves it, it shows the interval in force.
    connect(interval_, &QLineEdit::editingFinished, this, [this] { refresh(); });
    everyColumn->addWidget(interval_);
    rule->addLayout(everyColumn);
    detailColumn->addLayout(rule);

    days_ = new QWidget(details_);
    auto* dayColumn = new QVBoxLayout(days_);
    dayColumn->setContentsMargins(0, 0, 0, 0);
    dayColumn->addWidget(caption(QStringLiteral("On days"), days_));
    auto* dayRow = new QHBoxLayout;
    static const char* const kLetters[] = {"M", "T", "W", "T", "F", "S", "S"};
    for (int day = 1; day <= 7; ++day) {
        auto* button = new QToolButton(days_);
        button->setObjectName(QStringLiteral("weekdayButton_%1").arg(day));
        button->setText(QString::fromLatin1(kLetters[day - 1]));
        button->setFixedSize(32, 32);
        connect(button, &QToolButton::clicked, this, [this, day] {
            state_.toggleDay(day);
            report();
        });
        // Buttons are stored in day order, day 1 at index 0. refresh reads all seven, so it may
        // first run after this loop.
        dayButtons_.append(button);
        dayRow->addWidget(button);
        if (day < 7)
            dayRow->addStretch(1);
    }
    dayColumn->addLayout(dayRow);
    detailColumn->addWidget(days_);
    column->addWidget(details_);
    refresh();
}

// Ignores the rule just reported, which hosts tend to hand back. For any other rule the value is
// read back from the state, so reported_ holds the corrected form, with interval 0 kept as 1.
void RecurrencePicker::setRecurrence(const std::optional<TodoRecurrence>& recurrence)
{
    if (recurrence == reported_)
        return;
    state_.take(recurrence);
    reported_ = state_.value();
    refresh();
}

// The value is remembered before the callback runs, so a host that calls setRecurrence with it
// from inside the callback returns at once.
void RecurrencePicker::report()
{
    reported_ = state_.value();
    refresh();
    if (onChanged_)
        onChanged_(reported_);
}

void RecurrencePicker::refresh()
{
    {
        // setChecked emits toggled when the mark changes, which would report a change the user did
        // not make. The block ends with these braces, so later clicks are heard again.
        const QSignalBlocker quiet(switch_);
        switch_->setChecked(state_.isOn());
    }
    details_->setVisible(state_.isOn());
    type_->setCurrentIndex(type_->findData(int(state_.type())));
    const QString interval = QString::number(state_.interval());
    // Text is not replaced while the user is in the field. Otherwise clearing it to type "3" would
    // put the old interval back after the first deletion.
    if (!interval_->hasFocus() && interval_->text() != interval)
        interval_->setText(interval);
    // The day buttons belong to weekly rules; for the other types they are hidden with their
    // selection kept.
    days_->setVisible(state_.type() == RecurrenceType::weekly);
    const QColor primary = AppThemes::current().colors.primary;
    for (int day = 1; day <= 7; ++day) {
        const bool on = state_.isDaySelected(day);
        QToolButton* button = dayButtons_[day - 1];
        button->setProperty("selected", on);
        button->setStyleSheet(QStringLiteral("QToolButton { border-radius: 16px; border: none; background: %1; color: %2;"
                                             " font-size: 12px; font-weight: 600; }")
                                  .arg(cssColor(on ? primary : argb(0xFFEEEEEE)), cssColor(on ? Qt::white : argb(0xFF616161))));
    }
}

// ---- DurationPicker ----

DurationPicker::DurationPicker(const QString& label, std::optional<qint64> minutes,
    std::function<void(std::optional<qint64>)> onChanged, QWidget* parent)
    : QWidget(parent)
    , onChanged_(std::move(onChanged))
{
    setObjectName(QStringLiteral("durationPicker"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(caption(label, this));
    auto* row = new QHBoxLayout;
    const auto field = [this, row](const QString& name, const char* objectName) {
        auto* box = new QVBoxLayout;
        box->addWidget(caption(name, this));
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(objectName));
        edit->setPlaceholderText(name);
        edit->setInputMethodHints(Qt::ImhDigitsOnly);
        // textEdited fires for typing and not for setText, so fill can set both fields without a
        // report. It also means notify cannot run before both fields exist.
        connect(edit, &QLineEdit::textEdited, this, &DurationPicker::notify);
        box->addWidget(edit);
        row->addLayout(box, 1);
        return edit;
    };
    hours_ = field(QStringLiteral("Hours"), "durationHoursField");
    minutes_ = field(QStringLiteral("Minutes"), "durationMinutesField");
    column->addLayout(row);
    fill(minutes);
}

void DurationPicker::fill(std::optional<qint64> minutes)
{
    const auto [h, m] = durationTexts(minutes);
    hours_->setText(h);
    minutes_->setText(m);
    // Worked out from the texts just shown, not copied from the argument: 0 minutes leaves both
    // fields empty and is remembered as no duration.
    reported_ = durationFromTexts(h, m);
}

// Keeps the user's way of writing a duration. Someone who types 90 into the minutes field reports
// 90; when the host passes 90 back, the fields are not rewritten as 1 hour 30.
void DurationPicker::setMinutes(std::optional<qint64> minutes)
{
    if (minutes != reported_)
        fill(minutes);
}

void DurationPicker::notify()
{
    reported_ = durationFromTexts(hours_->text(), minutes_->text());
    if (onChanged_)
        onChanged_(reported_);
}

// ---- DatePickerRow ----

DatePickerRow::DatePickerRow(QString label, std::function<void()> onPick, std::function<void()> onClear, QWidget* parent)
    : QWidget(parent)
    , label_(std::move(label))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    button_ = new QPushButton(icon(QStringLiteral("calendar_today")), label_, this);
    button_->setObjectName(QStringLiteral("dateRowButton"));
    setButtonVariant(button_, ButtonVariant::outlined);
    button_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A click only asks the host to act. The row stores no date and looks the same until the host
    // calls setDate; the clear button works likewise.
    connect(button_, &QPushButton::clicked, this, [onPick = std::move(onPick)] {
        if (onPick)
            onPick();
    });
    row->addWidget(button_, 1);
    clear_ = new QToolButton(this);
    clear_->setObjectName(QStringLiteral("dateRowClearButton"));
    clear_->setIcon(icon(QStringLiteral("close")));
    clear_->setMinimumSize(32, 32);
    clear_->setAutoRaise(true);
    clear_->setToolTip(QStringLiteral("Clear"));
    connect(clear_, &QToolButton::clicked, this, [onClear = std::move(onClear)] {
        if (onClear)
            onClear();
    });
    row->addWidget(clear_);
    // Starts in the empty state, which also hides the clear button until a date is set.
    setDate(std::nullopt);
}

// Redraws the row for a date or for none: text, colour and clear button change together, so there
// is nothing to clear when no date is shown.
void DatePickerRow::setDate(const std::optional<QDateTime>& date)
{
    const bool set = date && date->isValid();
    button_->setText(dateRowText(label_, date));
    button_->setStyleSheet(QStringLiteral("QPushButton { color: %1; }")
                               .arg(cssColor(set ? AppThemes::current().colors.onSurface : kGrey)));
    button_->setProperty("dateSet", set);
    clear_->setVisible(set);
}

// ---- PriorityPicker ----

PriorityPicker::PriorityPicker(std::function<void(std::optional<TodoPriority>)> onChanged, QWidget* parent)
    : QWidget(parent)
    , onChanged_(std::move(onChanged))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(caption(QStringLiteral("Priority (optional)"), this));
    box_ = new QComboBox(this);
    box_->setObjectName(QStringLiteral("priorityBox"));
    box_->setIconSize(QSize(18, 18));
    // -1 stands for no priority, both in the test for negative values on selection and in the
    // lookup in setPriority.
    box_->addItem(QStringLiteral("None"), -1);
    for (const TodoPriority priority : kTodoPriorities)
        box_->addItem(icon(todoPriorityIcon(priority), argb(todoPriorityColor(priority))), todoPriorityLabel(priority),
            int(priority));
    connect(box_, &QComboBox::activated, this, [this](int index) {
        const int value = box_->itemData(index).toInt();
        if (onChanged_)
            onChanged_(value < 0 ? std::nullopt : std::optional<TodoPriority>(TodoPriority(value)));
    });
    column->addWidget(box_);
}

void PriorityPicker::setPriority(const std::optional<TodoPriority>& priority)
{
    // Finds the entry by its stored value, not by position, so the order of the priorities in the
    // box does not matter. Setting the index does not emit activated, and no callback follows.
    box_->setCurrentIndex(box_->findData(priority ? int(*priority) : -1));
}

// ---- AssigneePicker ----

AssigneePicker::AssigneePicker(
    TodoMemberLabels labels, std::function<void(std::optional<QString>)> onChanged, QWidget* parent)
    : QWidget(parent)
    , onChanged_(std::move(onChanged))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(caption(QStringLiteral("Assigned to"), this));
    box_ = new QComboBox(this);
    box_->setObjectName(QStringLiteral("assigneeBox"));
    box_->addItem(QStringLiteral("No one"), QString());
    for (const TodoMemberLabel& member : labels) {
        // Only the shown text is shortened. The uid travels as item data, so two long names cut to
        // the same text still select different members.
        const QString shown = box_->fontMetrics().elidedText(member.label, Qt::ElideRight, 320);
        box_->addItem(icon(QStringLiteral("person")), shown, member.uid);
    }
    connect(box_, &QComboBox::activated, this, [this](int index) {
        const QString uid = box_->itemData(index).toString();
        // The position decides here, not the uid: entry 0 is "No one" and reports no assignee.
        if (onChanged_)
            onChanged_(index == 0 ? std::nullopt : std::optional<QString>(uid));
    });
    column->addWidget(box_);
}

// Selects the member with this uid without reporting. A uid that is not among the members shows as
// "No one", and the host's value stays as it is until the user picks an entry.
void AssigneePicker::setAssignee(const std::optional<QString>& uid)
{
    int index = 0;
    if (uid) {
        // Starts at 1 to skip the "No one" entry, which is no member and must not match a uid.
        for (int i = 1; i < box_->count(); ++i)
            if (box_->itemData(i).toString() == *uid)
                index = i;
    }
    box_->setCurrentIndex(index);
}

} // namespace orvello
