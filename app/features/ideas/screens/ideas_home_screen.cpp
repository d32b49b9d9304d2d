/*
 * Shows the idea lists as cards, or a guide in their place, and turns what is pressed on them into
 * dialogs, state calls or a pushed screen. The state owns the lists: its change signals lead to
 * updateView, which brings the cards in line and then picks the page. Cards refer back by list id,
 * and each action looks up the current list before it acts. The state's queries begin when the
 * screen is first shown, not when it is built.
 */
#include "app/features/ideas/screens/ideas_home_screen.h"

#include "app/features/ideas/screens/ideas_home_card.h"
#include "app/features/ideas/screens/ideas_home_dialogs.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/floating_action_button.h"
#include "app/shared/widgets/home_body.h"
#include "app/shared/widgets/keyed_card_column.h"
#include "app/shared/widgets/scroll_page.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace orvello {

using namespace Qt::StringLiterals;

IdeasHomeScreen::IdeasHomeScreen(std::optional<QString> householdId, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"IdeasHomeScreen"_s);
    state_ = new IdeasHomeState(std::move(householdId), this);
    state_->setPrompts(defaultIdeasHomePrompts(this));
    // The widgets must exist before the signals are connected, as updateView uses them unchecked.
    // The call at the end shows the state as it stands before any signal has come.
    build();
    connect(state_, &IdeasHomeState::listsChanged, this, &IdeasHomeScreen::updateView);
    connect(state_, &IdeasHomeState::welcomeChanged, this, &IdeasHomeScreen::updateView);
    updateView();
}

IdeasHomeScreen::~IdeasHomeScreen() = default;

void IdeasHomeScreen::build()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    AppHeaderOptions options;
    options.title = u"My Ideas"_s;
    options.helpSections = IdeasHomeState::helpSections();
    header_ = new AppHeader(std::move(options), this);
    header_->setObjectName(u"ideasHomeHeader"_s);
    layout->addWidget(header_);

    // The page builder below writes this local through a reference, and scroll_ and column_ too.
    // The code relies on it running inside HomeBody's constructor, since KeyedCardColumn takes all
    // three right afterwards.
    QVBoxLayout* cardsLayout = nullptr;
    body_ = new HomeBody(
        [this, &cardsLayout](QWidget* pages) {
            auto* listPage = new QWidget(pages);
            const ScrollPage page
                = makeScrollPage(listPage, QMargins(16, 12, 16, kFloatingButtonClearance), 8, PageWidth::List);
            scroll_ = page.scroll;
            scroll_->setObjectName(u"ideasHomeList"_s);
            column_ = page.content;
            cardsLayout = page.column;
            cardsLayout->addStretch(1);
            return listPage;
        },
        this);
    layout->addWidget(body_, 1);

    cardColumn_ = new KeyedCardColumn(column_, cardsLayout, scroll_);
    cardColumn_->setOnDrop([this](int from, int to) { state_->moveList(from, to); });

    fab_ = body_->addButton();
    fab_->setObjectName(u"addIdeaListButton"_s);
    fab_->setToolTip(u"New ideas list"_s);
    connect(fab_, &QAbstractButton::clicked, this, &IdeasHomeScreen::openCreateDialog);
}

std::vector<IdeaListCard*> IdeasHomeScreen::cards() const { return cardColumn_->cards<IdeaListCard>(); }

// The cast holds because makeCard is what fills the column, and it makes nothing but
// IdeaListCards.
IdeaListCard* IdeasHomeScreen::cardAt(int row) const { return static_cast<IdeaListCard*>(cardColumn_->at(row)); }

void IdeasHomeScreen::updateView()
{
    // Cards are brought up to date even when the guide will show, so none is left for a list that
    // has gone.
    updateCards();
    const IdeasHomeView view = state_->view();
    if (view == IdeasHomeView::cards) {
        body_->showCards();
    } else {
        // Stays empty for a guide that isn't the welcome, which then has nothing to continue to.
        std::function<void()> onContinue;
        if (view == IdeasHomeView::welcome) {
            onContinue = [self = QPointer<IdeasHomeScreen>(this)] {
                if (self)
                    runInBackground(self->state_->dismissWelcome(), u"IdeasHomeState.dismissWelcome"_s);
            };
        }
        body_->showGuide(&IdeasHomeState::guideOptions, std::move(onContinue), u"ideasHomeGuide"_s);
    }
    body_->placeButton();
}

// Matches cards to lists by id: a list already shown keeps its card and gets the new data through
// setList, and an unknown id goes to makeCard.
void IdeasHomeScreen::updateCards()
{
    // A card that goes ends its ideas query with it.
    cardColumn_->update(
        state_->lists(), [](const IdeaList& list) { return list.id; },
        [this](const IdeaList& list) { return makeCard(list); },
        [](IdeaListCard* card, const IdeaList& list, bool first, bool last) { card->setList(list, first, last); });
}

