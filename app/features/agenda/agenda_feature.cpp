#include "app/features/agenda/agenda_feature.h"

#include "app/features/agenda/agenda_form_routes.h"
#include "app/features/agenda/screens/agenda_screen.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/placeholder_page.h"

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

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
        args.isAdmin = params.value(u"isAdmin"_s).toBool();
        args.memberIds = params.value(u"memberIds"_s).toStringList();
        args.currencies = params.value(u"currencies"_s).toStringList();
        return new AgendaScreen(std::move(args));
    });
    // The item's own page arrives with its detail, statuses and bookings.
    ScreenRegistry::instance().setBuilder(screens::kAgendaItemDetail, [](const QVariantMap&) -> QWidget* {
        return new PlaceholderPage(
            u"An item's details, status and bookings come in a later version."_s, screens::kAgendaItemDetail);
    });
    registerAgendaFormRoutes(ScreenRegistry::instance());
}

} // namespace orvello
