/*
 * Draws a list's members screen over a ListMembersState: a header, a card for the linked group, a
 * search field, a row for creating a guest, and a body that is a spinner, a message or rows of
 * people. Input goes to the state, mostly as background tasks, and comes back as changed(), on
 * which refresh() reads the state anew; the widgets keep no copy of the members. The view also
 * supplies the state's prompts, so the state can ask for a confirmation or a guest without knowing
 * any dialog. Loading starts when the view is first shown.
 */
#include "app/shared/widgets/list_members_view.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/card.h"
#include "app/shared/widgets/divider.h"
#include "app/shared/widgets/layout_clear.h"
#include "app/shared/widgets/member_tags.h"
#include "app/shared/widgets/row_actions.h"
#include "app/shared/widgets/scroll_page.h"
#include "app/shared/widgets/spinner.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

QLabel* ownerPill(QWidget* parent)
{
    const ColorScheme& colors = AppThemes::current().colors;
    auto* pill = new QLabel(u"Owner"_s, parent);
    pill->setObjectName(u"ownerPill"_s);
    pill->setStyleSheet(u"background: %1; color: %2; border-radius: 8px; padding: 1px 6px; font-size: 10pt;"_s.arg(
        cssColor(colors.primaryContainer), cssColor(colors.onPrimaryContainer)));
    // The fixed policy keeps the pill at the size of its text instead of letting the title row
    // stretch it.
    pill->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return pill;
}

// The avatar, the shown name and, under it, the address when a name is
// shown instead of it; the title row is handed back for the badges.
QHBoxLayout* addUserTexts(QHBoxLayout* row, const User& user, QWidget* parent)
{
    // One label serves both the avatar and the title, so both fall back to the e-mail together
    // when there is no name.
    const QString label = ListMembersState::memberLabel(user);
    row->addWidget(letterAvatar(label, 40, parent));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    auto* title = new QLabel(label, parent);
    title->setObjectName(u"rowTitle"_s);
    setTextStyle(title, TextRole::bodyLarge);
    titleRow->addWidget(title);
    texts->addLayout(titleRow);
    if (ListMembersState::hasDisplayName(user)) {
        auto* email = new QLabel(user.email, parent);
        email->setObjectName(u"rowSubtitle"_s);
        setTextStyle(email, TextRole::bodySmall);
        setTextTone(email, TextTone::muted);
        texts->addWidget(email);
    }
    // The stretch gives the texts the spare width, which pushes a button added to the row
    // afterwards to its far edge.
    row->addLayout(texts, 1);
    return titleRow;
}

} // namespace

// The order counts: the prompts are in place before anything can ask, and build() makes the
// widgets that the final refresh() fills in. Nothing is loaded yet, so that first refresh shows
// the spinner for a newly made state.
ListMembersView::ListMembersView(ListMembersState* state, ListMembersLook look, QWidget* parent)
    : QWidget(parent)
    , state_(state)
    , look_(std::move(look))
{
    setObjectName(look_.screenObjectName);
    // The view becomes the state's Qt parent, replacing an earlier one, so the state is deleted
    // along with the view and the caller must not delete it after that.
    state_->setParent(this);
    ListMembersPrompts prompts;
    // The prompts are stored in the state, so they hold a guarded pointer: with the view gone, a
    // dialog would get a null parent instead of a dangling one.
    QPointer<ListMembersView> self(this);
    prompts.confirmRemove = [self](User member) -> QCoro::Task<std::optional<bool>> {
        ConfirmDialogOptions options;
        options.title = u"Remove member"_s;
        options.message = u"Remove "_s + ListMembersState::memberLabel(member) + u" from this list?"_s;
        options.confirmText = u"Remove"_s;
        options.destructive = true;
        options.parent = self ? self->window() : nullptr;
        const std::optional<bool> answer = co_await showConfirmDialog(std::move(options));
        // Closing the dialog without an answer counts as a no, so the member is removed only on an
        // explicit confirmation.
        co_return answer.value_or(false);
    };
    prompts.createMember = [self]() -> QCoro::Task<std::optional<GuestMemberInput>> {
        QWidget* parent = self ? self->window() : nullptr;
        return askForGuest(parent);
    };
    prompts.showBanner = [](BannerRequest request) { BannerQueue::instance().show(std::move(request)); };
    state_->setPrompts(std::move(prompts));
    build();
    connect(state_, &ListMembersState::changed, this, &ListMembersView::refresh);
    connect(state_, &ListMembersState::searchCleared, this, [this] {
        // Clearing the field emits textChanged, which calls onSearchChanged() with empty text. The
        // state has already emptied its own query before this signal, so the second pass finds
        // nothing left to clear.
        if (!search_->text().isEmpty())
            search_->clear();
    });
    refresh();
}

