/*
 * Shows two accounts side by side, lets the person pick which one survives and which name and
 * email it carries, and runs the merge after a confirmation. The state object holds both accounts,
 * the choices and the merging flag. A choice that changes something emits changed(), and the view
 * answers by rebuilding its cards and choices from that state. Card and radio clicks go back into
 * the state's setters, so widgets hold no choices of their own. The merge is a coroutine that may
 * outlive the screen, so it tests its guarded pointers after it resumes and before it touches
 * members.
 */
#include "app/features/groups/screens/merge_members_screen.h"

#include "app/shared/services/store_access.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/card.h"
#include "app/shared/widgets/member_tags.h"
#include "app/shared/widgets/scroll_page.h"
#include "app/shared/widgets/spinner.h"
#include "app/shared/widgets/user_avatar.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <exception>

namespace orvello {

namespace {

// The primary account's card carries a thick outline in the primary colour.
class AccountCard : public Card {
public:
    // The flag is fixed for the card's lifetime. A change of primary reaches the screen because
    // rebuild() makes new cards, not because an existing card is updated.
    AccountCard(bool primary, QWidget* parent)
        : Card(Card::Variant::outlined, parent)
        , primary_(primary)
    {
    }

protected:
    // The base card paints first, so the thick outline lies on top of its normal background and
    // border.
    void paintEvent(QPaintEvent* event) override
    {
        Card::paintEvent(event);
        if (!primary_)
            return;
        const AppTheme& theme = AppThemes::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(theme.colors.primary, 2.5));
        p.setBrush(Qt::NoBrush);
        const double radius = theme.components.cardRadius;
        // The rectangle is pulled inwards because a pen is centred on its path: half of the 2.5
        // wide stroke, 1.25, falls outside it. On a card 200 wide the path runs from 2.5 to 197.5
        // and the stroke reaches 1.25 from either side, so the widget's edge does not clip it.
        p.drawRoundedRect(QRectF(rect()).adjusted(2.5, 1.5, -2.5, -2.5), radius, radius);
    }

private:
    bool primary_;
};

// A name that is absent and one that is present but empty count the same. label() and userCard()
// share this test, so the email line on a card appears exactly when the label above it is a real
// name.
bool hasDisplayName(const User& user) { return user.displayName && !user.displayName->isEmpty(); }

// Lays out what a merge left alone, one sentence a line, and waits for "OK".
QCoro::Task<> showLeftAlone(QStringList notMerged, QWidget* parent)
{
    // The dialog gets its parent through defaultDialogParent(), so the caller may hand over a
    // guarded pointer that has meanwhile become null.
    auto* dialog = new AppDialog(QStringLiteral("Merged, with exceptions"), defaultDialogParent(parent));
    dialog->setObjectName(QStringLiteral("mergeExceptionsDialog"));
    dialog->setIconName(QStringLiteral("info"));
    // The first bullet is part of the heading text and the separator carries the others: two
    // entries give two bulleted lines. The caller makes sure the list is not empty, otherwise a
    // lone bullet would be left.
    dialog->setMessage(QStringLiteral("Some records were left as they were:\n\n\u2022 ")
        + notMerged.join(QStringLiteral("\n\u2022 ")));
    dialog->addResultButton(QStringLiteral("OK"), ButtonVariant::filled, QVariant(true))
        ->setObjectName(QStringLiteral("okButton"));
    // The answer is dropped on purpose. The dialog only informs, and the merge has already
    // happened by then.
    static_cast<void>(co_await dialog->showAndWait());
}

} // namespace

// ---- State ------------------------------------------------------------------

MergeMembersScreenState::MergeMembersScreenState(User a, User b, QObject* parent)
    : QObject(parent)
    , a_(std::move(a))
    , b_(std::move(b))
{
    // A guest gives way to a registered account; otherwise A stays.
    const bool keepA = a_.isPending ? b_.isPending : true;
    // All three flags start on the same side, so the default name and address are those of the
    // kept account. With A a guest and B registered the result is false and B stays; with two
    // guests, or with A registered, it is true.
    keepA_ = useNameFromA_ = useEmailFromA_ = keepA;
}

