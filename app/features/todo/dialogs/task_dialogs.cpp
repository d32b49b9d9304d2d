/*
 * Builds and runs the add and edit task dialogs as coroutines that end with the new task's id or a
 * saved flag. One form view serves both: its inputs write each change straight into the state
 * object's values, and the state's signals refresh suggestions and replaced fields. A button click
 * starts a background coroutine that awaits the state's write, then either finishes the dialog or
 * shows the error and leaves it open. The dialog owns both state and view, and code that resumes
 * after a wait checks guarded pointers first, since any of them may be gone by then.
 */
#include "app/features/todo/dialogs/task_dialogs.h"

#include "app/features/todo/dialogs/task_dialog_state.h"
#include "app/features/todo/dialogs/task_field_pickers.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/date_time_pickers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace orvello {

namespace {

QLabel* fieldLabel(const QString& text, QWidget* parent)
{
    // The dynamic property is there for a style sheet to select on; it is set before the label is
    // first shown, so no repolish is needed.
    auto* label = new QLabel(text, parent);
    label->setProperty("role", QStringLiteral("fieldLabel"));
    return label;
}

// Keeps the top byte as alpha, which the plain QColor(QRgb) constructor would drop: 0xFFFFC107
// gives alpha 255, red 255, green 193, blue 7.
QColor argb(std::uint32_t value) { return QColor::fromRgba(value); }

// Picks which of the two optional dates a row shows, clears or sets, so both rows share the same
// code.
enum class DateField { startBy, completeBy };

// One proposed title: a plain panel line that acts on a click.
class SuggestionRow : public QFrame {
public:
    SuggestionRow(std::function<void()> onClick, QWidget* parent)
        : QFrame(parent)
        , onClick_(std::move(onClick))
    {
        setObjectName(QStringLiteral("suggestionRow"));
        // Makes Qt repaint the frame when the pointer enters or leaves, which the :hover rule of
        // the panel's style sheet depends on.
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QFrame::mouseReleaseEvent(event);
        // A press that is dragged off the row and released outside does nothing, as with a button.
        // The callback comes last, so nothing here touches the row after it has run.
        if (rect().contains(event->position().toPoint()) && onClick_)
            onClick_();
    }

private:
    std::function<void()> onClick_;
};

// Both dialogs' form. The pickers keep their own text while the user types;
// the view hands them the state's values again only when a suggestion
// replaced them.
class TaskEditorView : public QWidget {
public:
    // The state must outlive the view, which keeps a plain pointer to it. In the add dialog it
    // must also be loaded already, because the template list is read once, here, to decide whether
    // its row exists. The casts tell the dialogs apart: add_ or edit_ is null when the state is of
    // the other kind, and the optional parts of the form hang on that.
    TaskEditorView(TaskDialogStateBase* state, QWidget* parent)
        : QWidget(parent)
        , state_(state)
        , add_(qobject_cast<AddTaskDialogState*>(state))
        , edit_(qobject_cast<EditTaskDialogState*>(state))
    {
        setObjectName(QStringLiteral("taskEditorView"));
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        auto* scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("taskEditorScroll"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setMinimumHeight(600);
        outer->addWidget(scroll);
        // Created without a parent because setWidget() below hands it to the scroll area, which
        // then owns it.
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 8, 0);
        column->setSpacing(10);
        scroll->setWidget(content);
        // A reference to the state's own values, not a copy: the fields start from them, and the
        // callbacks below write to the same object.
        TaskFormValues& values = state_->values();

        column->addWidget(fieldLabel(QStringLiteral("Task title *"), content));
        title_ = new QLineEdit(values.title, content);
        title_->setObjectName(QStringLiteral("taskTitleField"));
        title_->setAccessibleName(QStringLiteral("Task title *"));
        connect(title_, &QLineEdit::textChanged, this, [this](const QString& text) {
            // Typing in the add dialog goes through setTitle(), which also serves the suggestions.
            // The edit dialog, and text put in by takeValues(), store the title directly, so
            // filling in a chosen suggestion is not treated as typing.
            if (add_ && !applying_)
                add_->setTitle(text);
            else
                state_->values().title = text;
        });
        column->addWidget(title_);

        if (add_) {
            suggestions_ = new QFrame(content);
            suggestions_->setObjectName(QStringLiteral("titleSuggestions"));
            suggestions_->setFrameShape(QFrame::StyledPanel);
            const AppTheme& theme = AppThemes::current();
            // Rows are plain lines of the panel, lit only under the pointer.
            suggestions_->setStyleSheet(
                QStringLiteral("QFrame#titleSuggestions { background: %1; border: 1px solid %2; border-radius: 8px; }"
                               "QFrame#suggestionRow { background: transparent; border: none; border-radius: 6px; }"
                               "QFrame#suggestionRow:hover { background: %3; }")
                    .arg(cssColor(theme.colors.surfaceContainerHigh), cssColor(theme.colors.outlineVariant),
                        cssColor(theme.colors.surfaceContainerHighest)));
            suggestionRows_ = new QVBoxLayout(suggestions_);
            suggestionRows_->setContentsMargins(4, 4, 4, 4);
            suggestionRows_->setSpacing(0);
            column->addWidget(suggestions_);
            connect(add_, &AddTaskDialogState::suggestionsChanged, this, &TaskEditorView::refreshSuggestions);
            // Run once by hand because no signal has come yet: it hides the panel when there is
            // nothing to propose, rather than leaving an empty frame under the title.
            refreshSuggestions();
        }

        column->addWidget(fieldLabel(QStringLiteral("Description (optional)"), content));
        description_ = new QPlainTextEdit(values.description, content);
        description_->setObjectName(QStringLiteral("taskDescriptionField"));
        description_->setAccessibleName(QStringLiteral("Description (optional)"));
        // Tab moves on to the next field instead of typing a tab character into the description.
        description_->setTabChangesFocus(true);
        // Room for two lines plus 18 pixels for frame and margins: a line spacing of 16 gives 16 *
        // 2 + 18 = 50. Longer text scrolls inside the field.
        description_->setFixedHeight(description_->fontMetrics().lineSpacing() * 2 + 18);
        connect(description_, &QPlainTextEdit::textChanged, this,
            [this] { state_->values().description = description_->toPlainText(); });
        column->addWidget(description_);

        // Only an existing task can have its status changed here; the add dialog builds no box,
        // and status_ stays null there.
        if (edit_) {
            column->addWidget(fieldLabel(QStringLiteral("Status"), content));
            status_ = new QComboBox(content);
            status_->setObjectName(QStringLiteral("taskStatusBox"));
            for (const TodoStatus s : kTodoStatuses)
                status_->addItem(icon(todoStatusIcon(s), argb(todoStatusColor(s))), todoStatusLabel(s), int(s));
            // Looked up by the stored enum value, not by position, so the order of kTodoStatuses
            // need not match the enum's numbers.
            status_->setCurrentIndex(status_->findData(int(values.status)));
            // activated fires only for a choice made by the user, so setting the index from code
            // never writes to the state.
            connect(status_, &QComboBox::activated, this, [this](int index) {
                state_->values().status = TodoStatus(status_->itemData(index).toInt());
            });
            column->addWidget(status_);
        }

        priority_ = new PriorityPicker([this](std::optional<TodoPriority> p) { state_->values().priority = p; }, content);
        priority_->setPriority(values.priority);
        column->addWidget(priority_);

        startBy_ = dateRow(QStringLiteral("To be started by"), DateField::startBy, content);
        column->addWidget(startBy_);
        completeBy_ = dateRow(QStringLiteral("To be completed by"), DateField::completeBy, content);
        column->addWidget(completeBy_);
        // Needs both rows to exist, as it sets the two together; calling it after the first row
        // alone would use a null pointer.
        refreshDates();

        duration_ = new DurationPicker(QStringLiteral("Estimated time (optional)"), values.estimatedMinutes,
            [this](std::optional<qint64> m) { state_->values().estimatedMinutes = m; }, content);
        column->addWidget(duration_);

        recurrence_ = new RecurrencePicker(
            values.recurrence, [this](std::optional<TodoRecurrence> r) { state_->values().recurrence = std::move(r); },
            content);
        column->addWidget(recurrence_);

        // With fewer than two members there is no one to choose between, so the picker is left out
        // and assignee_ stays null.
        if (state_->offersAssignee()) {
            assignee_ = new AssigneePicker(state_->context().memberLabels,
                [this](std::optional<QString> uid) { state_->values().assignedTo = std::move(uid); }, content);
            assignee_->setAssignee(values.assignedTo);
            column->addWidget(assignee_);
        }

        subtasks_ = new SubtaskEditor(values.subtasks, state_->context().memberLabels,
            [this](QList<TodoSubtask> items) { state_->values().subtasks = std::move(items); }, content);
        column->addWidget(subtasks_);

        // Shown only when load() found a template list. The box starts unchecked, which matches
        // the state's initial false, so nothing has to be synchronised at the start.
        if (add_ && add_->templateList()) {
            auto* row = new QWidget(content);
            row->setObjectName(QStringLiteral("saveToTemplatesRow"));
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(0);
            auto* name = new QLabel(QStringLiteral("Save to templates"), row);
            setTextStyle(name, TextRole::bodyMedium);
            texts->addWidget(name);
            auto* list = new QLabel(add_->templateList()->name, row);
            setTextStyle(list, TextRole::bodySmall);
            setTextTone(list, TextTone::muted);
            texts->addWidget(list);
            line->addLayout(texts, 1);
            auto* on = new QCheckBox(row);
            on->setObjectName(QStringLiteral("saveToTemplatesSwitch"));
            on->setAccessibleName(QStringLiteral("Save to templates"));
            connect(on, &QCheckBox::toggled, this, [this](bool checked) { add_->setSaveToTemplates(checked); });
            line->addWidget(on);
            column->addWidget(row);
        }
        column->addStretch(1);

        // Placed in the outer layout, below the scroll area, so a failure stays in sight however
        // far the form is scrolled. Hidden until there is a message, it takes no space.
        error_ = new QLabel(this);
        error_->setObjectName(QStringLiteral("taskDialogError"));
        error_->setWordWrap(true);
        setTextStyle(error_, TextRole::bodySmall);
        setTextTone(error_, TextTone::error);
        error_->hide();
        outer->addWidget(error_);

        connect(state_, &TaskDialogStateBase::valuesReplaced, this, &TaskEditorView::takeValues);
    }