IdeaListCard* IdeasHomeScreen::makeCard(const IdeaList& list)
{
    // Whether a card counts its ideas is settled here for its whole life: one made before the
    // state was started doesn't begin counting later.
    auto* card = new IdeaListCard(list, started_, column_);
    // The handlers keep the id, not the list, so a card made long ago still acts on the list's
    // latest version.
    const QString id = list.id;
    connect(card, &IdeaListCard::openRequested, this, [this, id] { openList(id); });
    connect(card, &IdeaListCard::editRequested, this, [this, id] { openEditDialog(id); });
    connect(card, &IdeaListCard::deleteRequested, this, [this, id] { deleteList(id); });
    // The row is looked up at the press, as cards change places: a card made at row 2 and since
    // moved to row 0 has to ask for a move from 0.
    connect(card, &IdeaListCard::moveUpRequested, this, [this, card] { state_->moveUp(cardColumn_->rowOf(card)); });
    connect(
        card, &IdeaListCard::moveDownRequested, this, [this, card] { state_->moveDown(cardColumn_->rowOf(card)); });
    return card;
}

// Returns a copy, so the caller's list is unaffected when the state replaces its own. Nothing
// comes back for a list that has gone since the card was made, and the callers then do nothing.
std::optional<IdeaList> IdeasHomeScreen::listOf(const QString& listId) const
{
    for (const IdeaList& list : state_->lists())
        if (list.id == listId)
            return list;
    return std::nullopt;
}

void IdeasHomeScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!started_ && startsOnShow_) {
        // Set before start(), because makeCard reads it: cards made by a listsChanged sent from
        // within start() must already count their ideas. It also keeps later shows, as on coming
        // back to the screen, from starting the state again.
        started_ = true;
        state_->start();
    }
}

IdeaListDialogContext IdeasHomeScreen::dialogContext() const
{
    IdeaListDialogContext context;
    context.parent = window();
    context.householdId = state_->householdId();
    context.pickGroup = pickGroup_;
    return context;
}

void IdeasHomeScreen::openCreateDialog()
{
    // One create dialog at a time: a second press would write twice.
    if (createOpen_)
        return;
    createOpen_ = true;
    AppDialog* dialog = buildIdeaListDialog(dialogContext(), std::nullopt);
    // The coroutine lambda captures nothing and takes what it needs as parameters. Those are kept
    // in the coroutine's frame, whereas captures would die with the temporary lambda while the
    // dialog is still open.
    runInBackground(
        [](QPointer<IdeasHomeScreen> self, AppDialog* d) -> QCoro::Task<> {
            static_cast<void>(co_await d->showAndWait());
            // Reached however the dialog was closed, so the button works again after a cancel too.
            // The screen may have gone in the meantime, hence the QPointer.
            if (self)
                self->createOpen_ = false;
        }(QPointer<IdeasHomeScreen>(this), dialog),
        u"IdeasHomeScreen.createListDialog"_s);
}

void IdeasHomeScreen::openEditDialog(const QString& listId)
{
    const std::optional<IdeaList> list = listOf(listId);
    if (!list)
        return;
    AppDialog* dialog = buildIdeaListDialog(dialogContext(), *list);
    runInBackground(
        [](AppDialog* d) -> QCoro::Task<> { static_cast<void>(co_await d->showAndWait()); }(dialog),
        u"IdeasHomeScreen.editListDialog"_s);
}

void IdeasHomeScreen::deleteList(const QString& listId)
{
    if (const std::optional<IdeaList> list = listOf(listId))
        runInBackground(state_->deleteListDialog(*list), u"IdeasHomeState.deleteListDialog"_s);
}

void IdeasHomeScreen::openList(const QString& listId)
{
    const std::optional<IdeaList> list = listOf(listId);
    if (!list)
        return;
    // The detail screen gets the id, name and colour, not the members, creator or group.
    QVariantMap params;
    params.insert(u"listId"_s, list->id);
    params.insert(u"listName"_s, list->name);
    params.insert(u"colorValue"_s, list->colorValue);
    // Parameters instead of captures here too, as push() is awaited after the lambda itself is
    // gone.
    runInBackground(
        [](QString screen, QVariantMap p) -> QCoro::Task<> {
            static_cast<void>(co_await ScreenRegistry::instance().push(std::move(screen), std::move(p)));
        }(screens::kIdeaListDetail, std::move(params)),
        u"IdeasHomeScreen.openList"_s);
}

} // namespace orvello