// Used for the cards, the conflict test, the confirmation and the name handed to the merge, so the
// person sees the same text in each place.
QString MergeMembersScreenState::label(const User& user)
{
    return hasDisplayName(user) ? *user.displayName : user.email;
}

// Compares the labels, not the raw names, so an account without a name takes part with its email
// address. Case is ignored: "Ann" and "ann" are no conflict and bring up no choice.
bool MergeMembersScreenState::namesDiffer() const { return label(a_).toLower() != label(b_).toLower(); }

// Case is ignored here as well, so two spellings that differ only in capitals do not ask the
// person to choose.
bool MergeMembersScreenState::emailsDiffer() const { return a_.email.toLower() != b_.email.toLower(); }

bool MergeMembersScreenState::primaryDetailsWritable() const
{
    // The answer depends on the account kept at this moment, so choosePrimary() can make the
    // choices appear or disappear even though the accounts themselves have not changed.
    const User& kept = keepUser();
    return kept.isPending || kept.id == signedInUserId();
}

QString MergeMembersScreenState::confirmMessage() const
{
    // Both names go into one arg() call, which fills the two places in a single pass. With chained
    // calls, a name that itself contains "%2" would be replaced by the second step.
    return QStringLiteral("This will permanently remove \u201C%1\u201D and reassign all their expenses, payments, and "
                          "splits to \u201C%2\u201D. This cannot be undone.")
        .arg(label(removeUser()), label(keepUser()));
}

void MergeMembersScreenState::choosePrimary(bool a)
{
    // While a merge runs the primary account must not move, since the screen would then show
    // something other than what is being merged. Choosing the current primary again is also
    // ignored, which spares a rebuild and keeps the name and email choices already made.
    if (merging_ || keepA_ == a)
        return;
    // Earlier picks of name and email are discarded. If A is primary with B's email and the person
    // switches to B, all three flags become false, so nothing from A lingers unnoticed in the new
    // selection.
    keepA_ = useNameFromA_ = useEmailFromA_ = a;
    emit changed();
}

void MergeMembersScreenState::setUseNameFromA(bool fromA)
{
    // An unchanged value emits nothing, so clicking the option that is already selected does not
    // rebuild the page.
    if (useNameFromA_ == fromA)
        return;
    useNameFromA_ = fromA;
    emit changed();
}

void MergeMembersScreenState::setUseEmailFromA(bool fromA)
{
    // Works as the name setter does, but on its own flag: the name may come from one account and
    // the address from the other.
    if (useEmailFromA_ == fromA)
        return;
    useEmailFromA_ = fromA;
    emit changed();
}

