#pragma once

#include "app/shared/models/agenda_item.h"
#include "app/shared/models/user.h"
#include "app/shared/services/agenda_repository.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTime>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace orvello {

// What the form is opened with: an item to edit, or a day to start a new
// one on.
struct AgendaItemFormArgs {
    QString groupId;
    // The group's own order; may be empty.
    QStringList currencies;
    QStringList memberIds;
    std::optional<AgendaItem> item;
    std::optional<QDate> preselectedDate;
};

// The messages that stand under their fields after a save was refused.
struct AgendaItemFormErrors {
    std::optional<QString> title;
    std::optional<QString> cost;

    bool ok() const { return !title && !cost; }
    friend bool operator==(const AgendaItemFormErrors&, const AgendaItemFormErrors&) = default;
};

// The add-or-edit form of an itinerary item without its widgets: the values
// as typed and picked, the checks a save runs, and the save itself.
class AgendaItemFormState : public QObject {
    Q_OBJECT
public:
    explicit AgendaItemFormState(AgendaItemFormArgs args, QObject* parent = nullptr);

    bool isEdit() const { return args_.item.has_value(); }
    const AgendaItemFormArgs& args() const { return args_; }
    QString headerTitle() const;
    QString saveButtonText() const;

    // The text fields, as typed.
    QString title() const { return title_; }
    QString description() const { return description_; }
    QString location() const { return location_; }
    QString costText() const { return costText_; }
    void setTitle(const QString& text);
    void setDescription(const QString& text);
    void setLocation(const QString& text);
    void setCostText(const QString& text);

    AgendaCategory category() const { return category_; }
    void setCategory(AgendaCategory category);
    QString currency() const { return currency_; }
    // The drop-down shows only with at least one group currency.
    bool showsCurrencyChoice() const { return !args_.currencies.isEmpty(); }
    void setCurrency(const QString& code);

    std::optional<QDate> date() const { return date_; }
    void setDate(const QDate& date);
    void clearDate();
    std::optional<QTime> startTime() const { return start_; }
    std::optional<QTime> endTime() const { return end_; }
    void setStartTime(const QTime& time);
    void setEndTime(const QTime& time);

    // In the order the ids were chosen.
    const QStringList& splitUids() const { return splitUids_; }
    void setMemberSelected(const QString& uid, bool selected);
    const std::vector<User>& members() const { return members_; }
    bool isLoadingMembers() const { return loadingMembers_; }

    bool hasUnsavedChanges() const { return dirty_; }
    bool isSaving() const { return saving_; }
    const AgendaItemFormErrors& errors() const { return errors_; }

    // How typed amounts read; "ukUs" until the user's own is known.
    void setNumberFormat(const QString& numberFormat) { numberFormat_ = numberFormat; }

    // Reads the group's members for the split chips; a failure leaves no
    // chips and keeps the chosen ids.
    QCoro::Task<> loadMembers();
    // The checks alone.
    AgendaItemFormErrors validate() const;
    // The item the form's values make, before the repository stamps it.
    AgendaItem itemFromForm() const;
    // Checks, then adds or updates; true once stored. A refused check shows
    // under its field, a failed write as a banner, and the input stays.
    QCoro::Task<bool> save();

    // "09:05"-style texts to hour and minute: none for anything but two
    // parts around ":", a part that is not a number reading as 0.
    static std::optional<QTime> parseTime(const std::optional<QString>& text);
    static QString formatTime(const QTime& time);
    // "Sat 14 Jun 2025", or "Tap to select" for none.
    static QString dateText(const std::optional<QDate>& date);
    // Two decimals with the format's decimal mark, as the cost field shows
    // a stored amount.
    static QString costFieldText(double cost, const QString& numberFormat);
    // A cost as typed: none when blank, else the amount, or an error when it
    // is not a number in `numberFormat`.
    static std::optional<double> readCost(const QString& text, const QString& numberFormat, bool* ok);

signals:
    void changed();
    void banner(const QString& text);

private:
    void markDirty();

    AgendaItemFormArgs args_;
    AgendaRepository repo_;
    QString title_;
    QString description_;
    QString location_;
    QString costText_;
    bool costEdited_ = false;
    AgendaCategory category_ = AgendaCategory::activity;
    QString currency_;
    std::optional<QDate> date_;
    std::optional<QTime> start_;
    std::optional<QTime> end_;
    QStringList splitUids_;
    std::vector<User> members_;
    bool loadingMembers_ = true;
    bool saving_ = false;
    bool dirty_ = false;
    AgendaItemFormErrors errors_;
    QString numberFormat_ = QStringLiteral("ukUs");
};

} // namespace orvello
