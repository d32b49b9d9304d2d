/*
 * Registers the builder of the agenda item form, which serves both adding and editing. The
 * parameters fill one argument struct, and the presence of an item id decides which constructor
 * receives it.
 */
#include "app/features/agenda/agenda_form_routes.h"

#include "app/features/agenda/screens/agenda_item_form_screen.h"
#include "app/shared/utils/screen_registry.h"

#include <QDate>
#include <QDateTime>

namespace orvello {

void registerAgendaFormRoutes(ScreenRegistry& registry)
{
    registry.setBuilder(screens::kAddEditAgendaItem, [](const QVariantMap& params) -> QWidget* {
        AgendaItemFormArgs args;
        args.groupId = params.value(QStringLiteral("groupId")).toString();
        args.currencies = params.value(QStringLiteral("currencies")).toStringList();
        args.memberIds = params.value(QStringLiteral("memberIds")).toStringList();
        // A day handed over as a date and time still names its calendar day.
        const QVariant initial = params.value(QStringLiteral("initialDate"));
        const QDate day = initial.metaType().id() == QMetaType::QDateTime ? initial.toDateTime().date() : initial.toDate();
        // A missing or unreadable date leaves preselectedDate as the struct sets it, so the form
        // never receives an invalid day.
        if (day.isValid())
            args.preselectedDate = day;
        // An absent id converts to an empty string, so both cases take the constructor without an
        // id.
        const QString itemId = params.value(QStringLiteral("itemId")).toString();
        if (!itemId.isEmpty())
            return new AddEditAgendaItemScreen(std::move(args), itemId);
        return new AddEditAgendaItemScreen(std::move(args));
    });
}

} // namespace orvello