    QLineEdit* titleField() const { return title_; }
    // An empty text hides the label, which is how runAdd() and runSave() clear the previous
    // failure before a new try.
    void showError(const QString& text)
    {
        error_->setText(text);
        error_->setVisible(!text.isEmpty());
    }

private:
    // The row itself stores nothing in the state: its first callback opens the calendar, its
    // second clears the date, and both finish by showing the state's dates again through
    // refreshDates().
    DatePickerRow* dateRow(const QString& label, DateField field, QWidget* parent)
    {
        auto* row = new DatePickerRow(
            label,
            [this, field] {
                runInBackground(pickDate(field), QStringLiteral("TaskEditorView.pickDate"));
            },
            [this, field] {
                // Clearing leaves the optional empty, meaning no date at all, rather than some
                // default day.
                date(field).reset();
                refreshDates();
            },
            parent);
        row->setObjectName(field == DateField::startBy ? QStringLiteral("startByRow") : QStringLiteral("completeByRow"));
        return row;
    }

    // Returns a reference into the state's values, so assigning to the result or resetting it
    // changes the task being edited.
    std::optional<QDateTime>& date(DateField field)
    {
        TaskFormValues& values = state_->values();
        return field == DateField::startBy ? values.startByDate : values.completeByDate;
    }

    QCoro::Task<> pickDate(DateField field)
    {
        // The calendar is awaited, and the dialog may close meanwhile; the guarded pointer turns
        // null if this view is destroyed, and the check after the wait then stops before any
        // member is used.
        QPointer<TaskEditorView> self(this);
        DatePickerOptions options;
        // The add dialog asks its state for the opening day whichever row was clicked; the edit
        // dialog starts from the date this row already holds.
        options.initial = add_ ? add_->pickerDate() : EditTaskDialogState::pickerDate(date(field));
        options.first = QDate(2000, 1, 1);
        options.last = QDate(2100, 1, 1);
        options.parent = this;
        const std::optional<QDate> chosen = co_await showAppDatePicker(options);
        // A cancelled calendar returns no day and leaves the earlier date as it was; only the
        // row's clear action removes it.
        if (!self || !chosen)
            co_return;
        date(field) = TaskDialogStateBase::dateValue(*chosen);
        refreshDates();
    }

