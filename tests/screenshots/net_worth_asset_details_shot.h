/*
 * Makes two pictures from one set of ISA details. The card shot stores the item and its two past
 * valuations, opens the detail screen and waits for the history to load. The sheet shot stores
 * nothing: it parses the same details and shows the sheet as a window of its own. Dates are
 * counted back from the current time, so the ages stay the same from run to run while the calendar
 * dates move.
 */
#pragma once

// Ada's stocks and shares ISA with its account details: provider, website,
// ISA type, account number and a growth rate, with the estimate grown from
// the value she last confirmed 200 days ago.

#include "app/features/net_worth/models/net_worth_item.h"
#include "app/features/net_worth/repositories/net_worth_repository.h"
#include "app/features/net_worth/screens/net_worth_item_detail_screen.h"
#include "app/features/net_worth/screens/net_worth_item_detail_state.h"
#include "app/features/net_worth/widgets/net_worth_asset_details_sheet.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/widgets/app_dialog.h"
#include "platform/core/host_context.h"
#include "tests/screenshots/shot_support.h"

#include <QDateTime>

#include <functional>

namespace net_worth_asset_details_shot {

using SignIn = std::function<QString(platform::HostContext&)>;
using Put = std::function<void(platform::HostContext&, const QString&, docstore::Map)>;

// Used by both shots, so a change here shows in the card and in the sheet. The growth rate is
// given in percent, 6.5 and not 0.065.
inline docstore::Map isaDetails()
{
    docstore::Map details;
    details[QStringLiteral("provider")] = QStringLiteral("Fairway Investments");
    details[QStringLiteral("providerUrl")] = QStringLiteral("https://fairway.example.org/isa");
    details[QStringLiteral("isaType")] = QStringLiteral("stocksAndShares");
    details[QStringLiteral("accountNumber")] = QStringLiteral("ISA-4471-09");
    details[QStringLiteral("expectedGrowthPercent")] = 6.5;
    return details;
}

inline std::function<QWidget*(platform::HostContext&)> cardShot(SignIn signIn, Put put)
{
    return [signIn, put](platform::HostContext& ctx) -> QWidget* {
        using namespace orvello;
        PlatformServices::install(ctx.registry);
        AppThemes::apply(AppThemeMode::light);
        const QString me = signIn(ctx);
        // Read once, so that dates with the same number of days match exactly: updatedAt and the
        // second valuation are both 200 days back, createdAt and the first both 900.
        const QDateTime now = QDateTime::currentDateTime();

        docstore::Map item;
        item[QStringLiteral("userId")] = me;
        item[QStringLiteral("name")] = QStringLiteral("Fairway ISA");
        item[QStringLiteral("type")] = QStringLiteral("isa");
        // Equal to the newest valuation below. Keep the two in step, or the item and its history
        // would disagree.
        item[QStringLiteral("currentValue")] = 18400.0;
        item[QStringLiteral("assetDetails")] = isaDetails();
        item[QStringLiteral("createdAt")] = docstore::Timestamp::fromDateTime(now.addDays(-900));
        item[QStringLiteral("updatedAt")] = docstore::Timestamp::fromDateTime(now.addDays(-200));
        put(ctx, QStringLiteral("netWorthItems/shotIsa"), item);
        const struct {
            const char* id;
            double value;
            const char* notes;
            int daysAgo;
        } valuations[] = {
            {"v1", 15000, "Opened with a transfer", 900},
            {"v2", 18400, "Annual statement", 200},
        };
        for (const auto& v : valuations) {
            docstore::Map entry;
            entry[QStringLiteral("value")] = v.value;
            entry[QStringLiteral("notes")] = QString::fromUtf8(v.notes);
            // daysAgo is positive in the table and negated here, so 900 means 900 days in the
            // past.
            entry[QStringLiteral("recordedAt")] = docstore::Timestamp::fromDateTime(now.addDays(-v.daysAgo));
            put(ctx, QStringLiteral("netWorthItems/shotIsa/history/") + QString::fromLatin1(v.id), entry);
        }

        // Parsed from the very map that was stored, so the screen starts with the item without a
        // read. The valuations are not part of that map and are waited for below.
        const NetWorthItem shown = NetWorthItem::fromJson(QStringLiteral("shotIsa"), item);
        auto* screen = new NetWorthItemDetailScreen(shown, NetWorthRepository());
        screen->setAutoFillBackground(true);
        screen->resize(1280, 800);
        screen->show();
        // 2 is the number of valuations written above. If they do not all arrive, the limit of
        // 5000 ms ends the wait.
        shot_support::spinUntil([screen] { return screen->state()->history().size() == 2; }, 5000);
        // A further fixed wait, so the screen can lay out and paint the history it has just
        // received.
        shot_support::spinUntil([] { return false; }, 300);
        return screen;
    };
}

// The sheet for the same ISA under the "european" number format.
inline std::function<QWidget*(platform::HostContext&)> sheetShot()
{
    return [](platform::HostContext& ctx) -> QWidget* {
        using namespace orvello;
        PlatformServices::install(ctx.registry);
        AppThemes::apply(AppThemeMode::light);
        NetWorthAssetDetailsSheetInput input;
        input.type = NetWorthItemType::isa;
        input.details = AssetDetails::fromJson(isaDetails());
        input.numberFormat = QStringLiteral("european");
        // With a null parent the sheet is a top-level window, which is why it can be returned as
        // the shot itself. The input is moved from and must not be used after this.
        AppDialog* sheet = buildNetWorthAssetDetailsSheet(std::move(input), nullptr);
        sheet->show();
        shot_support::spinUntil([] { return false; }, 300);
        return sheet;
    };
}

} // namespace net_worth_asset_details_shot
