/*
 * Each function here returns a closure that, given a host context, installs the platform services,
 * applies the light theme and hands back a widget already on show. One closure builds a dialog
 * from input values alone. The other signs a user in, writes an item and its history to the store
 * through the caller's functions, then opens the detail screen on that item and spins the event
 * loop until the history has arrived. The store therefore has to be filled before the screen is
 * made, and the sign-in has to come before both, because the item carries the user's id.
 */
#pragma once

// Ada's holiday cottage, held half and half with Ben, who has accepted:
// the value card with its gain since the first valuation, the co-owner
// section and four valuations with their notes. The item and its history
// are stored as the repository would have written them.

#include "app/features/net_worth/models/net_worth_item.h"
#include "app/features/net_worth/repositories/net_worth_repository.h"
#include "app/features/net_worth/screens/net_worth_formats.h"
#include "app/features/net_worth/screens/net_worth_item_detail_dialogs.h"
#include "app/features/net_worth/screens/net_worth_item_detail_screen.h"
#include "app/features/net_worth/screens/net_worth_item_detail_state.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/widgets/app_dialog.h"
#include "platform/core/host_context.h"
#include "tests/screenshots/shot_support.h"

#include <QDateTime>

#include <functional>

namespace net_worth_item_detail_shot {

using SignIn = std::function<QString(platform::HostContext&)>;
using Put = std::function<void(platform::HostContext&, const QString&, docstore::Map)>;

// The detail's two dialogs: recording a value under the "european" number
// format, and editing an item with its own category's types.
inline std::function<QWidget*(platform::HostContext&)> dialogShot(bool edit)
{
    // The flag is captured by value because the closure runs after this function has returned.
    return [edit](platform::HostContext& ctx) -> QWidget* {
        using namespace orvello;
        PlatformServices::install(ctx.registry);
        AppThemes::apply(AppThemeMode::light);
        AppDialog* dialog = nullptr;
        if (edit) {
            NetWorthEditDialogInput input;
            input.name = QStringLiteral("Harbour Cottage");
            input.type = NetWorthItemType::secondProperty;
            input.notes = QStringLiteral("Let as a holiday home from May to September");
            input.types = NetWorthItemDetailState::typesOf(NetWorthCategory::asset);
            dialog = buildNetWorthEditDialog(input, nullptr);
        } else {
            NetWorthValueDialogInput input;
            input.amountLabel = NetWorthItemDetailState::amountLabel(NetWorthCategory::asset);
            // The field's text comes from the app's own formatter and not from a typed literal, so
            // the shot follows the format. The figure matches the cottage's current value in the
            // detail shot.
            input.amountText = netWorthAmountFieldText(285000, QStringLiteral("european"));
            dialog = buildNetWorthValueDialog(input, nullptr);
        }
        dialog->show();
        // The condition never holds, so this spins the event loop for the full limit and lets the
        // dialog lay itself out and paint.
        shot_support::spinUntil([] { return false; }, 300);
        return dialog;
    };
}

inline std::function<QWidget*(platform::HostContext&)> detailShot(SignIn signIn, Put put)
{
    return [signIn, put](platform::HostContext& ctx) -> QWidget* {
        using namespace orvello;
        PlatformServices::install(ctx.registry);
        AppThemes::apply(AppThemeMode::light);
        // The id returned here goes into the item's userId below, so the sign-in has to come
        // first.
        const QString me = signIn(ctx);
        // Every date below is counted back from this one moment, so the ages shown stay the same
        // on whatever day the shot is taken.
        const QDateTime now = QDateTime::currentDateTime();

        docstore::Map item;
        item[QStringLiteral("userId")] = me;
        item[QStringLiteral("name")] = QStringLiteral("Harbour Cottage");
        item[QStringLiteral("type")] = QStringLiteral("secondProperty");
        // Equal to the newest valuation, v4. Against the first one, v1, the gain is 285000 -
        // 240000 = 45000, or 18.75 %. Change both places together, or the value card and the
        // history will disagree.
        item[QStringLiteral("currentValue")] = 285000.0;
        item[QStringLiteral("notes")] = QStringLiteral("Let as a holiday home from May to September");
        item[QStringLiteral("ownerShare")] = 50.0;
        item[QStringLiteral("coOwnerUid")] = QStringLiteral("shotBen");
        item[QStringLiteral("coOwnerEmail")] = QStringLiteral("ben@example.org");
        item[QStringLiteral("coOwnerRelationship")] = QStringLiteral("sibling");
        item[QStringLiteral("coOwnerStatus")] = QStringLiteral("accepted");
        item[QStringLiteral("coOwnerMirrored")] = true;
        item[QStringLiteral("linkedItemId")] = QStringLiteral("shotBensCottage");
        item[QStringLiteral("createdAt")] = docstore::Timestamp::fromDateTime(now.addDays(-700));
        item[QStringLiteral("updatedAt")] = docstore::Timestamp::fromDateTime(now.addDays(-3));
        // The map is passed as a copy and must not be moved from, because the model below is read
        // from the same map.
        put(ctx, QStringLiteral("netWorthItems/shotCottage"), item);

        struct Valuation {
            const char* id;
            double value;
            const char* notes;
            int daysAgo;
        };
        const Valuation valuations[] = {
            {"v1", 240000, "Initial value", 700},
            {"v2", 252500, "Re-valued after the new roof", 420},
            {"v3", 268000, nullptr, 150},
            {"v4", 285000, "Agent's valuation, spring market", 3},
        };
        for (const Valuation& v : valuations) {
            docstore::Map entry;
            entry[QStringLiteral("value")] = v.value;
            // A null note is stored as an empty value under the key, not left out; v3 is the row
            // that shows a valuation without a note. Both branches are spelled as docstore::Value
            // so that the conditional has one type.
            entry[QStringLiteral("notes")] = v.notes ? docstore::Value(QString::fromUtf8(v.notes)) : docstore::Value();
            // Five hours are taken off as well, so v4 is dated 3 days and 5 hours before now.
            entry[QStringLiteral("recordedAt")]
                = docstore::Timestamp::fromDateTime(now.addDays(-v.daysAgo).addSecs(-3600 * 5));
            put(ctx, QStringLiteral("netWorthItems/shotCottage/history/") + QString::fromLatin1(v.id), entry);
        }

        // The model is parsed from the map just stored, so the item the screen opens with and the
        // stored document cannot differ.
        const NetWorthItem shown = NetWorthItem::fromJson(QStringLiteral("shotCottage"), item);
        auto* screen = new NetWorthItemDetailScreen(shown, NetWorthRepository());
        screen->setAutoFillBackground(true);
        screen->resize(1280, 800);
        screen->show();
        // Four is the number of rows in the valuations table; with a row added or removed, this
        // would wait out its limit. The screen is returned even when the limit passes.
        shot_support::spinUntil([screen] { return screen->state()->history().size() == 4; }, 5000);
        shot_support::spinUntil([] { return false; }, 300);
        // No parent is given to the screen here, so it lives on after the closure and its lifetime
        // is the receiver's concern.
        return screen;
    };
}

} // namespace net_worth_item_detail_shot
