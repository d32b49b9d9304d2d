/*
 * Builds the screen of one idea list: a capture form on top, the cards or an empty notice below,
 * and the dialogs for editing, removing and converting an idea. Typed text goes into the state
 * object, and its `formChanged` and `ideasChanged` signals bring the widgets up to date again. A
 * card's action travels from the delegate through `runCardAction` into a state coroutine, and the
 * state reaches the dialogs through the prompts it was given. Loading begins when the screen is
 * first shown.
 */
#include "app/features/ideas/screens/idea_list_detail_screen.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/chip.h"
#include "app/shared/widgets/divider.h"
#include "app/shared/widgets/scroll_page.h"
#include "app/shared/widgets/spinner.h"
#include "app/shared/widgets/wrap_row.h"

#include <QAbstractTextDocumentLayout>
#include <QComboBox>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// Width in pixels at which quoted ideas are wrapped before a dialog gets them.
constexpr int kDialogTextWidth = 360;

QLabel* caption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    setTextStyle(label, TextRole::labelLarge);
    return label;
}

QPlainTextEdit* multiLineField(const QString& placeholder, const QString& text, QWidget* parent)
{
    auto* field = new QPlainTextEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setPlainText(text);
    // Tab moves on to the next field instead of typing a tab, so the form can be walked through by
    // keyboard.
    field->setTabChangesFocus(true);
    field->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return field;
}

// One or two lines high, as the text needs; longer text scrolls inside.
void fitToLines(QPlainTextEdit* field, int maxLines)
{
    // QPlainTextEdit's document layout gives its height in lines, not pixels, wrapped lines
    // included, so it can be clamped as a count. With 18 px lines, a margin of 4 and no frame, two
    // lines make 36 + 8 + 4 = 48 px.
    const int lines = std::clamp(int(field->document()->documentLayout()->documentSize().height()), 1, maxLines);
    const QMargins frame = field->contentsMargins();
    const int height = lines * field->fontMetrics().lineSpacing() + int(2 * field->document()->documentMargin())
        + frame.top() + frame.bottom() + 4;
    // Runs on every keystroke, so the layout is only disturbed when the height really changes.
    if (field->height() != height)
        field->setFixedHeight(height);
}

QString quotedInLines(const QString& text, const QFont& font, int maxLines)
{
    // Wrapped and cut beforehand, since a label has no limit on its number of lines; the line
    // breaks fix where it wraps.
    return ideaWrappedLines(text, font, kDialogTextWidth, maxLines).join(u'\n');
}