ListMembersView::~ListMembersView() = default;

// A widget gets a show event each time it appears again, so started_ limits the loading to the
// first one. Coming back to the screen keeps what the state already holds.
void ListMembersView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!started_) {
        started_ = true;
        state_->start();
    }
}

// Runs once, from the constructor. The header's title is read here only, which is enough because
// the state never changes its subject; texts that do change are set in refresh().
void ListMembersView::build()
{
    const ColorScheme& colors = AppThemes::current().colors;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    AppHeaderOptions options;
    options.title = state_->headerTitle();
    options.helpSections = look_.helpSections;
    auto* header = new AppHeader(std::move(options), this);
    header->setObjectName(look_.headerObjectName);
    layout->addWidget(header);

    auto* top = new QWidget(this);
    auto* column = new QVBoxLayout(top);
    column->setContentsMargins(16, 12, 16, 8);
    column->setSpacing(8);

    // Whether the list is linked is settled here for the life of the view. For an unlinked list
    // neither the card nor its button is made, which is why refresh() tests the label and button
    // pointers before using them.
    if (state_->isLinked()) {
        linkedCard_ = new QFrame(top);
        linkedCard_->setObjectName(u"linkedGroupCard"_s);
        linkedCard_->setStyleSheet(
            u"#linkedGroupCard { background: %1; border-radius: 12px; }"_s.arg(cssColor(colors.secondaryContainer)));
        auto* row = new QHBoxLayout(linkedCard_);
        row->setContentsMargins(12, 8, 8, 8);
        row->setSpacing(12);
        row->addWidget(iconLabel(u"group"_s, 22, colors.onSecondaryContainer, linkedCard_));
        linkedLabel_ = new QLabel(linkedCard_);
        linkedLabel_->setObjectName(u"linkedGroupText"_s);
        linkedLabel_->setWordWrap(true);
        setTextStyle(linkedLabel_, TextRole::bodyMedium);
        linkedLabel_->setStyleSheet(u"color: %1;"_s.arg(cssColor(colors.onSecondaryContainer)));
        row->addWidget(linkedLabel_, 1);
        syncButton_ = new QPushButton(u"Sync"_s, linkedCard_);
        syncButton_->setObjectName(u"syncButton"_s);
        setButtonVariant(syncButton_, ButtonVariant::text);
        // The minimum keeps the button from shrinking when refresh() empties its text during a
        // sync.
        syncButton_->setMinimumWidth(72);
        // The ring takes the label's place, so the button keeps its size.
        auto* inButton = new QHBoxLayout(syncButton_);
        inButton->setContentsMargins(0, 0, 0, 0);
        syncSpinner_ = new Spinner(syncButton_, 18);
        syncSpinner_->hide();
        inButton->addWidget(syncSpinner_, 0, Qt::AlignCenter);
        row->addWidget(syncButton_);
        connect(syncButton_, &QPushButton::clicked, this,
            [this] { runInBackground(state_->syncFromGroup(), state_->taskName("syncFromGroup")); });
        column->addWidget(linkedCard_);
    }

    search_ = new QLineEdit(top);
    search_->setObjectName(u"memberSearch"_s);
    search_->setPlaceholderText(u"Search by email to add members"_s);
    search_->addAction(icon(u"search"_s), QLineEdit::LeadingPosition);
    // The clear button shows only while there is text, and empties it
    // through the same change as typing.
    search_->setClearButtonEnabled(true);
    search_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    // This carries typing, the clear button and the clearing after an add alike, as textChanged
    // fires for changes made by code too.
    connect(search_, &QLineEdit::textChanged, state_, [this](const QString& text) { state_->onSearchChanged(text); });
    // Return skips the rest of the typing delay; when no search is pending, it does nothing.
    connect(search_, &QLineEdit::returnPressed, state_, &ListMembersState::fireSearchTimer);
    column->addWidget(search_);

    createRow_ = new Card(Card::Variant::filled, top);
    createRow_->setObjectName(u"createNewMemberRow"_s);
    createRow_->setClickable(true);
    auto* rowLayout = new QHBoxLayout(createRow_);
    rowLayout->setContentsMargins(12, 8, 12, 8);
    rowLayout->setSpacing(12);
    auto* badge = iconLabel(u"person_add"_s, 22, colors.onPrimaryContainer, createRow_);
    badge->setFixedSize(40, 40);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(u"background: %1; border-radius: 20px;"_s.arg(cssColor(colors.primaryContainer)));
    rowLayout->addWidget(badge);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* rowTitle = new QLabel(u"Create new member"_s, createRow_);
    setTextStyle(rowTitle, TextRole::titleSmall);
    texts->addWidget(rowTitle);
    auto* rowSubtitle = new QLabel(u"Add someone who isn't in the app yet"_s, createRow_);
    setTextStyle(rowSubtitle, TextRole::bodySmall);
    setTextTone(rowSubtitle, TextTone::muted);
    texts->addWidget(rowSubtitle);
    rowLayout->addLayout(texts, 1);
    connect(createRow_, &Card::clicked, this, [this] {
        if (!state_->isBusy())
            runInBackground(state_->showCreateMemberDialog(), state_->taskName("showCreateMemberDialog"));
    });
    column->addWidget(createRow_);
    // The search above and the members below keep one bounded column.
    layout->addWidget(boundedColumn(top, PageWidth::List, this));
    layout->addWidget(new Divider(this));

    auto* body = new QWidget(this);
    // Exactly one of three pages shows at a time: the spinner, the message or the scrolled rows.
    // The message label serves both an empty list and an empty search, and refresh() sets its text
    // before switching to it.
    pages_ = new QStackedLayout(body);
    progressPage_ = new QWidget(body);
    progressPage_->setObjectName(u"membersProgress"_s);
    auto* progressLayout = new QVBoxLayout(progressPage_);
    progressLayout->addWidget(new Spinner(progressPage_), 0, Qt::AlignCenter);
    pages_->addWidget(progressPage_);
    message_ = new QLabel(body);
    message_->setObjectName(u"membersMessage"_s);
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    setTextStyle(message_, TextRole::bodyMedium);
    setTextTone(message_, TextTone::muted);
    pages_->addWidget(message_);
    scroll_ = new QScrollArea(body);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    list_ = new QWidget(scroll_);
    list_->setObjectName(u"membersList"_s);
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(12, 8, 12, 8);
    listLayout_->setSpacing(4);
    // The scroll area holds the wrapper that bounds the width, while list_ inside it remains the
    // parent of the rows and listLayout_ the place where rebuildRows() puts them.
    scroll_->setWidget(boundedColumn(list_, PageWidth::List));
    pages_->addWidget(scroll_);
    layout->addWidget(body, 1);
}