QCoro::Task<> MergeMembersScreenState::executeMerge()
{
    // A second call during a running merge ends here without a dialog. The flag is raised only
    // after the confirmation, so it covers the merge itself and not the time the question is open.
    if (merging_)
        co_return;
    // The coroutine is suspended while dialogs and the repository work, and the screen, which owns
    // this object, can be closed meanwhile. The guarded pointer lives in the coroutine's frame, so
    // it can be tested even after the object is gone.
    QPointer<MergeMembersScreenState> self(this);
    // Taken before the dialog: what the person confirms is what is merged.
    const QString keptId = keepUser().id;
    const QString removedId = removeUser().id;
    const QString name = resolvedName();
    const QString email = resolvedEmail();
    ConfirmDialogOptions options;
    options.title = QStringLiteral("Confirm merge");
    options.message = confirmMessage();
    options.confirmText = QStringLiteral("Merge");
    options.destructive = true;
    options.parent = screen_;
    const std::optional<bool> yes = co_await showConfirmDialog(options);
    // The answer has three forms: true, false and no value. Comparing with true lets only an
    // explicit yes through. The pointer is tested first, because screen_ is a member and may not
    // be read once this object is destroyed.
    if (!self || !screen_ || yes != true)
        co_return;
    merging_ = true;
    // Sent right after the flag is set, so the button is disabled and shows its spinner before the
    // repository call starts.
    emit changed();

    // The failure is carried out of the catch block and handled further down. That way the test
    // for a destroyed object comes before any member is used, and success and failure share the
    // one place that clears the merging flag.
    std::exception_ptr failure;
    UserRepository::MergeResult result;
    try {
        const UserRepository users;
        result = co_await users.mergeUsers(keptId, removedId, name, email);
    } catch (...) {
        failure = std::current_exception();
    }
    // Nothing below may run without the object and its screen. If either is gone the coroutine
    // ends silently, whatever the outcome of the merge was.
    if (!self || !screen_)
        co_return;
    // Cleared and announced before the outcome is looked at, so a failed merge leaves an enabled
    // button and the person can try again with the same choices.
    merging_ = false;
    emit changed();
    if (failure) {
        log::logFailure(log::ui(), u"MergeMembersScreenState.executeMerge", failure);
        // The screen stays open after a failure: finished() is not emitted on this path.
        BannerQueue::instance().show(QStringLiteral("Error merging: ") + log::describe(failure));
        co_return;
    }
    // A merge with exceptions still counts as done. The person reads the list first, and the
    // screen closes only after the dialog has been answered.
    if (!result.notMerged.isEmpty()) {
        const QPointer<QWidget> screen = screen_;
        co_await showLeftAlone(result.notMerged, screen);
        // Waiting for the dialog is another suspension, so the object is tested again before it
        // emits the closing signal.
        if (!self)
            co_return;
    }
    emit finished();
}

// ---- View -------------------------------------------------------------------

