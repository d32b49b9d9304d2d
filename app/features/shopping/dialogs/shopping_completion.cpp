/*
 * Takes a shopping list through its completion: load what the dialog needs, ask for cost, group
 * and leftovers, archive the list, put the leftovers in a new list, close the screen and offer an
 * expense. completeShoppingTrip drives these steps in a fixed order; the loader and the dialog
 * hand it plain values, and the caller's prompts can replace both. Archiving is the turning point:
 * a failure up to there ends the sequence without closing the screen, while a failed new list is
 * reported and the rest still runs. A property on the screen keeps the sequence from running twice
 * at once.
 */
#include "app/features/shopping/dialogs/shopping_completion.h"

#include "app/features/shopping/dialogs/shopping_list_actions.h"
#include "app/features/shopping/screens/shopping_list_detail_state.h"
#include "app/shared/models/currency.h"
#include "app/shared/services/group_repository.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/utils/pending_result.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/divider.h"


#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

#include <chrono>
#include <exception>
#include <memory>
#include <utility>

namespace orvello {

namespace {

using namespace std::chrono_literals;

// Set on the list screen while its trip is being completed, so a second
// press does not open a second dialog.
constexpr const char* kCompleting = "shoppingCompleting";

BannerRequest banner(QString text, std::chrono::milliseconds duration = 4s, bool error = false)
{
    BannerRequest request;
    request.text = std::move(text);
    request.duration = duration;
    request.error = error;
    return request;
}

QLabel* caption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    setTextStyle(label, TextRole::labelLarge);
    return label;
}

// The groups' query answers once; the listener ends with this read.
QCoro::Task<std::vector<ShoppingExpenseGroup>> offeredGroups()
{
    // Turns the listener into a single awaited answer. Both callbacks resolve it, with the
    // snapshot or with nothing on an error, and so does the catch below, since no callback may
    // come if starting the listener throws.
    PendingResult<docstore::QuerySnapshot> first;
    docstore::ListenerRegistration listener;
    try {
        const GroupRepository groups;
        listener = groups.streamMyGroups([first](const docstore::QuerySnapshot& s) mutable { first.resolve(s); },
            [first](const docstore::StoreError&) mutable { first.resolve(std::nullopt); });
    } catch (...) {
        first.resolve(std::nullopt);
    }
    const std::optional<docstore::QuerySnapshot> snapshot = co_await first.wait();
    listener.remove();
    // An unanswered read becomes an exception, so the loader sees a failure and does not mistake
    // it for a person without groups.
    if (!snapshot)
        throw docstore::StoreError(QStringLiteral("unavailable"), QStringLiteral("Could not read your groups"));
    std::vector<ShoppingExpenseGroup> out;
    for (const docstore::DocumentSnapshot& doc : snapshot->docs()) {
        std::optional<ShoppingExpenseGroup> group = ShoppingExpenseGroup::fromDocument(doc.id(), doc.data());
        // A document that fromDocument cannot turn into a group is left out; the others are still
        // offered.
        if (group)
            out.push_back(std::move(*group));
    }
    co_return out;
}

// Bundles the two settings so that one task can deliver them as one result.
struct UserMoney {
    QString currencyCode;
    QString numberFormat;
};

QCoro::Task<UserMoney> userMoney()
{
    const UserRepository users;
    UserMoney money;
    // These two reads run one after the other, but the pair runs alongside the loader's other
    // reads.
    money.currencyCode = co_await users.getDefaultCurrency();
    money.numberFormat = co_await users.getNumberFormat();
    co_return money;
}

// The repository and the id are parameters by value, so they stay alive in this frame while the
// write is pending.
QCoro::Task<> archive(ShoppingRepository repository, QString listId, std::optional<double> cost)
{
    QCoro::Task<> pending = repository.archiveList(listId, cost);
    co_await std::move(pending);
}

// The new list takes its period, shop and household from the old list's arguments; only the name
// and the items are its own.
QCoro::Task<QString> createRemainder(ShoppingRepository repository, ShoppingListArgs args, QString name,
    std::vector<ShoppingListItem> items)
{
    QCoro::Task<QString> pending = repository.createListWithItems(name, args.period, args.shopName, args.householdId, items);
    QString id = co_await std::move(pending);
    co_return id;
}

// The wait is for the push alone; whatever value it yields is dropped.
QCoro::Task<> pushExpense(QVariantMap params)
{
    const QString screen = screens::kAddExpense;
    QCoro::Task<std::optional<QVariant>> pushed = ScreenRegistry::instance().push(screen, params);
    co_await std::move(pushed);
}

} // namespace

