#pragma once

#include "app/features/agenda/screens/agenda_item_section_context.h"

#include <QLocale>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace orvello {

inline const QString kAgendaTravelDocumentsTitle = QStringLiteral("Travel documents");
inline const QString kAgendaNoBookingLinkedText = QStringLiteral("No booking linked");
inline const QString kAgendaBookingNotFoundText = QStringLiteral("Booking not found");
inline const QString kAgendaLinkBookingText = QStringLiteral("Link booking");
inline const QString kAgendaUnlinkTooltip = QStringLiteral("Unlink");

// A linked booking's line on its member's row: vehicle number, start → end,
// departure time and hotel name, as far as they exist; else its title or
// "Booking"; "Booking not found" when the booking is gone.
QString agendaBookingSummary(const std::optional<TripBooking>& booking);
// The member's name on their row: the display name, else the e-mail.
QString agendaMemberName(const User& member);
// Who may link or unlink the booking on `memberId`'s row: that member, and
// the group's administrators.
bool agendaMayLinkBookingFor(const AgendaItemSectionContext& context, const QString& memberId);

// One row per member with the booking they linked to the item, and, on the
// rows the signed-in user may change, "Link booking" (the picker) or
// "Unlink".
class AgendaItemTravelDocuments : public QWidget {
    Q_OBJECT
public:
    // Opens the booking picker for a member; the chosen booking, or nothing.
    // Tests give their own.
    using BookingPicker = std::function<QCoro::Task<std::optional<TripBooking>>(QString memberId)>;

    AgendaItemTravelDocuments(AgendaItemSectionContext context, QWidget* parent = nullptr);

    void setContext(AgendaItemSectionContext context);
    void setBookingPicker(BookingPicker picker);

    // The row's second line and its control (none on a row the user may
    // not change), by member id.
    QString summaryText(const QString& memberId) const;
    QAbstractButton* rowControl(const QString& memberId) const;

    QCoro::Task<> linkBooking(QString memberId);
    QCoro::Task<> unlinkBooking(QString memberId);

private:
    void rebuild();

    AgendaItemSectionContext context_;
    BookingPicker picker_;
    QVBoxLayout* rows_ = nullptr;
    std::map<QString, QLabel*> summaries_;
    std::map<QString, QAbstractButton*> controls_;
};

} // namespace orvello