MergeMembersScreen::MergeMembersScreen(User a, User b, QWidget* parent)
    : QWidget(parent)
    , state_(new MergeMembersScreenState(std::move(a), std::move(b), this))
{
    setObjectName(QStringLiteral("mergeMembersScreen"));
    // Must be set before a merge can run: executeMerge() stops after the confirmation when there
    // is no screen, so without this line the button would ask and then do nothing.
    state_->setScreen(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    AppHeaderOptions options;
    options.title = QStringLiteral("Merge Members");
    options.helpSections = std::vector<HelpSection>{
        {QStringLiteral("merge"), QStringLiteral("Merging two accounts"),
            QStringLiteral("Select the primary account whose UID will be kept. All expenses, payments, and splits from "
                           "the removed account are reassigned to the primary account across every group they share.")},
        {QStringLiteral("tune"), QStringLiteral("Resolving conflicts"),
            QStringLiteral("When the two accounts have different display names or email addresses, a selection appears "
                           "so you can choose which value to keep. All other profile fields from the primary account "
                           "are preserved.")},
        {QStringLiteral("warning"), QStringLiteral("This cannot be undone"),
            QStringLiteral("Once merged, the removed account is permanently deleted from Firestore. If the removed "
                           "account was a registered user, their Firebase Auth login still exists but their app data "
                           "is gone. Contact your administrator if you need to reverse a merge.")},
    };
    layout->addWidget(new AppHeader(std::move(options), this));

    auto* scroll = new QScrollArea(this);
    // Lets the column follow the width of the viewport, which the word-wrapped texts need in order
    // to break instead of running out of sight.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* column = new QWidget(scroll);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(16, 16, 16, 16);
    columnLayout->setSpacing(16);

    auto* intro = new QLabel(QStringLiteral("Select the primary account to keep. All expenses, payments, and splits "
                                            "from the removed account will be reassigned to it."),
        column);
    intro->setWordWrap(true);
    setTextStyle(intro, TextRole::bodySmall);
    setTextTone(intro, TextTone::muted);
    columnLayout->addWidget(intro);

    // The part that rebuild() empties and refills. The introduction, warning and button stand
    // outside it and are created once.
    content_ = new QWidget(column);
    contentLayout_ = new QVBoxLayout(content_);
    contentLayout_->setContentsMargins(0, 0, 0, 0);
    contentLayout_->setSpacing(12);
    columnLayout->addWidget(content_);

    const ColorScheme& colors = AppThemes::current().colors;
    auto* warning = new QFrame(column);
    warning->setObjectName(QStringLiteral("mergeWarning"));
    // The rule is bound to the frame's object name, so the background and rounded corners do not
    // spread to the icon and label inside it.
    warning->setStyleSheet(QStringLiteral("#mergeWarning { background: %1; border-radius: 8px; }").arg(cssColor(colors.errorContainer)));
    auto* warningLayout = new QHBoxLayout(warning);
    warningLayout->setContentsMargins(12, 12, 12, 12);
    warningLayout->setSpacing(10);
    warningLayout->addWidget(iconLabel(QStringLiteral("warning"), 20, colors.onErrorContainer, warning), 0, Qt::AlignTop);
    auto* warningText = new QLabel(QStringLiteral("This cannot be undone. The removed account will be permanently "
                                                  "deleted and all data reassigned to the primary account."),
        warning);
    warningText->setWordWrap(true);
    setTextStyle(warningText, TextRole::bodySmall);
    warningText->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(colors.onErrorContainer)));
    warningLayout->addWidget(warningText, 1);
    columnLayout->addWidget(warning);

    mergeButton_ = new QPushButton(QStringLiteral("Merge Accounts"), column);
    mergeButton_->setObjectName(QStringLiteral("mergeButton"));
    mergeButton_->setMinimumHeight(44);
    setButtonVariant(mergeButton_, ButtonVariant::destructive);
    // The button gets a layout of its own, so a spinner and a text can lie inside it. Both start
    // hidden, and rebuild() swaps them with the button's normal caption.
    auto* busy = new QHBoxLayout(mergeButton_);
    busy->setContentsMargins(0, 0, 0, 0);
    busy->addStretch(1);
    auto* spinner = new Spinner(mergeButton_, 16);
    spinner->setObjectName(QStringLiteral("mergeSpinner"));
    spinner->setColor(colors.onError);
    spinner->hide();
    busy->addWidget(spinner);
    auto* busyText = new QLabel(QStringLiteral("Merging..."), mergeButton_);
    busyText->setObjectName(QStringLiteral("mergingLabel"));
    busyText->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(colors.onError)));
    busyText->hide();
    busy->addWidget(busyText);
    busy->addStretch(1);
    columnLayout->addWidget(mergeButton_);
    columnLayout->addStretch(1);
    scroll->setWidget(boundedColumn(column, PageWidth::Form));
    layout->addWidget(scroll, 1);

    // The lambda keeps a guarded pointer and not the raw one, so a click that arrives while the
    // screen is being torn down finds null and does nothing.
    QPointer<MergeMembersScreenState> state(state_);
    connect(mergeButton_, &QPushButton::clicked, this, [state] {
        if (state)
            runInBackground(state->executeMerge(), QStringLiteral("MergeMembersScreenState.executeMerge"));
    });
    connect(state_, &MergeMembersScreenState::changed, this, &MergeMembersScreen::rebuild);
    connect(state_, &MergeMembersScreenState::finished, this, [this] { Navigator::instance().close(this, QVariant(true)); });
    // The first fill has to come last, because it uses the content layout, the merge button and
    // the two named children inside that button.
    rebuild();
}