QWidget* ListMembersView::currentBody() const { return pages_->currentWidget(); }

// Brings every changing part in line with the state, however small the change was, so it can be
// called at any time after build(). The body follows body() alone, so the rules for what to show
// stay in the state.
void ListMembersView::refresh()
{
    if (linkedLabel_)
        linkedLabel_->setText(state_->linkedGroupText());
    if (syncButton_) {
        const bool syncing = state_->isSyncing();
        syncButton_->setEnabled(!syncing);
        syncButton_->setText(syncing ? QString() : u"Sync"_s);
        syncSpinner_->setVisible(syncing);
    }
    // Only busy_ blocks the row; during a group sync a guest can still be created.
    createRow_->setEnabled(!state_->isBusy());

    using Body = ListMembersState::Body;
    // The spinner and message cases return before the rows are touched. Rows hidden during a
    // reload are therefore still there, and are shown again as they were if the reload brought the
    // same people.
    switch (state_->body()) {
    case Body::progress:
        pages_->setCurrentWidget(progressPage_);
        return;
    case Body::noMembers:
        message_->setText(u"No members."_s);
        pages_->setCurrentWidget(message_);
        return;
    case Body::noResults:
        message_->setText(state_->noResultsText());
        pages_->setCurrentWidget(message_);
        return;
    case Body::members:
    case Body::results:
        break;
    }
    rebuildRows();
    pages_->setCurrentWidget(scroll_);
}