    void refreshDates()
    {
        startBy_->setDate(state_->values().startByDate);
        completeBy_->setDate(state_->values().completeByDate);
    }

    // Rebuilds every row from the state's current list. Rows are not reused, because each carries
    // its index into that list and would point at the wrong task once the list changes.
    void refreshSuggestions()
    {
        // takeAt() returns null once the layout is empty, which ends the loop. Deleting a layout
        // item does not delete its widget, so the two are released separately.
        while (QLayoutItem* item = suggestionRows_->takeAt(0)) {
            if (QWidget* old = item->widget()) {
                // deleteLater() acts only when control returns to the event loop; hiding the row
                // now keeps it from being drawn among the new ones until then.
                old->hide();
                old->deleteLater();
            }
            delete item;
        }
        const QList<TodoTask>& shown = add_->suggestions();
        suggestions_->setVisible(!shown.isEmpty());
        for (int i = 0; i < shown.size(); ++i) {
            const TodoTask& task = shown[i];
            // Deferred: applying removes the row whose click this is.
            auto* row = new SuggestionRow(
                [this, i] { QTimer::singleShot(0, this, [this, i] { add_->applySuggestion(i); }); }, suggestions_);
            row->setAccessibleName(task.title);
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(8, 4, 8, 4);
            line->setSpacing(8);
            QString iconName = QStringLiteral("radio_button_unchecked");
            QColor color = argb(0xFF9E9E9E);
            // Being a template wins over priority: a template task with a priority still gets the
            // pin, and a task with neither keeps the grey circle.
            if (add_->isTemplateTask(task)) {
                iconName = QStringLiteral("push_pin");
                color = argb(0xFFFFC107);
            } else if (task.priority) {
                iconName = todoPriorityIcon(*task.priority);
                color = argb(todoPriorityColor(*task.priority));
            }
            QLabel* glyph = iconLabel(iconName, 16, color, row);
            glyph->setObjectName(QStringLiteral("suggestionIcon"));
            glyph->setProperty("iconName", iconName);
            // Lets the mouse through to the row beneath, so a click on the icon counts as a click
            // on the row. The labels below do the same.
            glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
            line->addWidget(glyph);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(0);
            auto* title = new QLabel(task.title, row);
            title->setObjectName(QStringLiteral("suggestionTitle"));
            title->setAttribute(Qt::WA_TransparentForMouseEvents);
            setTextStyle(title, TextRole::bodyMedium);
            texts->addWidget(title);
            if (task.recurrence) {
                auto* rule = new QLabel(task.recurrence->description(), row);
                rule->setObjectName(QStringLiteral("suggestionRecurrence"));
                rule->setAttribute(Qt::WA_TransparentForMouseEvents);
                setTextStyle(rule, TextRole::bodySmall);
                setTextTone(rule, TextTone::muted);
                texts->addWidget(rule);
            }
            line->addLayout(texts, 1);
            suggestionRows_->addWidget(row);
        }
    }