void MergeMembersScreen::rebuild()
{
    // takeAt() hands the layout item over to the caller, hence the delete at the end of the loop.
    // Deleting an item does not delete its widget, so the widget is dealt with separately.
    while (QLayoutItem* item = contentLayout_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Later: a card's own click may be what rebuilds the page.
            w->hide();
            // The old widgets survive until the event loop runs again. Without a name they cannot
            // be mistaken for the new cards, which carry the same object names, when someone
            // searches by name.
            w->setObjectName(QString());
            w->deleteLater();
        }
        delete item;
    }
    const MergeMembersScreenState& s = *state_;
    auto* cards = new QWidget(content_);
    auto* row = new QHBoxLayout(cards);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The two cards receive opposite flags, so exactly one is drawn as primary. The equal stretch
    // of 1 keeps them the same width, with the icon between them.
    row->addWidget(userCard(s.a(), true, s.keepA()), 1);
    row->addWidget(iconLabel(QStringLiteral("swap_horiz"), 24, AppThemes::current().colors.onSurfaceVariant, cards), 0, Qt::AlignVCenter);
    row->addWidget(userCard(s.b(), false, !s.keepA()), 1);
    contentLayout_->addWidget(cards);

    // The heading appears when at least one detail differs. Below it stands either the note or the
    // choices, never both, because the choices require writable details and the note requires the
    // opposite.
    if (s.namesDiffer() || s.emailsDiffer()) {
        auto* heading = new QLabel(QStringLiteral("Resolve conflicts"), content_);
        heading->setObjectName(QStringLiteral("resolveHeading"));
        setTextStyle(heading, TextRole::titleSmall);
        heading->setStyleSheet(QStringLiteral("font-weight: 600;"));
        contentLayout_->addWidget(heading);
        if (!s.primaryDetailsWritable()) {
            // The merge leaves a registered account's name and address to
            // its owner, so offering a choice here would promise a change
            // that does not happen.
            auto* note = new QLabel(QStringLiteral("\u201C%1\u201D is a registered account: its own name and email "
                                                   "address are kept.")
                                        .arg(MergeMembersScreenState::label(s.keepUser())),
                content_);
            note->setObjectName(QStringLiteral("keptDetailsNote"));
            note->setWordWrap(true);
            setTextStyle(note, TextRole::bodySmall);
            setTextTone(note, TextTone::muted);
            contentLayout_->addWidget(note);
        }
        if (s.showsNameChoice()) {
            auto* caption = new QLabel(QStringLiteral("Display name"), content_);
            setTextStyle(caption, TextRole::labelMedium);
            setTextTone(caption, TextTone::muted);
            contentLayout_->addWidget(caption);
            // The setter is passed as a member pointer, which lets the same card builder serve the
            // name here and the email below.
            contentLayout_->addWidget(choiceCard(QStringLiteral("nameChoice"), MergeMembersScreenState::label(s.a()),
                MergeMembersScreenState::label(s.b()), s.useNameFromA(), &MergeMembersScreenState::setUseNameFromA));
        }
        if (s.showsEmailChoice()) {
            auto* caption = new QLabel(QStringLiteral("Email address"), content_);
            setTextStyle(caption, TextRole::labelMedium);
            setTextTone(caption, TextTone::muted);
            contentLayout_->addWidget(caption);
            contentLayout_->addWidget(choiceCard(QStringLiteral("emailChoice"), s.a().email, s.b().email,
                s.useEmailFromA(), &MergeMembersScreenState::setUseEmailFromA));
        }
    }

    const bool merging = s.isMerging();
    // Runs on each rebuild, so the button follows the merging flag in both directions. The caption
    // is emptied during a merge to make room for the spinner and its label.
    mergeButton_->setEnabled(!merging);
    mergeButton_->setText(merging ? QString() : QStringLiteral("Merge Accounts"));
    if (auto* spinner = mergeButton_->findChild<Spinner*>(QStringLiteral("mergeSpinner")))
        spinner->setVisible(merging);
    if (auto* label = mergeButton_->findChild<QLabel*>(QStringLiteral("mergingLabel")))
        label->setVisible(merging);
}