QCoro::Task<ShoppingCompletionData> loadShoppingCompletionData(ShoppingRepository repository, QString listId)
{
    std::exception_ptr failure;
    std::vector<ShoppingExpenseGroup> groups;
    UserMoney money;
    std::vector<ShoppingListItem> items;
    // QCoro tasks start running when they are called, so all three reads are under way before the
    // first await. Together they take about as long as the slowest one, not the sum.
    QCoro::Task<> groupsRead = collect(offeredGroups(), groups, failure);
    QCoro::Task<> moneyRead = collect(userMoney(), money, failure);
    QCoro::Task<> itemsRead = collect(repository.getListItems(listId), items, failure);
    co_await std::move(groupsRead);
    co_await std::move(moneyRead);
    co_await std::move(itemsRead);
    // Looked at only after all three reads have ended. They deliver into this coroutine's locals,
    // so leaving at the first error would destroy variables that a slower read still has to fill.
    if (failure)
        std::rethrow_exception(failure);
    ShoppingCompletionData data;
    data.groups = std::move(groups);
    data.currencyCode = money.currencyCode;
    data.currencySymbol = currencyFromCodeOrDefault(money.currencyCode).symbol;
    data.numberFormat = money.numberFormat;
    // What was not ticked is the remainder. With five items and three ticked, two are moved over,
    // in the order the store gave them. The loop empties those entries of items, which is not used
    // again.
    for (ShoppingListItem& item : items)
        if (!item.ticked)
            data.remainder.push_back(std::move(item));
    co_return data;
}