    // Copies the state's values back into the inputs after a suggestion was applied. The status is
    // not handled, as its box exists only in the edit dialog.
    void takeValues()
    {
        const TaskFormValues& values = state_->values();
        applying_ = true;
        // Setting text resets the cursor and the undo history, so a field that already matches is
        // left alone; the description below is treated likewise.
        if (title_->text() != values.title)
            title_->setText(values.title);
        applying_ = false;
        if (description_->toPlainText() != values.description)
            description_->setPlainText(values.description);
        priority_->setPriority(values.priority);
        duration_->setMinutes(values.estimatedMinutes);
        recurrence_->setRecurrence(values.recurrence);
        subtasks_->setSubtasks(values.subtasks);
        if (assignee_)
            assignee_->setAssignee(values.assignedTo);
        refreshDates();
    }

    TaskDialogStateBase* state_;
    // Both are the same object as state_, seen as its concrete type; a null one means the dialog
    // is of the other kind.
    AddTaskDialogState* add_;
    EditTaskDialogState* edit_;
    // True only while takeValues() sets the title, so the textChanged handler can tell this from
    // typing.
    bool applying_ = false;
    QLineEdit* title_ = nullptr;
    // This panel and its layout exist only in the add dialog; refreshSuggestions() must not run
    // without them.
    QFrame* suggestions_ = nullptr;
    QVBoxLayout* suggestionRows_ = nullptr;
    QPlainTextEdit* description_ = nullptr;
    QComboBox* status_ = nullptr;
    PriorityPicker* priority_ = nullptr;
    DatePickerRow* startBy_ = nullptr;
    DatePickerRow* completeBy_ = nullptr;
    DurationPicker* duration_ = nullptr;
    RecurrencePicker* recurrence_ = nullptr;
    AssigneePicker* assignee_ = nullptr;
    SubtaskEditor* subtasks_ = nullptr;
    QLabel* error_ = nullptr;
};

AppDialog* taskDialog(const QString& title, const QString& objectName, QWidget* parent)
{
    auto* dialog = new AppDialog(title, defaultDialogParent(parent));
    dialog->setObjectName(objectName);
    dialog->setMinimumWidth(460);
    return dialog;
}

// The pointers are taken by value so that they live in the coroutine's own frame; the click
// handler that passed them returns long before the write is done.
QCoro::Task<> runAdd(QPointer<AppDialog> dialog, QPointer<AddTaskDialogState> state, QPointer<TaskEditorView> view,
    QPointer<QPushButton> button)
{
    if (!dialog || !state || !view || !button || !button->isEnabled())
        co_return;
    // Off for the whole write, so a second click or Enter cannot start another one and create the
    // task twice.
    button->setEnabled(false);
    view->showError(QString());
    const AddTaskDialogState::Result result = co_await state->add();
    if (!dialog || !state || !view || !button)
        co_return;
    // Enabled again before the result is handled: after nothingToDo or a failure the dialog stays
    // open with its input intact, and the user can try again.
    button->setEnabled(true);
    switch (result) {
    case AddTaskDialogState::Result::nothingToDo:
        break;
    case AddTaskDialogState::Result::added:
        // Closes the dialog with the new task's id, which becomes the return value of
        // runAddTaskDialog().
        dialog->finishWith(state->addedId());
        break;
    case AddTaskDialogState::Result::failed:
        view->showError(state->error());
        break;
    }
}

// Follows the same steps as runAdd(), but finishes with a plain true, since the caller already
// knows the task's id.
QCoro::Task<> runSave(QPointer<AppDialog> dialog, QPointer<EditTaskDialogState> state, QPointer<TaskEditorView> view,
    QPointer<QPushButton> button)
{
    if (!dialog || !state || !view || !button || !button->isEnabled())
        co_return;
    button->setEnabled(false);
    view->showError(QString());
    const EditTaskDialogState::Result result = co_await state->save();
    if (!dialog || !state || !view || !button)
        co_return;
    button->setEnabled(true);
    switch (result) {
    case EditTaskDialogState::Result::nothingToDo:
        break;
    case EditTaskDialogState::Result::saved:
        dialog->finishWith(true);
        break;
    case EditTaskDialogState::Result::failed:
        view->showError(state->error());
        break;
    }
}

} // namespace