// The edit dialog; it closes only once `save` took what was typed.
QCoro::Task<> runEditDialog(QPointer<QWidget> over, Idea idea, std::function<QCoro::Task<bool>(IdeaEdit)> save)
{
    // The screen may be gone by the time the coroutine runs, hence the guarded pointer; the dialog
    // is then parented without a window to go by.
    auto* dialog = new AppDialog(u"Edit idea"_s, defaultDialogParent(over ? over->window() : nullptr));
    dialog->setObjectName(u"editIdeaDialog"_s);
    dialog->setMinimumWidth(440);
    auto* body = new QWidget(dialog);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(caption(u"Idea *"_s, body));
    QPlainTextEdit* ideaField = multiLineField({}, idea.idea, body);
    ideaField->setObjectName(u"editIdeaField"_s);
    ideaField->setAccessibleName(u"Idea *"_s);
    column->addWidget(ideaField);
    column->addWidget(caption(u"Context (optional)"_s, body));
    QPlainTextEdit* contextField = multiLineField({}, idea.context.value_or(QString()), body);
    contextField->setObjectName(u"editContextField"_s);
    contextField->setAccessibleName(u"Context (optional)"_s);
    column->addWidget(contextField);
    column->addWidget(caption(u"Tag (optional)"_s, body));
    auto* tagField = new QLineEdit(idea.tag.value_or(QString()), body);
    tagField->setObjectName(u"editTagField"_s);
    tagField->setAccessibleName(u"Tag (optional)"_s);
    column->addWidget(tagField);
    for (QPlainTextEdit* field : {ideaField, contextField}) {
        QObject::connect(field, &QPlainTextEdit::textChanged, field, [field] { fitToLines(field, 2); });
        // The texts were set before the signal was connected, so the first fit has to be asked
        // for.
        fitToLines(field, 2);
    }
    dialog->setBody(body);
    dialog->addResultButton(u"Cancel"_s, ButtonVariant::text, std::nullopt)->setObjectName(u"cancelButton"_s);
    // Carries no result, unlike Cancel: the handler below closes the dialog itself, and only after
    // a successful write.
    QPushButton* confirm = dialog->addButton(u"Save"_s, ButtonVariant::filled, {});
    confirm->setObjectName(u"saveButton"_s);
    // Shared, because the write can outlast both the click handler and the dialog and still has to
    // reset it.
    const auto busy = std::make_shared<bool>(false);
    QObject::connect(confirm, &QPushButton::clicked, dialog,
        [d = QPointer<AppDialog>(dialog), ideaField, contextField, tagField, save, busy] {
            // Further clicks are ignored while a write is running, so an edit isn't sent twice.
            if (!d || *busy)
                return;
            // The texts are taken as typed; trimming serves only to tell whether the idea is
            // blank.
            IdeaEdit edit {ideaField->toPlainText(), contextField->toPlainText(), tagField->text()};
            // Nothing to write: the dialog stays as it is.
            if (edit.idea.trimmed().isEmpty())
                return;
            *busy = true;
            // Everything is passed as a parameter and nothing captured: a coroutine copies its
            // parameters into its frame, while the captures would die with the temporary lambda at
            // the first suspension.
            runInBackground(
                [](QPointer<AppDialog> dlg, std::function<QCoro::Task<bool>(IdeaEdit)> write, IdeaEdit e,
                    std::shared_ptr<bool> flag) -> QCoro::Task<> {
                    const bool written = co_await write(std::move(e));
                    *flag = false;
                    // A failed write leaves the dialog open with the typed text still in it. The
                    // dialog may also have been closed during the write, which the guarded pointer
                    // shows.
                    if (written && dlg)
                        dlg->finishWith(true);
                }(d, save, std::move(edit), busy),
                u"IdeaListDetailScreen.edit"_s);
        });
    ideaField->setFocus();
    // The result isn't needed, since saving happened in the handler; waiting keeps the task alive
    // until the dialog closes.
    static_cast<void>(co_await dialog->showAndWait());
}

QCoro::Task<bool> runRemoveDialog(QPointer<QWidget> over, Idea idea)
{
    auto* dialog = new AppDialog(u"Remove idea"_s, defaultDialogParent(over ? over->window() : nullptr));
    dialog->setObjectName(u"removeIdeaDialog"_s);
    dialog->setMinimumWidth(420);
    const QString text = u"Remove \""_s + idea.idea + u"\"? This cannot be undone."_s;
    dialog->setMessage(quotedInLines(text, dialog->font(), 3));
    dialog->addResultButton(u"Cancel"_s, ButtonVariant::text, false)->setObjectName(u"cancelButton"_s);
    dialog->addResultButton(u"Remove"_s, ButtonVariant::destructive, true)->setObjectName(u"removeButton"_s);
    const std::optional<bool> answer = co_await showAppDialog<bool>(dialog);
    // Closing the dialog without choosing a button gives no answer, and that counts as not
    // removing.
    co_return answer.value_or(false);
}

