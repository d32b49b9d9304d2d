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
#include "app/shared/widgets/scroll_page.h"

#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

const char* const kHandleRow = "ideaListRow";

} // namespace

IdeasHomeScreen::IdeasHomeScreen(std::optional<QString> householdId, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"IdeasHomeScreen"_s);
    state_ = new IdeasHomeState(std::move(householdId), this);
    state_->setPrompts(defaultIdeasHomePrompts(this));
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

    body_ = new HomeBody(
        [this](QWidget* pages) {
            auto* listPage = new QWidget(pages);
            const ScrollPage page
                = makeScrollPage(listPage, QMargins(16, 12, 16, kFloatingButtonClearance), 8, PageWidth::List);
            scroll_ = page.scroll;
            scroll_->setObjectName(u"ideasHomeList"_s);
            column_ = page.content;
            columnLayout_ = page.column;
            columnLayout_->addStretch(1);
            return listPage;
        },
        this);
    layout->addWidget(body_, 1);

    dropLine_ = new QFrame(column_);
    dropLine_->setObjectName(u"dropLine"_s);
    dropLine_->setFixedHeight(3);
    dropLine_->setStyleSheet(
        u"background: %1; border-radius: 1px;"_s.arg(cssColor(AppThemes::current().colors.primary)));
    dropLine_->hide();

    fab_ = body_->addButton();
    fab_->setObjectName(u"addIdeaListButton"_s);
    fab_->setToolTip(u"New ideas list"_s);
    connect(fab_, &QAbstractButton::clicked, this, &IdeasHomeScreen::openCreateDialog);
}

IdeaListCard* IdeasHomeScreen::cardAt(int row) const
{
    if (row < 0 || row >= static_cast<int>(order_.size()))
        return nullptr;
    return order_[static_cast<size_t>(row)];
}

void IdeasHomeScreen::updateView()
{
    updateCards();
    const IdeasHomeView view = state_->view();
    if (view == IdeasHomeView::cards) {
        body_->showCards();
    } else {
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

void IdeasHomeScreen::updateCards()
{
    const std::vector<IdeaList>& lists = state_->lists();
    std::map<QString, IdeaListCard*> kept;
    std::vector<IdeaListCard*> order;
    const int count = static_cast<int>(lists.size());
    for (int i = 0; i < count; ++i) {
        const IdeaList& list = lists[static_cast<size_t>(i)];
        IdeaListCard* card = nullptr;
        if (const auto it = cards_.find(list.id); it != cards_.end()) {
            card = it->second;
            cards_.erase(it);
        } else {
            card = makeCard(list);
        }
        card->setList(list, i == 0, i == count - 1);
        card->dragHandle()->setProperty(kHandleRow, i);
        kept.emplace(list.id, card);
        order.push_back(card);
    }
    // What is left went from the stream; its query ends with it. Later: its
    // own button may be what removed it.
    for (auto& [id, card] : cards_) {
        columnLayout_->removeWidget(card);
        card->hide();
        card->deleteLater();
    }
    cards_ = std::move(kept);
    for (int i = 0; i < count; ++i) {
        IdeaListCard* card = order[static_cast<size_t>(i)];
        if (columnLayout_->indexOf(card) != i) {
            columnLayout_->removeWidget(card);
            columnLayout_->insertWidget(i, card);
        }
        card->show();
    }
    order_ = std::move(order);
    dragFrom_ = -1;
    dropLine_->hide();
}

IdeaListCard* IdeasHomeScreen::makeCard(const IdeaList& list)
{
    auto* card = new IdeaListCard(list, started_, column_);
    const QString id = list.id;
    connect(card, &IdeaListCard::openRequested, this, [this, id] { openList(id); });
    connect(card, &IdeaListCard::editRequested, this, [this, id] { openEditDialog(id); });
    connect(card, &IdeaListCard::deleteRequested, this, [this, id] { deleteList(id); });
    const auto rowOf = [this, card] {
        const auto it = std::find(order_.begin(), order_.end(), card);
        return it == order_.end() ? -1 : static_cast<int>(it - order_.begin());
    };
    connect(card, &IdeaListCard::moveUpRequested, this, [this, rowOf] { state_->moveUp(rowOf()); });
    connect(card, &IdeaListCard::moveDownRequested, this, [this, rowOf] { state_->moveDown(rowOf()); });
    card->dragHandle()->installEventFilter(this);
    return card;
}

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
    runInBackground(
        [](QPointer<IdeasHomeScreen> self, AppDialog* d) -> QCoro::Task<> {
            static_cast<void>(co_await d->showAndWait());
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
    QVariantMap params;
    params.insert(u"listId"_s, list->id);
    params.insert(u"listName"_s, list->name);
    params.insert(u"colorValue"_s, list->colorValue);
    runInBackground(
        [](QString screen, QVariantMap p) -> QCoro::Task<> {
            static_cast<void>(co_await ScreenRegistry::instance().push(std::move(screen), std::move(p)));
        }(screens::kIdeaListDetail, std::move(params)),
        u"IdeasHomeScreen.openList"_s);
}

int IdeasHomeScreen::dropIndexAt(int y) const
{
    for (int i = 0; i < static_cast<int>(order_.size()); ++i)
        if (y < order_[static_cast<size_t>(i)]->geometry().center().y())
            return i;
    return static_cast<int>(order_.size());
}

void IdeasHomeScreen::showDropLine(int index)
{
    if (order_.empty())
        return;
    const int gap = columnLayout_->spacing();
    const int y = index < static_cast<int>(order_.size())
        ? order_[static_cast<size_t>(index)]->geometry().top() - gap / 2 - 1
        : order_.back()->geometry().bottom() + gap / 2;
    const QRect first = order_.front()->geometry();
    dropLine_->setGeometry(first.left(), y, first.width(), dropLine_->height());
    dropLine_->show();
    dropLine_->raise();
}

// Only the handle starts a drag: a press elsewhere on the card opens it.
bool IdeasHomeScreen::eventFilter(QObject* watched, QEvent* event)
{
    auto* handle = qobject_cast<QWidget*>(watched);
    const QVariant row = handle ? handle->property(kHandleRow) : QVariant();
    if (!row.isValid())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            dragFrom_ = row.toInt();
            handle->setCursor(Qt::ClosedHandCursor);
            return true;
        }
        break;
    case QEvent::MouseMove:
        if (dragFrom_ >= 0) {
            const QPoint at = handle->mapTo(column_, static_cast<QMouseEvent*>(event)->position().toPoint());
            showDropLine(dropIndexAt(at.y()));
            scroll_->ensureVisible(0, at.y(), 0, 48);
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (dragFrom_ >= 0) {
            const QPoint at = handle->mapTo(column_, static_cast<QMouseEvent*>(event)->position().toPoint());
            const int from = dragFrom_;
            dragFrom_ = -1;
            dropLine_->hide();
            handle->setCursor(Qt::OpenHandCursor);
            state_->moveList(from, dropIndexAt(at.y()));
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace orvello