QCoro::Task<std::optional<QString>> runAddTaskDialog(TaskDialogContext context, TaskDialogServices services)
{
    // Has no parent yet, because the dialog is built only after loading. Until setParent() below,
    // this function has to delete it on the way out.
    auto* state = new AddTaskDialogState(std::move(context), std::move(services));
    QPointer<AddTaskDialogState> guard(state);
    const bool open = co_await state->load();
    // Checked before the raw pointer is used again, as the wait may have outlasted the object.
    if (!guard)
        co_return std::nullopt;
    // The screen went away during loading, so no dialog appears and the caller gets the same empty
    // result as for Cancel.
    if (!open) {
        delete state;
        co_return std::nullopt;
    }
    // The parent is read from the state, since context was moved into it above.
    AppDialog* dialog = taskDialog(QStringLiteral("New task"), QStringLiteral("addTaskDialog"), state->context().parent);
    // From here the dialog owns the state, and both go together when it is destroyed.
    state->setParent(dialog);
    auto* view = new TaskEditorView(state, dialog);
    dialog->setBody(view);
    dialog->addResultButton(QStringLiteral("Cancel"), ButtonVariant::text, std::nullopt)
        ->setObjectName(QStringLiteral("cancelButton"));
    // Unlike Cancel, this button carries no result: a click only starts runAdd(), which closes the
    // dialog once the task is written.
    QPushButton* add = dialog->addButton(QStringLiteral("Add"), ButtonVariant::filled, {});
    add->setObjectName(QStringLiteral("addButton"));
    QObject::connect(add, &QPushButton::clicked, dialog,
        [d = QPointer<AppDialog>(dialog), s = QPointer<AddTaskDialogState>(state), v = QPointer<TaskEditorView>(view),
            b = QPointer<QPushButton>(add)] { runInBackground(runAdd(d, s, v, b), QStringLiteral("runAddTaskDialog")); });
    // Enter in the title acts as a click on Add. It goes through click(), which does nothing on a
    // disabled button, so it is also blocked during a write.
    QObject::connect(view->titleField(), &QLineEdit::returnPressed, add, &QPushButton::click);
    view->titleField()->setFocus();
    co_return co_await showAppDialog<QString>(dialog);
}