QCoro::Task<std::optional<TodoListSummary>> runConvertDialog(
    QPointer<QWidget> over, Idea idea, QList<TodoListSummary> lists)
{
    auto* dialog = new AppDialog(u"Add to task list"_s, defaultDialogParent(over ? over->window() : nullptr));
    dialog->setObjectName(u"convertIdeaDialog"_s);
    dialog->setMinimumWidth(420);
    auto* body = new QWidget(dialog);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* quoted = new QLabel(body);
    quoted->setObjectName(u"convertIdeaText"_s);
    QFont italic = quoted->font();
    italic.setItalic(true);
    quoted->setFont(italic);
    // Measured with the same italic font the label was just given; the upright one could wrap at
    // other places.
    quoted->setText(quotedInLines(u"\""_s + idea.idea + u"\""_s, italic, 2));
    column->addWidget(quoted);
    column->addSpacing(4);
    column->addWidget(caption(u"To-do list"_s, body));
    // The app's wheel guard keeps the wheel from changing it unless open.
    auto* choice = new QComboBox(body);
    choice->setObjectName(u"todoListChoice"_s);
    choice->setAccessibleName(u"To-do list"_s);
    // Added in the order of `lists`, so the chosen index can be used on it directly.
    for (const TodoListSummary& list : lists)
        choice->addItem(list.name, list.id);
    choice->setCurrentIndex(0);
    column->addWidget(choice);
    dialog->setBody(body);
    dialog->addResultButton(u"Cancel"_s, ButtonVariant::text, std::nullopt)->setObjectName(u"cancelButton"_s);
    QPushButton* add = dialog->addButton(u"Add task"_s, ButtonVariant::filled, {});
    add->setObjectName(u"addTaskButton"_s);
    // The choice is read at the moment of the click, so it can't be a fixed result given to the
    // button beforehand.
    QObject::connect(add, &QPushButton::clicked, dialog, [d = QPointer<AppDialog>(dialog), choice] {
        if (d)
            d->finishWith(choice->currentIndex());
    });
    const std::optional<int> picked = co_await showAppDialog<int>(dialog);
    // Catches both a cancelled dialog and the -1 a combo box reports when there are no lists to
    // choose from.
    if (!picked || *picked < 0 || *picked >= lists.size())
        co_return std::nullopt;
    TodoListSummary chosen = lists.at(*picked);
    co_return chosen;
}

} // namespace

IdeaListDetailScreen::IdeaListDetailScreen(
    IdeaList list, bool complete, std::unique_ptr<IdeaListDetailBackend> backend, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"ideaListDetailScreen"_s);
    // State and model must exist before `build`, which reads the list's name, connects to the
    // state and gives the model to the view.
    state_ = new IdeaListDetailState(std::move(list), complete, std::move(backend), this);
    state_->setPrompts(prompts());
    model_ = new IdeaListModel(this);
    build();
    connect(state_, &IdeaListDetailState::ideasChanged, this, &IdeaListDetailScreen::updateIdeas);
    connect(state_, &IdeaListDetailState::formChanged, this, &IdeaListDetailScreen::updateForm);
    // No signal has been sent yet, so both updates run once by hand to give the new widgets their
    // first contents.
    updateForm();
    updateIdeas();
}

IdeaListDetailScreen::~IdeaListDetailScreen() = default;

IdeaListDetailPrompts IdeaListDetailScreen::prompts()
{
    IdeaListDetailPrompts prompts;
    // The state keeps these callbacks, and a guarded pointer lets them run after the screen is
    // gone; the dialogs accept a null one. Banners go to the shared queue and don't need the
    // screen at all.
    const QPointer<QWidget> self(this);
    prompts.pickTodoList = [self](Idea idea, QList<TodoListSummary> lists) {
        return runConvertDialog(self, std::move(idea), std::move(lists));
    };
    prompts.confirmRemove = [self](Idea idea) { return runRemoveDialog(self, std::move(idea)); };
    prompts.editIdea = [self](Idea idea, std::function<QCoro::Task<bool>(IdeaEdit)> save) {
        return runEditDialog(self, std::move(idea), std::move(save));
    };
    prompts.showBanner = [](BannerRequest request) { BannerQueue::instance().show(std::move(request)); };
    return prompts;
}