QWidget* MergeMembersScreen::userCard(const User& user, bool isA, bool primary)
{
    const ColorScheme& colors = AppThemes::current().colors;
    auto* card = new AccountCard(primary, content_);
    card->setObjectName(isA ? QStringLiteral("accountCardA") : QStringLiteral("accountCardB"));
    // The whole card can be clicked as well as its radio button; both are connected to the same
    // action at the end of this method.
    card->setClickable(true);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 10, 12, 12);
    column->setSpacing(6);
    auto* keep = new QRadioButton(QStringLiteral("Keep"), card);
    keep->setObjectName(QStringLiteral("keepRadio"));
    keep->setChecked(primary);
    keep->setAutoExclusive(false);
    keep->setStyleSheet(primary ? QStringLiteral("color: %1; font-weight: 600;").arg(cssColor(colors.primary))
                                : QStringLiteral("color: %1;").arg(cssColor(colors.onSurfaceVariant)));
    column->addWidget(keep, 0, Qt::AlignLeft);
    const QString label = MergeMembersScreenState::label(user);
    if (user.photoUrl && !user.photoUrl->isEmpty())
        column->addWidget(new UserAvatar(user.photoUrl, label, 28, card), 0, Qt::AlignHCenter);
    else
        column->addWidget(letterAvatar(label, 56, card), 0, Qt::AlignHCenter);
    auto* name = new QLabel(label, card);
    name->setObjectName(QStringLiteral("accountLabel"));
    name->setAlignment(Qt::AlignCenter);
    name->setWordWrap(true);
    name->setMaximumHeight(name->fontMetrics().lineSpacing() * 2 + 4);
    setTextStyle(name, TextRole::titleSmall);
    name->setStyleSheet(primary ? QStringLiteral("font-weight: 600; color: %1;").arg(cssColor(colors.primary))
                                : QStringLiteral("font-weight: 600;"));
    column->addWidget(name);
    // Without a display name the label above already shows the email address, so a second line
    // would only repeat it.
    if (hasDisplayName(user)) {
        auto* email = new QLabel(card);
        email->setObjectName(QStringLiteral("accountEmail"));
        email->setAlignment(Qt::AlignCenter);
        setTextStyle(email, TextRole::bodySmall);
        setTextTone(email, TextTone::muted);
        // Shortened to 180 pixels with an ellipsis at the end, so a long address does not widen
        // the card. The tooltip keeps the full text.
        email->setText(email->fontMetrics().elidedText(user.email, Qt::ElideRight, 180));
        email->setToolTip(user.email);
        column->addWidget(email);
    }
    if (user.isPending)
        column->addWidget(guestTag(card), 0, Qt::AlignHCenter);
    column->addStretch(1);

    QPointer<MergeMembersScreenState> state(state_);
    const auto choose = [state, isA] {
        if (state)
            state->choosePrimary(isA);
    };
    // If one click should reach both connections, the second changes nothing, since
    // choosePrimary() ignores the account that is already primary.
    connect(card, &Card::clicked, this, choose);
    connect(keep, &QRadioButton::clicked, this, choose);
    return card;
}

// Builds one either-or question. The group makes the two options exclusive, and the one matching
// the state is checked at creation, so a rebuild shows the earlier choice again.
QWidget* MergeMembersScreen::choiceCard(const QString& objectName, const QString& textA, const QString& textB,
    bool fromA, void (MergeMembersScreenState::*set)(bool))
{
    auto* card = new Card(Card::Variant::outlined, content_);
    card->setObjectName(objectName);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 6, 12, 6);
    auto* group = new QButtonGroup(card);
    auto* optionA = new QRadioButton(textA, card);
    optionA->setObjectName(QStringLiteral("optionA"));
    auto* optionB = new QRadioButton(textB, card);
    optionB->setObjectName(QStringLiteral("optionB"));
    group->addButton(optionA);
    group->addButton(optionB);
    (fromA ? optionA : optionB)->setChecked(true);
    column->addWidget(optionA);
    column->addWidget(optionB);
    QPointer<MergeMembersScreenState> state(state_);
    // Listens to clicked, which comes from the person and not from setChecked(). Setting the
    // initial option therefore does not call the setter, and a rebuild cannot set off another one.
    connect(optionA, &QRadioButton::clicked, this, [state, set] {
        if (state)
            (state.data()->*set)(true);
    });
    connect(optionB, &QRadioButton::clicked, this, [state, set] {
        if (state)
            (state.data()->*set)(false);
    });
    return card;
}

} // namespace orvello
