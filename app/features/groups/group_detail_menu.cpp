/*
 * Offers the overflow menu and the spending summary of the group detail screen, and runs a choice
 * to its end as a coroutine. The entries follow from the held context: whether the group is
 * archived and whether the member is an administrator. A chosen row goes through
 * handleMenuSelection to one flow, which copies what it needs before a wait and goes on afterwards
 * only if the menu and its screen still exist. Results return to the screen through the context's
 * callbacks. The helpers at the top turn stored records into the variant maps that the summary
 * screen receives.
 */
#include "app/features/groups/group_detail_menu.h"

#include "app/features/groups/group_action_dialogs.h"
#include "app/features/groups/screens/group_category_edit_screen.h"
#include "app/shared/models/currency.h"
#include "app/shared/services/built_in_category_defaults.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/two_line_menu_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QVariantList>
#include <QWidgetAction>

#include <utility>

namespace orvello {

namespace {

GroupDetailMenuEntry entry(QString value, QString title, QString subtitle, QString iconName, bool destructive = false)
{
    GroupDetailMenuEntry e;
    e.value = std::move(value);
    e.title = std::move(title);
    e.subtitle = std::move(subtitle);
    e.iconName = std::move(iconName);
    e.destructive = destructive;
    return e;
}

// Declared ahead because toVariantMap and toVariant call each other for nested maps and lists.
QVariant toVariant(const docstore::Value& value);

QVariantMap toVariantMap(const docstore::Map& map)
{
    QVariantMap out;
    for (const auto& [key, value] : map) {
        // A server-time marker of a writer's map has no value to hand on.
        if (value.type() == docstore::Value::Type::Transform)
            continue;
        out.insert(key, toVariant(value));
    }
    return out;
}

// Converts one stored value, going down into lists and maps. A type without a case becomes an
// invalid QVariant. Inside a list that leaves an empty element, so the others keep their
// positions, while toVariantMap leaves a server-time marker out together with its key.
QVariant toVariant(const docstore::Value& value)
{
    switch (value.type()) {
    case docstore::Value::Type::Boolean:
        return value.toBool();
    case docstore::Value::Type::Integer:
        // The cast names the QVariant type outright, so a whole number is held in 64 bits on any
        // platform.
        return qlonglong(value.toInteger());
    case docstore::Value::Type::Double:
        return value.toDouble();
    case docstore::Value::Type::String:
        return value.toString();
    case docstore::Value::Type::Timestamp:
        if (const auto t = value.asTimestamp())
            return t->toDateTime().toLocalTime();
        return {};
    case docstore::Value::Type::Array: {
        QVariantList list;
        for (const docstore::Value& e : value.toArray())
            list << toVariant(e);
        return list;
    }
    case docstore::Value::Type::Map:
        return toVariantMap(value.toMap());
    default:
        return {};
    }
}

// Each record as its stored map with its id, so the summary can read it
// back with the record's own reader.
template <typename Record>
QVariantList recordList(const std::vector<Record>& records)
{
    QVariantList out;
    for (const Record& r : records) {
        QVariantMap map = toVariantMap(r.toFirestore());
        // Inserted after the conversion, so the record's id replaces a stored field of the same
        // name.
        map.insert(QStringLiteral("id"), r.id);
        out << map;
    }
    return out;
}

QVariantMap membersParams(const QString& groupId, const QString& groupName)
{
    QVariantMap params;
    params.insert(QStringLiteral("groupId"), groupId);
    params.insert(QStringLiteral("groupName"), groupName);
    return params;
}

// A value other than archive or unarchive gets the delete texts, so callers must pass one of the
// three. writeFor falls through in the same way; the two must agree, or the person would be shown
// one action and run another.
GroupActionTexts textsFor(const QString& value)
{
    if (value == GroupDetailMenu::kArchive)
        return detailArchiveTexts();
    if (value == GroupDetailMenu::kUnarchive)
        return detailUnarchiveTexts();
    return detailDeleteTexts();
}

// Takes its arguments by value because a coroutine keeps them in its own frame; references could
// dangle while the write waits. The last branch deletes the group for whatever was not matched
// before it, so a new menu value needs its own branch here.
QCoro::Task<> writeFor(GroupRepository repository, QString value, QString groupId)
{
    if (value == GroupDetailMenu::kArchive)
        co_await repository.archiveGroup(groupId);
    else if (value == GroupDetailMenu::kUnarchive)
        co_await repository.unarchiveGroup(groupId);
    else
        co_await repository.deleteGroup(groupId);
}

} // namespace

GroupDetailMenu::Openers GroupDetailMenu::defaultOpeners()
{
    Openers openers;
    openers.pushScreen = [](QString screen, QVariantMap params) {
        return ScreenRegistry::instance().push(std::move(screen), std::move(params));
    };
    openers.editCategories = [](GroupType type, QStringList initial) {
        return openGroupCategoryEdit(type, std::move(initial));
    };
    return openers;
}

GroupDetailMenu::GroupDetailMenu(GroupDetailMenuContext context, GroupRepository repository, QObject* parent)
    : QObject(parent)
    , context_(std::move(context))
    , repository_(std::move(repository))
    , openers_(defaultOpeners())
{
}

// An archived group gives an administrator the one entry Unarchive and other members an empty
// list. An active group gives members Manage Members, and administrators Expense Categories,
// Archive and Delete after it.
std::vector<GroupDetailMenuEntry> GroupDetailMenu::entries(bool archived, bool isAdmin)
{
    std::vector<GroupDetailMenuEntry> out;
    if (archived) {
        if (isAdmin)
            out.push_back(entry(kUnarchive, QStringLiteral("Unarchive Group"), QStringLiteral("Make group active again"),
                QStringLiteral("unarchive")));
        return out;
    }
    out.push_back(entry(kManageMembers, QStringLiteral("Manage Members"), QStringLiteral("Add, remove or invite members"),
        QStringLiteral("group")));
    if (!isAdmin)
        return out;
    out.push_back(entry(kCategories, QStringLiteral("Expense Categories"),
        QStringLiteral("Customise categories for this group"), QStringLiteral("category")));
    out.push_back(
        entry(kArchive, QStringLiteral("Archive Group"), QStringLiteral("Make group read-only"), QStringLiteral("archive")));
    out.push_back(
        entry(kDelete, QStringLiteral("Delete Group"), detailDeleteMenuSubtitle(), QStringLiteral("delete"), true));
    return out;
}

QMenu* GroupDetailMenu::buildMenu(QWidget* parent)
{
    const std::vector<GroupDetailMenuEntry> shown = entries();
    if (shown.empty())
        return nullptr;
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("groupDetailMenu"));
    for (const GroupDetailMenuEntry& e : shown) {
        TwoLineMenuEntry row;
        row.objectName = QStringLiteral("groupMenuRow_") + e.value;
        row.iconName = e.iconName;
        row.title = e.title;
        row.secondLine = e.subtitle;
        row.destructive = e.destructive;
        QWidgetAction* action = addTwoLineMenuRow(menu, row);
        action->setData(e.value);
        // Copied for the lambda, since the entry belongs to a vector that is gone when buildMenu
        // returns.
        const QString value = e.value;
        connect(action, &QAction::triggered, this, [this, value] {
            runInBackground(handleMenuSelection(value), QStringLiteral("GroupDetailMenu.handleMenuSelection"));
        });
    }
    return menu;
}