void IdeaListDetailScreen::build()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    AppHeaderOptions options;
    options.title = state_->list().name;
    options.helpSections = ideaListDetailHelp();
    QToolButton* members = headerActionButton(u"people"_s, u"Manage members"_s, u"manageMembersButton"_s);
    connect(members, &QToolButton::clicked, this,
        [this] { runInBackground(openMembers(), u"IdeaListDetailScreen.openMembers"_s); });
    options.actions = {members};
    header_ = new AppHeader(std::move(options), this);
    layout->addWidget(header_);

    layout->addWidget(boundedColumn(buildForm(), PageWidth::List, this));
    auto* divider = new Divider(this);
    layout->addWidget(divider);

    // Shows either the notice or the list; `updateIdeas` switches between them.
    body_ = new QStackedWidget(this);
    empty_ = new QLabel(u"No ideas yet \u2014 capture your first one above."_s, body_);
    empty_->setObjectName(u"noIdeasLabel"_s);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);
    setTextStyle(empty_, TextRole::bodyLarge);
    setTextTone(empty_, TextTone::muted);
    body_->addWidget(empty_);

    list_ = new BoundedListView(PageWidth::List, body_);
    list_->setObjectName(u"ideaList"_s);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    // Cards differ in height, so scrolling by whole items would jump unevenly.
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Without tracking, the view hears of pointer moves only while a button is held, and the
    // buttons that appear under the pointer depend on them.
    list_->setMouseTracking(true);
    list_->setFrameShape(QFrame::NoFrame);
    // A new width wraps the texts anew and so changes card heights, which means the rows must be
    // laid out again on every resize.
    list_->setResizeMode(QListView::Adjust);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->viewport()->setAutoFillBackground(false);
    list_->setModel(model_);
    // Parented to the list, because setItemDelegate doesn't take ownership.
    delegate_ = new IdeaCardDelegate(list_);
    list_->setItemDelegate(delegate_);
    delegate_->installRowActions(list_);
    connect(delegate_, &IdeaCardDelegate::actionRequested, this,
        [this](const QModelIndex& index, IdeaCardAction action) { runCardAction(index.row(), action); });
    body_->addWidget(list_);
    layout->addWidget(body_, 1);
}

QWidget* IdeaListDetailScreen::buildForm()
{
    auto* form = new QWidget(this);
    form->setObjectName(u"captureForm"_s);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(16, 12, 16, 10);
    column->setSpacing(8);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    ideaField_ = multiLineField(u"Capture an idea\u2026"_s, QString(), form);
    ideaField_->setObjectName(u"ideaField"_s);
    ideaField_->setAccessibleName(u"Idea"_s);
    // Both need the filter: keys and focus arrive at the field itself, mouse presses at its
    // viewport.
    ideaField_->installEventFilter(this);
    ideaField_->viewport()->installEventFilter(this);
    // The height is refitted on every change, but the text is written to the state only when it
    // didn't just come from there.
    connect(ideaField_, &QPlainTextEdit::textChanged, this, [this] {
        fitIdeaField(ideaField_);
        if (!syncing_)
            state_->setIdeaText(ideaField_->toPlainText());
    });
    row->addWidget(ideaField_, 1);

    save_ = new QPushButton(u"Save"_s, form);
    save_->setObjectName(u"saveIdeaButton"_s);
    save_->setMinimumWidth(84);
    // The coroutine takes the state as a guarded parameter, not a capture, so it stays valid after
    // the click handler has returned.
    connect(save_, &QPushButton::clicked, this,
        [this] { runInBackground([](QPointer<IdeaListDetailState> s) -> QCoro::Task<> {
            if (s)
                static_cast<void>(co_await s->save());
        }(state_), u"IdeaListDetailState.save"_s); });
    // A child of the button but in no layout, so `updateForm` has to centre it by hand.
    spinner_ = new Spinner(save_, 18);
    spinner_->setObjectName(u"saveSpinner"_s);
    spinner_->hide();
    row->addWidget(save_, 0, Qt::AlignTop);
    column->addLayout(row);

    addContext_ = new QPushButton(u"+ Add context / tag"_s, form);
    addContext_->setObjectName(u"addContextLink"_s);
    setButtonVariant(addContext_, ButtonVariant::text);
    addContext_->setCursor(Qt::PointingHandCursor);
    connect(addContext_, &QPushButton::clicked, state_, &IdeaListDetailState::expand);
    column->addWidget(addContext_, 0, Qt::AlignLeft);

    extra_ = new QWidget(form);
    auto* extra = new QVBoxLayout(extra_);
    extra->setContentsMargins(0, 0, 0, 0);
    extra->setSpacing(8);
    contextField_ = multiLineField(u"Context \u2014 why it matters, next step\u2026 (optional)"_s, QString(), extra_);
    contextField_->setObjectName(u"contextField"_s);
    contextField_->setAccessibleName(u"Context"_s);
    // Only for the height after a change of style; clicks and keys in this field are left alone.
    contextField_->installEventFilter(this);
    connect(contextField_, &QPlainTextEdit::textChanged, this, [this] {
        fitIdeaField(contextField_);
        if (!syncing_)
            state_->setContextText(contextField_->toPlainText());
    });
    extra->addWidget(contextField_);
    tagField_ = new QLineEdit(extra_);
    tagField_->setObjectName(u"tagField"_s);
    tagField_->setAccessibleName(u"Tag"_s);
    tagField_->setPlaceholderText(u"Tag (optional)"_s);
    connect(tagField_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!syncing_)
            state_->setTagText(text);
    });
    extra->addWidget(tagField_);
    suggestions_ = new WrapRow(6, extra_);
    suggestions_->setObjectName(u"tagSuggestions"_s);
    extra->addWidget(suggestions_);
    column->addWidget(extra_);
    // Sets a first height, as no text has changed yet; the event filter repeats it once the style
    // is known.
    fitIdeaField(ideaField_);
    fitIdeaField(contextField_);
    return form;
}