QCoro::Task<std::optional<QString>> runAddTaskDialog(TaskDialogContext context)
{
    // Must come before the next line, which moves context away together with its repository.
    TaskDialogServices services = TaskDialogServices::standard(context.repository);
    QCoro::Task<std::optional<QString>> shown = runAddTaskDialog(std::move(context), std::move(services));
    std::optional<QString> id = co_await std::move(shown);
    co_return id;
}

QCoro::Task<bool> runEditTaskDialog(TaskDialogContext context, TodoTask task, TaskDialogServices services)
{
    // The dialog is made first because context.parent has to be read before context is moved into
    // the state. Nothing is loaded here, so the state can have the dialog as its parent from the
    // start.
    AppDialog* dialog = taskDialog(QStringLiteral("Edit task"), QStringLiteral("editTaskDialog"), context.parent);
    auto* state = new EditTaskDialogState(std::move(context), std::move(services), std::move(task), dialog);
    auto* view = new TaskEditorView(state, dialog);
    dialog->setBody(view);
    QPushButton* cancel = dialog->addResultButton(QStringLiteral("Cancel"), ButtonVariant::text, std::nullopt);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    QPushButton* save = dialog->addButton(QStringLiteral("Save"), ButtonVariant::filled, {});
    save->setObjectName(QStringLiteral("saveButton"));
    QObject::connect(save, &QPushButton::clicked, dialog,
        [d = QPointer<AppDialog>(dialog), s = QPointer<EditTaskDialogState>(state), v = QPointer<TaskEditorView>(view),
            b = QPointer<QPushButton>(save)] { runInBackground(runSave(d, s, v, b), QStringLiteral("runEditTaskDialog")); });
    // The title is not typed over when editing: nothing is focused in it.
    cancel->setFocus();
    const std::optional<bool> saved = co_await showAppDialog<bool>(dialog);
    // Cancel yields no value, which counts as not saved; true comes only from runSave() after the
    // fields were written.
    co_return saved.value_or(false);
}

QCoro::Task<bool> runEditTaskDialog(TaskDialogContext context, TodoTask task)
{
    // As in the add variant, the services are built from the repository before context is moved
    // on.
    TaskDialogServices services = TaskDialogServices::standard(context.repository);
    QCoro::Task<bool> shown = runEditTaskDialog(std::move(context), std::move(task), std::move(services));
    const bool saved = co_await std::move(shown);
    co_return saved;
}

} // namespace orvello
