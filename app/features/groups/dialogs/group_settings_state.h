#pragma once

#include "app/shared/models/currency.h"
#include "app/shared/models/group_type.h"
#include "platform/docstore/value.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace orvello {

// One row of the feature checklist: a part of the group's card that the
// group may hide.
struct GroupFeatureRow {
    QString key;
    QString label;
    QString iconName;
};

// Every row, in the order the checklist shows them.
const std::vector<GroupFeatureRow>& groupFeatureRows();
// The rows a group of `type` offers.
std::vector<GroupFeatureRow> groupFeatureRowsFor(GroupType type);

// The trip dates shown in a field: "d MMM yyyy", or "Not set".
QString groupDateText(const std::optional<QDate>& date);

// What the create and edit dialogs share: the type, the trip dates, the
// currency chooser and the feature checklist, with their rules.
class GroupSettingsForm : public QObject {
    Q_OBJECT
public:
    explicit GroupSettingsForm(QObject* parent = nullptr);

    GroupType type() const { return type_; }
    void setType(GroupType type);
    bool showsTripDates() const { return type_ == GroupType::trip; }

    const std::optional<QDate>& startDate() const { return startDate_; }
    const std::optional<QDate>& endDate() const { return endDate_; }
    void setStartDate(QDate date);
    void setEndDate(QDate date);
    // What a date picker opens on: the field's date, else (end only) the
    // start date, else today.
    QDate startPickerDate() const;
    QDate endPickerDate() const;

    // The user's currency settings the chooser lists from.
    void setCurrencySettings(QStringList enabledCodes, std::vector<Currency> custom);
    const QString& searchText() const { return searchText_; }
    void setSearchText(QString text);
    bool showAll() const { return showAll_; }
    void toggleShowAll();
    QString showAllText() const;
    // The chips shown: all currencies with the flag on, else the user's
    // enabled ones; only those matching the search text.
    std::vector<Currency> visibleCurrencies() const;
    const QStringList& selectedCurrencies() const { return selected_; }
    bool isCurrencySelected(const QString& code) const { return selected_.contains(code); }
    // Appends the code, or removes it unless it is the last one selected.
    void toggleCurrency(const QString& code);

    std::vector<GroupFeatureRow> featureRows() const { return groupFeatureRowsFor(type_); }
    bool isFeatureShown(const QString& key) const { return !hidden_.contains(key); }
    void setFeatureShown(const QString& key, bool shown);
    // The hidden keys; rows the type does not show keep theirs.
    const QStringList& hiddenFeatures() const { return hidden_; }

    // Why the form cannot be written as it is, or nothing. A trip cannot
    // end before it starts.
    virtual std::optional<QString> problem() const;

signals:
    void changed();

protected:
    void initialise(GroupType type, std::optional<QDate> start, std::optional<QDate> end, QStringList currencies,
                    QStringList hidden);

    GroupType type_ = GroupType::home;
    std::optional<QDate> startDate_, endDate_;
    QString searchText_;
    bool showAll_ = false;
    QStringList selected_;
    QStringList hidden_;
    QStringList enabledCodes_;
    std::vector<Currency> custom_;
};

inline const QString kTripEndsBeforeStartText = QStringLiteral("The end date cannot be before the start date.");

// The create-group dialog without widgets.
class CreateGroupDialogState : public GroupSettingsForm {
    Q_OBJECT
public:
    explicit CreateGroupDialogState(QObject* parent = nullptr);

    // Reads the user's default, enabled and custom currencies together; the
    // default currency becomes the one selected.
    QCoro::Task<> start();

    enum class Result { nothingToDo, created, failed };
    // Writes the group: createGroup, then the further currencies, the dates
    // and the hidden features as separate updates, each awaited. Stops when
    // the state is gone after a step. On failure the form stays as it was
    // and error() says why.
    QCoro::Task<Result> create(QString name);
    const QString& error() const { return error_; }
    const QString& createdId() const { return createdId_; }

private:
    QString error_;
    QString createdId_;
};

// What the edit dialog starts from, read from a group document.
struct EditGroupArguments {
    QString groupId;
    QString name;
    GroupType type = GroupType::other;
    QStringList currencies{QStringLiteral("GBP")};
    std::map<QString, double> rates;
    std::optional<QDate> startDate, endDate;
    QStringList hiddenFeatures;
    std::optional<QStringList> ownCategories;
    QString balanceDisplay = QStringLiteral("inline");
    QStringList admins;

    // Never throws: a field of the wrong shape takes its default, logged.
    static EditGroupArguments fromDocument(const QString& groupId, const docstore::Map& data);
};

inline const QString kAdminsOnlySettingsText = QStringLiteral("Only the group's administrators can change its settings.");

// The edit-group dialog without widgets.
class EditGroupDialogState : public GroupSettingsForm {
    Q_OBJECT
public:
    using CategoryEditOpener = std::function<QCoro::Task<std::optional<QStringList>>(GroupType, QStringList)>;

    // `defaultCurrency` is the editing user's; `userId` decides whether the
    // settings may be changed.
    EditGroupDialogState(EditGroupArguments group, QString defaultCurrency, QString userId, QObject* parent = nullptr);

    const EditGroupArguments& group() const { return group_; }
    const QString& defaultCurrency() const { return defaultCurrency_; }
    bool canEdit() const { return canEdit_; }

    // Fixed rates: a field per selected currency other than the default,
    // kept (with its text) while the dialog is open.
    bool showsRates() const;
    QStringList rateCodes() const;
    QString rateText(const QString& code) const;
    void setRateText(const QString& code, QString text);
    QString rateLabel(const QString& code) const;

    const std::optional<QStringList>& ownCategories() const { return ownCategories_; }
    QString categoryStatusText() const;
    QString categoryButtonText() const;
    // What the category chooser starts from: the own list, else the type's
    // built-in one.
    QStringList categoryStartSelection() const;
    void resetCategories();
    // Opens the chooser and keeps what it returns ("Done"); back changes
    // nothing.
    QCoro::Task<> editCategories(CategoryEditOpener opener);

    const QString& balanceDisplay() const { return balanceDisplay_; }
    void setBalanceDisplay(QString mode);

    // Dates, then every shown rate: each must be empty or a finite number
    // above zero.
    std::optional<QString> problem() const override;
    // The rates to store: every shown code with a non-empty field.
    std::map<QString, double> rateMap() const;

    enum class Result { nothingToDo, saved, refused, failed };
    // Writes every setting with its own update in the fixed order. The
    // updates run to their end even when the state goes away meanwhile;
    // `onSaved` (when set) runs after the last one.
    QCoro::Task<Result> save(QString name, std::function<void(QString groupId)> onSaved = {});
    const QString& error() const { return error_; }

private:
    void ensureRateFields();

    EditGroupArguments group_;
    QString defaultCurrency_;
    bool canEdit_ = false;
    std::map<QString, QString> rateTexts_;
    std::optional<QStringList> ownCategories_;
    QString balanceDisplay_;
    QString error_;
};

} // namespace orvello