// Lets just the known values through to confirmAndRun, which relies on this because its helpers
// treat an unmatched value as delete.
QCoro::Task<> GroupDetailMenu::handleMenuSelection(QString value)
{
    if (value == kManageMembers)
        co_await manageMembers();
    else if (value == kCategories)
        co_await editGroupCategories();
    else if (value == kArchive || value == kUnarchive || value == kDelete)
        co_await confirmAndRun(value);
}

QCoro::Task<> GroupDetailMenu::manageMembers()
{
    QPointer<GroupDetailMenu> self(this);
    // The function object is copied as well: the menu, and openers_ with it, may be destroyed
    // while the pushed screen is open.
    const auto push = openers_.pushScreen;
    const QVariantMap params = membersParams(context_.groupId, context_.groupName);
    const QString screen = screens::kGroupMembers;
    static_cast<void>(co_await push(screen, params));
    if (!self || !screenShown())
        co_return;
    // Members added or removed there show at once.
    if (context_.reloadFresh)
        context_.reloadFresh();
}

QStringList GroupDetailMenu::initialCategories(GroupType type, const std::optional<QStringList>& held)
{
    if (held)
        return *held;
    return builtInCategoryDefaultsFor(GroupTypeX::name(type));
}

QCoro::Task<> GroupDetailMenu::editGroupCategories()
{
    QPointer<GroupDetailMenu> self(this);
    const auto edit = openers_.editCategories;
    const GroupType type = context_.type;
    const QStringList initial = initialCategories(type, context_.enabledCategories);
    const std::optional<QStringList> chosen = co_await edit(type, initial);
    // The menu must be tested first, because screenShown reads its context. An empty optional
    // means that the person left without saving, which differs from a saved empty list: that one
    // goes on to the write.
    if (!self || !chosen || !screenShown())
        co_return;
    // Copies: the menu may go while the write waits.
    const GroupRepository repository = repository_;
    const QString groupId = context_.groupId;
    // If the write throws, the coroutine ends here, so the held selection stays as it was and
    // categoriesChanged is not called.
    co_await repository.updateGroupCategories(groupId, chosen);
    if (!self || !screenShown())
        co_return;
    // An empty choice removed the group's own list: it now follows its
    // type's defaults, as a fresh load of the group would say.
    context_.enabledCategories = chosen->isEmpty() ? std::nullopt : chosen;
    if (context_.categoriesChanged)
        context_.categoriesChanged(context_.enabledCategories);
}