// Builds only the parts that have something to offer: no groups means no group field, no unticked
// items means no move option. The confirm handler writes into a shared answer, and the dialog's
// own result only tells confirmed from cancelled.
QCoro::Task<std::optional<ShoppingCompletionAnswer>> showCompleteShoppingDialog(
    QWidget* parent, ShoppingCompletionData data, ShoppingListArgs args)
{
    auto* dialog = new AppDialog(QStringLiteral("Complete shopping"), defaultDialogParent(parent));
    dialog->setObjectName(QStringLiteral("completeShoppingDialog"));
    dialog->setMinimumWidth(440);
    auto* body = new QWidget(dialog);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    column->addWidget(caption(QStringLiteral("Total cost (optional)"), body));
    auto* costRow = new QHBoxLayout;
    costRow->setSpacing(6);
    auto* symbol = new QLabel(data.currencySymbol, body);
    symbol->setObjectName(QStringLiteral("currencySymbol"));
    costRow->addWidget(symbol);
    auto* cost = new QLineEdit(body);
    cost->setObjectName(QStringLiteral("costField"));
    cost->setAccessibleName(QStringLiteral("Total cost (optional)"));
    // The placeholder is a zero in the person's number format, which shows the format expected
    // here.
    cost->setPlaceholderText(shopping_completion::formatCost(0, data.numberFormat));
    cost->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    costRow->addWidget(cost, 1);
    column->addLayout(costRow);

    // The group chosen, as an index into data.groups; -1 keeps it private.
    const auto chosen = std::make_shared<int>(-1);
    // These stay null when there are no groups, just as move and newName below stay null without a
    // remainder; code using them has to allow for that.
    QComboBox* groupBox = nullptr;
    QLabel* note = nullptr;
    if (!data.groups.empty()) {
        column->addWidget(caption(QStringLiteral("Add to group (optional)"), body));
        groupBox = new QComboBox(body);
        groupBox->setObjectName(QStringLiteral("groupField"));
        groupBox->setAccessibleName(QStringLiteral("Add to group (optional)"));
        groupBox->setPlaceholderText(QStringLiteral("None — keep private"));
        // Rows and groups are offset by this entry, so each row carries its group's index as data.
        // Picking the second group selects row 2, whose data is 1, and that leads to groups[1].
        groupBox->addItem(QStringLiteral("None — keep private"), -1);
        for (int i = 0; i < int(data.groups.size()); ++i)
            groupBox->addItem(icon(QStringLiteral("group")), data.groups[size_t(i)].name, i);
        column->addWidget(groupBox);
        note = new QLabel(body);
        note->setObjectName(QStringLiteral("groupNote"));
        note->setWordWrap(true);
        setTextStyle(note, TextRole::bodySmall);
        note->setStyleSheet(QStringLiteral("color: grey;"));
        note->hide();
        column->addWidget(note);
        const std::vector<ShoppingExpenseGroup> groups = data.groups;
        // Connected after the box is filled, so adding the entries does not run the handler. The
        // lambda keeps its own copy of the groups, and the connection ends with the note.
        QObject::connect(groupBox, &QComboBox::currentIndexChanged, note, [groupBox, note, chosen, groups](int index) {
            *chosen = groupBox->itemData(index).toInt();
            // The range check turns -1 into "no group" and guards the index used in the next
            // lines.
            const bool picked = *chosen >= 0 && *chosen < int(groups.size());
            if (picked)
                note->setText(shopping_completion::groupNote(groups[size_t(*chosen)].name));
            note->setVisible(picked);
        });
    }

    QCheckBox* move = nullptr;
    QLineEdit* newName = nullptr;
    if (!data.remainder.empty()) {
        column->addWidget(new Divider(body));
        move = new QCheckBox(shopping_completion::moveRemainderLabel(int(data.remainder.size())), body);
        move->setObjectName(QStringLiteral("moveRemainder"));
        column->addWidget(move);
        newName = new QLineEdit(shopping_completion::remainderName(args.listName), body);
        newName->setObjectName(QStringLiteral("newListName"));
        newName->setAccessibleName(QStringLiteral("New list name"));
        newName->setPlaceholderText(QStringLiteral("New list name"));
        // Starts hidden to match the unticked box; from then on the toggled signal keeps the two
        // in step.
        newName->hide();
        column->addWidget(newName);
        QObject::connect(move, &QCheckBox::toggled, newName, &QWidget::setVisible);
    }
    dialog->setBody(body);

    dialog->addResultButton(QStringLiteral("Cancel"), ButtonVariant::text, std::nullopt)
        ->setObjectName(QStringLiteral("cancelButton"));
    const auto answer = std::make_shared<ShoppingCompletionAnswer>();
    QPointer<AppDialog> self(dialog);
    const std::vector<ShoppingExpenseGroup> groups = data.groups;
    const QString numberFormat = data.numberFormat;
    const QString listName = args.listName;
    // The doubled ampersand shows as a single one, since Qt reads a lone one as a shortcut mark.
    // The widgets are captured as plain pointers, so the check of self has to come before any use
    // of them.
    QPushButton* confirm = dialog->addButton(QStringLiteral("Complete && archive"), ButtonVariant::filled,
        [self, cost, move, newName, chosen, groups, numberFormat, listName, answer] {
            if (!self)
                return;
            // Two optionals are nested here: an empty outer one means the text could not be read,
            // an empty inner one means no cost was given. Only the first keeps the person in the
            // dialog.
            const std::optional<std::optional<double>> read = shopping_completion::readCost(cost->text(), numberFormat);
            // A cost that is not a number keeps the dialog open.
            if (!read) {
                cost->setFocus();
                cost->selectAll();
                return;
            }
            answer->cost = *read;
            if (*chosen >= 0 && *chosen < int(groups.size()))
                answer->group = groups[size_t(*chosen)];
            // Without a remainder there is no checkbox, and the null test makes the answer false.
            answer->moveRemainder = move && move->isChecked();
            answer->newListName = shopping_completion::newListName(newName ? newName->text() : QString(), listName);
            self->finishWith(QVariant::fromValue(true));
        });
    confirm->setObjectName(QStringLiteral("confirmButton"));
    // Return in the cost field goes through the button, so the same check of the cost applies.
    QObject::connect(cost, &QLineEdit::returnPressed, confirm, &QPushButton::click);
    cost->setFocus();

    QCoro::Task<std::optional<QVariant>> shown = dialog->showAndWait();
    const std::optional<QVariant> closed = co_await std::move(shown);
    // Without a confirmed close the shared answer is still at its defaults and must not be
    // returned.
    if (!closed)
        co_return std::nullopt;
    ShoppingCompletionAnswer result = *answer;
    co_return result;
}