// Compares a text key of everything the rows show with the key of the rows already built, and
// builds new ones only when they differ. It expects members or results to show; refresh() has
// dealt with the other bodies before calling it.
void ListMembersView::rebuildRows()
{
    const bool results = state_->body() == ListMembersState::Body::results;
    const std::vector<User>& users = results ? state_->results() : state_->members();
    QString key = results ? u"r"_s : u"m"_s;
    for (const User& u : users) {
        // A pending member u1 named Ann with a remove button adds "|u1/Ann/", the e-mail and "gx"
        // to the leading "m". Ownership needs no mark of its own, since it follows from the id
        // while the list's creator stays the same. A new detail shown in a row must be added here,
        // or a change to it alone would not redraw the row.
        key += u'|' + u.id + u'/' + ListMembersState::memberLabel(u) + u'/' + u.email
            + (u.isPending ? u"g"_s : u""_s) + (!results && state_->showsRemoveButton(u) ? u"x"_s : u""_s);
    }
    // changed() also fires for matters such as a sync starting, and leaving the rows alone then
    // keeps their focus and spares the rebuilding.
    if (key == rowsKey_)
        return;
    rowsKey_ = key;
    clearLayoutLater(listLayout_);
    for (const User& u : users)
        listLayout_->addWidget(results ? resultRow(u) : memberRow(u));
    // The stretch takes up the spare height, so a short list stays at the top instead of spreading
    // out.
    listLayout_->addStretch(1);
}

// Badges follow the name in the title row, the owner's before the guest's, and the stretch after
// them keeps them next to it. The state decides about the remove button, so the view holds no rule
// of its own.
QWidget* ListMembersView::memberRow(const User& member)
{
    const ColorScheme& colors = AppThemes::current().colors;
    auto* row = new QWidget(list_);
    row->setObjectName(u"memberRow_"_s + member.id);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 6, 4, 6);
    layout->setSpacing(12);
    QHBoxLayout* titleRow = addUserTexts(layout, member, row);
    if (state_->isOwner(member))
        titleRow->addWidget(ownerPill(row));
    if (member.isPending)
        titleRow->addWidget(guestTag(row));
    titleRow->addStretch(1);
    if (state_->showsRemoveButton(member)) {
        auto* remove = new QToolButton(row);
        remove->setObjectName(u"removeMemberButton"_s);
        remove->setIcon(icon(u"person_remove"_s, colors.error));
        remove->setIconSize(QSize(22, 22));
        remove->setAutoRaise(true);
        remove->setToolTip(u"Remove from list"_s);
        // The member is captured by value because loadMembers() replaces the whole vector, which
        // would leave a reference to its element dangling while the row still exists.
        connect(remove, &QToolButton::clicked, this, [this, member] {
            runInBackground(state_->confirmRemove(member), state_->taskName("confirmRemove"));
        });
        layout->addWidget(remove);
        // Without removeOnHover the button simply stays visible in the row and none of the set-up
        // below applies.
        if (!look_.removeOnHover)
            return row;
        // The red button comes with the pointer or the focus and stays in
        // the row's right-click menu, so a list of people does not read as
        // a column of warnings.
        row->setFocusPolicy(Qt::TabFocus);
        RowActions::Button options;
        options.shortcut = QKeySequence(Qt::Key_Delete);
        options.destructive = true;
        (new RowActions(row))->addButton(remove, options);
    }
    return row;
}

QWidget* ListMembersView::resultRow(const User& user)
{
    const ColorScheme& colors = AppThemes::current().colors;
    auto* row = new Card(Card::Variant::outlined, list_);
    row->setObjectName(u"resultRow_"_s + user.id);
    row->setClickable(true);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(12);
    addUserTexts(layout, user, row)->addStretch(1);
    auto* add = new QToolButton(row);
    add->setObjectName(u"addMemberButton"_s);
    add->setIcon(icon(u"person_add"_s, colors.primary));
    add->setIconSize(QSize(22, 22));
    add->setAutoRaise(true);
    add->setToolTip(u"Add to list"_s);
    layout->addWidget(add);
    // The button and the whole card start the same add. addMember() sets busy_ before its first
    // wait, so a second press while one runs returns at once. The user is copied because a
    // successful add empties results_, where the reference points.
    const auto addIt = [this, user] { runInBackground(state_->addMember(user), state_->taskName("addMember")); };
    connect(add, &QToolButton::clicked, this, addIt);
    connect(row, &Card::clicked, this, addIt);
    return row;
}