void IdeaListDetailScreen::fitIdeaField(QPlainTextEdit* field) { fitToLines(field, 2); }

// Does two jobs: refits the fields when their look changes, and for the idea field opens the form
// and handles Enter.
bool IdeaListDetailScreen::eventFilter(QObject* watched, QEvent* event)
{
    // The height follows the style's padding and font, known only once the
    // field is polished.
    if (watched == ideaField_ || watched == contextField_) {
        const QEvent::Type type = event->type();
        // Queued, because a filter sees the event before the field does: measuring right away
        // would still use the old font and padding.
        if (type == QEvent::Polish || type == QEvent::StyleChange || type == QEvent::FontChange
            || type == QEvent::Show)
            QMetaObject::invokeMethod(this, [this] {
                fitIdeaField(ideaField_);
                fitIdeaField(contextField_);
            }, Qt::QueuedConnection);
    }
    if (watched == ideaField_ || watched == ideaField_->viewport()) {
        // Not when the window merely hands the field the focus on opening:
        // only a person's click or Tab into it opens the form.
        const bool reached = event->type() == QEvent::MouseButtonPress
            || (event->type() == QEvent::FocusIn
                && static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason
                && static_cast<QFocusEvent*>(event)->reason() != Qt::OtherFocusReason);
        if (reached)
            state_->expand();
        if (watched == ideaField_ && event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Enter saves and Shift+Enter starts a new line. Saving goes through the button's
            // click, which does nothing while the button is disabled, so Enter can't start a
            // second save during a running one.
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                if (key->modifiers() & Qt::ShiftModifier) {
                    ideaField_->insertPlainText(u"\n"_s);
                } else {
                    save_->click();
                }
                // Stops the field from handling the key as well and adding a line break of its
                // own.
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void IdeaListDetailScreen::updateForm()
{
    const bool saving = state_->isSaving();
    save_->setEnabled(!saving);
    save_->setText(saving ? QString() : u"Save"_s);
    spinner_->setVisible(saving);
    // Uses the sizes of the moment: a button 84 px wide and a spinner of 18 px put it at x = 33.
    if (saving)
        spinner_->move((save_->width() - spinner_->width()) / 2, (save_->height() - spinner_->height()) / 2);
    const bool expanded = state_->isExpanded();
    addContext_->setVisible(!expanded);
    extra_->setVisible(expanded);

    // The state clears its texts after a save and a chip sets the tag; the
    // fields follow without writing back.
    syncing_ = true;
    // Set only when different: setPlainText throws away the cursor position and the undo history,
    // so doing it after each keystroke would make typing impossible.
    if (ideaField_->toPlainText() != state_->ideaText())
        ideaField_->setPlainText(state_->ideaText());
    if (contextField_->toPlainText() != state_->contextText())
        contextField_->setPlainText(state_->contextText());
    if (tagField_->text() != state_->tagText())
        tagField_->setText(state_->tagText());
    // Released only after the last field, as the setters send their change signals at once, while
    // the flag is still up.
    syncing_ = false;

    // The chips are rebuilt only when the suggestions differ, not on each keystroke that changes
    // the form.
    if (shownTags_ != state_->tagSuggestions()) {
        shownTags_ = state_->tagSuggestions();
        // Deleted later and not at once, because this can run inside the click signal of one of
        // these very chips.
        for (QWidget* chip : suggestions_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            chip->deleteLater();
        for (const QString& tag : shownTags_) {
            auto* chip = new ActionChip(tag, QString(), suggestions_);
            chip->setObjectName(u"tagSuggestion"_s);
            connect(chip, &QAbstractButton::clicked, state_, [this, tag] { state_->pickTag(tag); });
            suggestions_->add(chip);
        }
    }
    suggestions_->setVisible(!shownTags_.isEmpty());
}

void IdeaListDetailScreen::updateIdeas()
{
    model_->setCurrentUserId(state_->currentUserId());
    model_->setIdeas(state_->ideas());
    // The cast gives both branches one pointer type, which the conditional operator needs.
    body_->setCurrentWidget(state_->ideas().empty() ? static_cast<QWidget*>(empty_) : list_);
}

void IdeaListDetailScreen::runCardAction(int row, IdeaCardAction action)
{
    // Null when the row no longer exists; the action is then dropped.
    const Idea* shown = model_->ideaAt(row);
    if (!shown)
        return;
    // The pointer leads into the model, whose ideas may be replaced by an update while the action
    // is still running, so the coroutine gets its own copy.
    Idea idea = *shown;
    switch (action) {
    case IdeaCardAction::thumbsUp:
    case IdeaCardAction::thumbsDown:
        runInBackground(state_->toggleReaction(std::move(idea), action == IdeaCardAction::thumbsUp),
            u"IdeaListDetailState.toggleReaction"_s);
        break;
    case IdeaCardAction::convert:
        runInBackground(state_->convert(std::move(idea)), u"IdeaListDetailState.convert"_s);
        break;
    case IdeaCardAction::edit:
        runInBackground(state_->edit(std::move(idea)), u"IdeaListDetailState.edit"_s);
        break;
    case IdeaCardAction::remove:
        runInBackground(state_->remove(std::move(idea)), u"IdeaListDetailState.remove"_s);
        break;
    }
}

QCoro::Task<> IdeaListDetailScreen::openMembers()
{
    // Taken before the first suspension, while `this` is certain to exist. If the screen is closed
    // during the wait, no members screen is opened on top of whatever came next.
    const QPointer<IdeaListDetailScreen> self(this);
    const IdeaList list = co_await state_->fullList();
    if (!self)
        co_return;
    QVariantMap params;
    params.insert(u"listId"_s, list.id);
    params.insert(u"name"_s, list.name);
    params.insert(u"createdBy"_s, list.createdBy);
    params.insert(u"members"_s, list.members);
    // A list without a linked group leaves the key out altogether instead of sending an empty
    // value.
    if (list.linkedGroupId)
        params.insert(u"linkedGroupId"_s, *list.linkedGroupId);
    static_cast<void>(co_await ScreenRegistry::instance().push(screens::kIdeaListMembers, std::move(params)));
}

void IdeaListDetailScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A widget gets a show event each time it reappears, for instance after another screen covered
    // it, but loading must start just once. The flag is set first, so a show event during `start`
    // can't start it again.
    if (!started_) {
        started_ = true;
        state_->start();
    }
}

} // namespace orvello
