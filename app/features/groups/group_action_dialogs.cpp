/*
 * Supplies the wording for group actions and runs them from question to banner. The text functions
 * fill a GroupActionTexts for a given screen and action; a caller hands one to runGroupAction with
 * the write to perform. That coroutine asks through confirmGroupAction, awaits the write, turns a
 * thrown error into text with errorText and shows the result as a banner. The texts also steer the
 * flow: an empty failure prefix sends the error to the log instead of the banner.
 */
#include "app/features/groups/group_action_dialogs.h"

#include "app/shared/utils/log.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/banner_queue.h"
#include "platform/core/service_error.h"

namespace orvello {

namespace {

// The strings are told apart by position alone, so two swapped arguments still compile: title,
// message, confirm button, then success text and failure prefix after the flag.
GroupActionTexts texts(QString title, QString message, QString confirm, bool destructive, QString success, QString failure)
{
    GroupActionTexts t;
    t.title = std::move(title);
    t.message = std::move(message);
    t.confirmText = std::move(confirm);
    t.destructive = destructive;
    t.successText = std::move(success);
    t.failurePrefix = std::move(failure);
    return t;
}

QString quoted(const QString& name) { return QStringLiteral("\"") + name + QStringLiteral("\""); }

} // namespace

// The failure prefix ends in a colon and a space because runGroupAction appends the error text
// directly to it.
GroupActionTexts listArchiveTexts(const QString& groupName)
{
    return texts(QStringLiteral("Archive group"),
        QStringLiteral("Archive ") + quoted(groupName) + QStringLiteral("? It will become read-only. You can unarchive it later."),
        QStringLiteral("Archive"), false, QStringLiteral("Group archived"), QStringLiteral("Error archiving group: "));
}

GroupActionTexts listDeleteTexts(const QString& groupName)
{
    return texts(QStringLiteral("Delete group"),
        QStringLiteral("Delete ") + quoted(groupName)
            + QStringLiteral("? It will be moved to Recently Deleted and can be restored within 7 days."),
        QStringLiteral("Delete"), true, QStringLiteral("Group deleted"), QStringLiteral("Error deleting group: "));
}

// The dialog fields are empty, so run these with ask set to false; the default of true would open
// a confirmation with no wording.
GroupActionTexts listUnarchiveTexts()
{
    return texts(QString(), QString(), QString(), false, QStringLiteral("Group unarchived"), QStringLiteral("Error unarchiving: "));
}

GroupActionTexts detailArchiveTexts()
{
    return texts(QStringLiteral("Archive Group"),
        QStringLiteral("Archiving this group will make it read-only. You can unarchive it later. All expenses and "
                       "balances will be preserved."),
        QStringLiteral("Archive"), false, QStringLiteral("Group archived"), QStringLiteral("Error archiving group: "));
}

GroupActionTexts detailUnarchiveTexts()
{
    return texts(QStringLiteral("Unarchive Group"),
        QStringLiteral("This will make the group active again. You will be able to add expenses and modify the group."),
        QStringLiteral("Unarchive"), false, QStringLiteral("Group unarchived"), QStringLiteral("Error unarchiving group: "));
}

GroupActionTexts detailDeleteTexts()
{
    return texts(QStringLiteral("Delete Group"),
        QStringLiteral("This will move the group to Recently Deleted. You can restore it there within 7 days; after "
                       "that it is deleted for good."),
        QStringLiteral("Delete"), true, QStringLiteral("Group deleted"), QStringLiteral("Error deleting group: "));
}

QString detailDeleteMenuSubtitle() { return QStringLiteral("Move to Recently Deleted"); }

// The last argument, the failure prefix, is empty on purpose: a failed delete then goes to the log
// and shows no banner.
GroupActionTexts permanentDeleteTexts(const QString& groupName)
{
    return texts(QStringLiteral("Permanently delete?"),
        quoted(groupName)
            + QStringLiteral(" will be deleted immediately and cannot be restored. Its expenses, payments and activity "
                             "stay stored, but no screen will show them again."),
        QStringLiteral("Delete permanently"), true, quoted(groupName) + QStringLiteral(" permanently deleted"), QString());
}

QString errorText(const std::exception& error)
{
    // The cast needs the reference to the original exception; an error copied into a plain
    // std::exception would lose its type and fall through to what().
    if (const auto* service = dynamic_cast<const platform::ServiceError*>(&error))
        return service->message();
    return QString::fromUtf8(error.what());
}

QCoro::Task<bool> confirmGroupAction(GroupActionTexts texts, QWidget* parent)
{
    ConfirmDialogOptions options;
    options.title = texts.title;
    options.message = texts.message;
    options.confirmText = texts.confirmText;
    options.destructive = texts.destructive;
    options.parent = parent;
    const std::optional<bool> answer = co_await showConfirmDialog(options);
    // An answer without a value counts as a no, so nothing runs unless the dialog returned an
    // explicit true.
    co_return answer.value_or(false);
}

// The arguments are taken by value because the coroutine outlives the call that started it:
// references to a caller's locals could dangle after the first suspension. False covers a missing
// write, a declined question and a failed write alike, so callers cannot tell these apart from the
// result.
QCoro::Task<bool> runGroupAction(
    GroupActionTexts texts, std::function<QCoro::Task<>()> write, QPointer<QWidget> screen, bool ask)
{
    if (!write)
        co_return false;
    if (ask) {
        const bool confirmed = co_await confirmGroupAction(texts, screen.data());
        if (!confirmed)
            co_return false;
    }
    // The failure is kept in a flag as well as a text, since with an empty prefix the text stays
    // empty although the write failed. Only exceptions derived from std::exception are caught;
    // others leave through the task.
    QString failure;
    bool failed = false;
    try {
        co_await write();
    } catch (const std::exception& e) {
        failed = true;
        // Without a prefix the action reports nothing, as the recently
        // deleted screen wants; the log keeps the reason.
        if (texts.failurePrefix.isEmpty())
            log::logFailure(log::ui(), u"GroupActions.runGroupAction", e);
        else
            failure = texts.failurePrefix + errorText(e);
    }
    // Checked after the waits, because the widget may be destroyed while the dialog or the write
    // is pending; the QPointer is then null. The banner is dropped in that case, but the returned
    // result still tells how the write went.
    if (screen) {
        const QString message = failed ? failure : texts.successText;
        if (!message.isEmpty())
            BannerQueue::instance().show(message);
    }
    co_return !failed;
}

} // namespace orvello
