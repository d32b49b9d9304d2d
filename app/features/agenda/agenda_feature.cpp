/*
 * Tells the screen registry how to build the agenda, the detail page of one item and, through
 * registerAgendaFormRoutes, the item form. Each builder unpacks a loosely typed parameter map into
 * an argument struct and moves that into a new screen. The map keys are plain strings, so a caller
 * has to spell them exactly as here.
 */
#include "app/features/agenda/agenda_feature.h"

#include "app/features/agenda/agenda_form_routes.h"
#include "app/features/agenda/screens/agenda_item_detail_screen.h"
#include "app/features/agenda/screens/agenda_screen.h"
#include "app/shared/utils/screen_registry.h"

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// Accepts a date or a date and time: 3 May 14:30 and plain 3 May both give 3 May. A missing key or
// an unreadable value gives nullopt, not an invalid date.
std::optional<QDate> dateParam(const QVariantMap& params, const QString& key)
{
    const QVariant value = params.value(key);
    const QDate date = value.canConvert<QDateTime>() && value.toDateTime().isValid() ? value.toDateTime().date()
                                                                                      : value.toDate();
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

} // namespace

void registerAgendaFeature()
{
    ScreenRegistry::instance().setBuilder(screens::kAgenda, [](const QVariantMap& params) -> QWidget* {
        AgendaScreenArgs args;
        args.groupId = params.value(u"groupId"_s).toString();
        args.groupName = params.value(u"groupName"_s).toString();
        args.tripStart = dateParam(params, u"tripStart"_s);
        args.tripEnd = dateParam(params, u"tripEnd"_s);
        // A missing entry reads as false, so the screen opens without admin rights unless the
        // caller passes them.
        args.isAdmin = params.value(u"isAdmin"_s).toBool();
        args.memberIds = params.value(u"memberIds"_s).toStringList();
        args.currencies = params.value(u"currencies"_s).toStringList();
        return new AgendaScreen(std::move(args));
    });
    ScreenRegistry::instance().setBuilder(screens::kAgendaItemDetail, [](const QVariantMap& params) -> QWidget* {
        AgendaItemDetailArgs args;
        args.groupId = params.value(u"groupId"_s).toString();
        args.itemId = params.value(u"itemId"_s).toString();
        args.isAdmin = params.value(u"isAdmin"_s).toBool();
        args.currentUid = params.value(u"currentUid"_s).toString();
        args.memberIds = params.value(u"memberIds"_s).toStringList();
        args.currencies = params.value(u"currencies"_s).toStringList();
        return new AgendaItemDetailScreen(std::move(args));
    });
    registerAgendaFormRoutes(ScreenRegistry::instance());
}

} // namespace orvello