// Expects the archive, unarchive or delete value. The screen is closed when runGroupAction reports
// true and the screen is still there; otherwise the person stays where they are.
QCoro::Task<> GroupDetailMenu::confirmAndRun(QString value)
{
    QPointer<GroupDetailMenu> self(this);
    const GroupActionTexts texts = textsFor(value);
    const GroupRepository repository = repository_;
    const QString groupId = context_.groupId;
    // This lambda is not a coroutine itself: it passes its captures by value to writeFor, so the
    // returned task does not depend on the lambda staying alive.
    const std::function<QCoro::Task<>()> write = [repository, value, groupId] {
        return writeFor(repository, value, groupId);
    };
    const QPointer<QWidget> screen = context_.screen;
    const bool done = co_await runGroupAction(texts, write, screen);
    if (!done || !self || !screenShown())
        co_return;
    if (context_.closeScreen)
        context_.closeScreen();
}

QVariantMap GroupDetailMenu::spendingSummaryParams(
    const GroupDetailMenuContext& context, const GroupLedgerData& data, const QString& userId)
{
    QVariantMap names;
    for (const User& profile : data.profiles) {
        // Trimming serves the test alone. A name of blanks or no name gives the email, while " Ann
        // " is handed on with its blanks. A non-empty result also proves that displayName holds a
        // value, so reading it below is allowed.
        const QString display = profile.displayName.value_or(QString()).trimmed();
        names.insert(profile.id, display.isEmpty() ? profile.email : *profile.displayName);
    }
    QVariantMap rates;
    for (const auto& [code, rate] : context.exchangeRates)
        rates.insert(code, rate);

    QVariantMap params;
    params.insert(QStringLiteral("groupName"), context.groupName);
    params.insert(QStringLiteral("expenses"), recordList(data.expenses));
    params.insert(QStringLiteral("splits"), recordList(data.splits));
    params.insert(QStringLiteral("payments"), recordList(data.payments));
    params.insert(QStringLiteral("names"), names);
    params.insert(QStringLiteral("currencySymbol"), currencyFromCodeOrDefault(context.currencyCode).symbol);
    params.insert(QStringLiteral("baseCurrency"), context.currencyCode);
    params.insert(QStringLiteral("exchangeRates"), rates);
    params.insert(QStringLiteral("userId"), userId);
    return params;
}

QCoro::Task<> GroupDetailMenu::openSpendingSummary()
{
    QPointer<GroupDetailMenu> self(this);
    // Copied out of the context so that the loader outlives the menu if the screen closes during
    // the wait. Without a loader nothing opens.
    const auto load = context_.currentDataLoad;
    if (!load)
        co_return;
    const std::optional<GroupLedgerData> data = co_await load();
    // A failed load opens nothing and says nothing: the screen shows its
    // own error.
    if (!self || !data || !screenShown())
        co_return;
    const QVariantMap params = spendingSummaryParams(context_, *data, repository_.signedInUid());
    const auto push = openers_.pushScreen;
    const QString screen = screens::kSpendingSummary;
    static_cast<void>(co_await push(screen, params));
}

} // namespace orvello