QCoro::Task<> completeShoppingTrip(ShoppingCompletionContext context, ShoppingCompletionPrompts prompts)
{
    const QPointer<QWidget> screen = context.screen;
    const bool hadScreen = !screen.isNull();
    const ShoppingListArgs args = context.args;
    const ShoppingRepository repository = context.repository;
    // An archived list is not completed again, and a set property means an earlier press is still
    // being worked on.
    if (args.archived || (screen && screen->property(kCompleting).toBool()))
        co_return;
    // Set before the first await. Nothing else on this thread can run between the check and this
    // line, so a second press finds the mark.
    if (screen)
        screen->setProperty(kCompleting, true);
    // Cleared however the sequence ends, while the screen is there.
    const auto done = qScopeGuard([screen] {
        if (screen)
            screen->setProperty(kCompleting, false);
    });
    // The reference is to this coroutine's own copy of the prompts, which lives as long as the
    // lambda does.
    const auto showBanner = [&prompts](BannerRequest request) {
        if (prompts.showBanner)
            prompts.showBanner(std::move(request));
        else
            BannerQueue::instance().show(std::move(request));
    };

    ShoppingCompletionData data;
    try {
        QCoro::Task<ShoppingCompletionData> loading
            = prompts.load ? prompts.load(context) : loadShoppingCompletionData(repository, args.listId);
        data = co_await std::move(loading);
    } catch (...) {
        log::logFailure(log::ui(), u"ShoppingCompletion.load", std::current_exception());
        co_return;
    }
    // With the screen closed during loading there is no one to ask. A context that came without a
    // screen carries on.
    if (hadScreen && screen.isNull())
        co_return;

    QCoro::Task<std::optional<ShoppingCompletionAnswer>> asking
        = prompts.ask ? prompts.ask(screen, data, args) : showCompleteShoppingDialog(screen, data, args);
    const std::optional<ShoppingCompletionAnswer> answer = co_await std::move(asking);
    // Up to here nothing has been changed, so cancelling needs no undoing. Once answered, the
    // sequence goes on even if the screen closes.
    if (!answer)
        co_return;

    try {
        // Archiving comes before the new list, so a failure here leaves the list as the only one
        // holding the leftovers, and a second try does not create them twice.
        QCoro::Task<> archiving = archive(repository, args.listId, answer->cost);
        co_await std::move(archiving);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        log::logFailure(log::ui(), u"ShoppingCompletion.archiveList", failure);
        showBanner(banner(QStringLiteral("Error completing list: ") + log::shownText(failure), 4s, true));
        co_return;
    }

    // The old list is archived by now, so a failure here is reported but does not return: the
    // screen still closes and the expense is still offered.
    if (answer->moveRemainder && !data.remainder.empty()) {
        try {
            QCoro::Task<QString> creating = createRemainder(repository, args, answer->newListName, data.remainder);
            co_await std::move(creating);
        } catch (...) {
            const std::exception_ptr failure = std::current_exception();
            log::logFailure(log::ui(), u"ShoppingCompletion.createRemainder", failure);
            showBanner(banner(QStringLiteral("Could not create new list: ") + log::shownText(failure), 4s, true));
        }
    }

    // The pointer is tested again, because the screen may have closed during the writes.
    if (prompts.closeScreen)
        prompts.closeScreen();
    else if (screen)
        Navigator::instance().close(screen);

    // offersExpense has to be true only when both cost and group are set, since the lines below
    // dereference them unchecked.
    if (shopping_completion::offersExpense(*answer)) {
        BannerRequest offer = banner(shopping_completion::offerText(
                                         data.currencySymbol, *answer->cost, answer->group->name, data.numberFormat),
            6s);
        offer.persist = true;
        // Worked out now and captured by value, because the button can be pressed long after this
        // coroutine has ended. The same goes for the copy of the openExpense hook.
        const QVariantMap params = shopping_completion::expenseParams(
            *answer->group, *answer->cost, args.shopName, args.listName, data.currencyCode);
        const auto open = prompts.openExpense;
        offer.action = BannerAction{QStringLiteral("Add expense"), [open, params] {
                                        if (open)
                                            open(params);
                                        else
                                            runInBackground(pushExpense(params), QStringLiteral("ShoppingCompletion.addExpense"));
                                    }};
        showBanner(std::move(offer));
        co_return;
    }
    // Reached when no expense is offered; otherwise the offer is the closing message.
    showBanner(banner(QStringLiteral("Shopping list archived")));
}

QCoro::Task<> runCompleteShopping(ShoppingListDetailScreen* screen)
{
    ShoppingCompletionContext context;
    if (screen) {
        context.screen = screen;
        context.args = screen->args();
        context.repository = screen->state()->dialogContext(screen).repository;
    }
    // Without a screen the arguments are marked archived, so completeShoppingTrip returns at its
    // first check and the caller still gets a task to await.
    if (!screen)
        context.args.archived = true;
    return completeShoppingTrip(std::move(context));
}

} // namespace orvello