// Shows the guest dialog and waits for it. Its answer travels as a list of two strings, the name
// and then the e-mail, both trimmed, and is turned into a GuestMemberInput at the end. Cancelling
// gives none, on which showCreateMemberDialog() stops without writing.
QCoro::Task<std::optional<GuestMemberInput>> ListMembersView::askForGuest(QWidget* parent)
{
    auto* dialog = new AppDialog(u"Create new member"_s, defaultDialogParent(parent));
    dialog->setObjectName(u"createMemberDialog"_s);
    auto* body = new QWidget(dialog);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* nameLabel = new QLabel(u"Name *"_s, body);
    setTextStyle(nameLabel, TextRole::labelMedium);
    column->addWidget(nameLabel);
    auto* name = new QLineEdit(body);
    name->setObjectName(u"guestName"_s);
    column->addWidget(name);
    auto* error = new QLabel(body);
    error->setObjectName(u"guestError"_s);
    setTextStyle(error, TextRole::bodySmall);
    setTextTone(error, TextTone::error);
    error->hide();
    column->addWidget(error);
    column->addSpacing(8);
    auto* emailLabel = new QLabel(u"Email (optional)"_s, body);
    setTextStyle(emailLabel, TextRole::labelMedium);
    column->addWidget(emailLabel);
    auto* email = new QLineEdit(body);
    email->setObjectName(u"guestEmail"_s);
    email->setPlaceholderText(u"Invitation will be sent"_s);
    email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    column->addWidget(email);
    // Words start with capitals as they are typed, as a name's do.
    QObject::connect(name, &QLineEdit::textEdited, name, [name, error](const QString& text) {
        // Any edit of the name takes the old complaint away; the next press of the confirm button
        // checks both fields afresh.
        error->clear();
        error->hide();
        QString capitalised = text;
        for (qsizetype i = 0; i < capitalised.size(); ++i) {
            // Only a small letter at the start or right after a space changes: "ann lee" becomes
            // "Ann Lee" through positions 0 and 4. Capitals inside a word are left as typed.
            if ((i == 0 || capitalised.at(i - 1).isSpace()) && capitalised.at(i).isLower())
                capitalised[i] = capitalised.at(i).toUpper();
        }
        // setText() moves the cursor to the end, so its place is saved and put back; otherwise
        // typing in the middle of a name would jump. The position still fits because each letter
        // is replaced by exactly one. setText() does not emit textEdited, so this handler does not
        // call itself.
        if (capitalised != text) {
            const int cursor = name->cursorPosition();
            name->setText(capitalised);
            name->setCursorPosition(cursor);
        }
    });
    dialog->setBody(body);
    dialog->addResultButton(u"Cancel"_s, ButtonVariant::text, std::nullopt)->setObjectName(u"cancelButton"_s);
    // The check runs before the dialog finishes, so a bad input leaves it open with both texts
    // intact and the complaint under the name field, also when the address is at fault.
    QPushButton* confirm = dialog->addButton(u"Add member"_s, ButtonVariant::filled, [dialog, name, email, error] {
        const QString problem = ListMembersState::guestInputError(name->text(), email->text());
        if (!problem.isEmpty()) {
            error->setText(problem);
            error->show();
            return;
        }
        dialog->finishWith(QVariant(QStringList{name->text().trimmed(), email->text().trimmed()}));
    });
    confirm->setObjectName(u"addMemberConfirm"_s);
    dialog->setMinimumWidth(360);
    name->setFocus();
    const std::optional<QStringList> answer = co_await showAppDialog<QStringList>(dialog);
    // The size test guards the two reads below, which need both entries to exist.
    if (!answer || answer->size() != 2)
        co_return std::nullopt;
    GuestMemberInput input;
    input.name = answer->at(0);
    input.email = answer->at(1);
    co_return input;
}

} // namespace orvello
