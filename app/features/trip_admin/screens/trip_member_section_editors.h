#pragma once

// The editors of a member's trip record sections: one dialog body per
// section, started from the record as the screen holds it, and the dialog
// that stays open until the section is stored.

#include "app/features/trip_admin/models/trip_profile.h"
#include "app/features/trip_admin/repositories/traveller_profile_repository.h"
#include "app/features/trip_admin/screens/traveller_profile_form_pieces.h"
#include "app/features/trip_admin/screens/trip_member_detail_state.h"

#include <QCheckBox>
#include <QDate>
#include <QDateTime>
#include <QFrame>
#include <QHash>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;

namespace orvello {

class AppDialog;

// A box with three values; each click moves unticked to ticked, ticked to
// unset (shown half-ticked) and unset to unticked.
class TripMemberTriStateBox : public QCheckBox {
    Q_OBJECT
public:
    TripMemberTriStateBox(const QString& label, std::optional<bool> value, QWidget* parent = nullptr);
    std::optional<bool> value() const;
    void setValue(std::optional<bool> value);

protected:
    void nextCheckState() override;
};

// A labelled box showing a date as "d MMM yyyy", or the muted "Not set";
// a click opens a picker limited to [first, last] at the date or, without
// one, at `opensAt`. A picked date replaces the value; nothing clears it.
class TripMemberDateRow : public QFrame {
    Q_OBJECT
public:
    TripMemberDateRow(const QString& label, QDate date, QDate first, QDate last, QDate opensAt, QWidget* parent = nullptr);
    QDate date() const { return date_; }
    void setDate(QDate date);
    QString shownText() const;
    // Opens the picker as a click does.
    void pick();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* value_ = nullptr;
    QDate date_;
    QDate first_;
    QDate last_;
    QDate opensAt_;
};

// The fields of one section's editor over `base`. Fields are found by the
// stored field they edit ("fullLegalName", "number").
class TripMemberSectionEditor : public QWidget {
    Q_OBJECT
public:
    TripMemberSectionEditor(
        TripMemberSection section, const TripProfile& base, const UnreadableValues& unreadable, QWidget* parent = nullptr);

    TripMemberSection section() const { return section_; }
    static QString dialogTitle(TripMemberSection section);

    // `base` with this section replaced by what the fields hold; none while
    // a required field is empty. A new contact or policy is known by `now`
    // in milliseconds since the epoch.
    std::optional<TripProfile> edited(const QDateTime& now = QDateTime::currentDateTimeUtc()) const;

    ProfileField* field(const QString& stored) const { return fields_.value(stored); }
    QCheckBox* check(const QString& stored) const { return checks_.value(stored); }
    TripMemberTriStateBox* triState(const QString& stored) const { return triStates_.value(stored); }
    TripMemberDateRow* dateRow(const QString& stored) const { return dates_.value(stored); }

private:
    ProfileField* addField(const QString& stored, const QString& label, int lines = 1, ProfileField::Kind kind = ProfileField::Kind::Text,
        const QString& value = QString(), const QString& unreadableAt = QString());
    QCheckBox* addCheck(const QString& stored, const QString& label, bool value);
    TripMemberTriStateBox* addTriState(const QString& stored, const QString& label, std::optional<bool> value);
    TripMemberDateRow* addDate(const QString& stored, const QString& label, const std::optional<QDateTime>& value,
        QDate first, QDate last, QDate opensAt);
    QString text(const QString& stored) const;
    std::optional<QString> optionalText(const QString& stored) const;
    std::optional<QDateTime> dateValue(const QString& stored) const;
    // A required protected value that could not be read may stay empty: it
    // is written back as stored.
    bool requiredPresent(const QString& stored) const;

    TripMemberSection section_;
    TripProfile base_;
    UnreadableValues unreadable_;
    QHash<QString, ProfileField*> fields_;
    QHash<QString, QString> unreadableAt_;
    QHash<QString, QCheckBox*> checks_;
    QHash<QString, TripMemberTriStateBox*> triStates_;
    QHash<QString, TripMemberDateRow*> dates_;
    bool fundsTouched_ = false;
};

// The section's editor in a dialog: "Cancel", and "Save on behalf" for an
// administrator acting for the member ("Save" otherwise), which does
// nothing while a required field is empty and otherwise keeps the dialog
// open, its buttons disabled, until the save ends: it closes once stored,
// and on a failure shows "Error saving: " and the error over the values
// as typed. The caller shows it.
AppDialog* buildTripMemberEditDialog(QWidget* parent, TripMemberDetailState* state, TripMemberSection section);

// Finds the editor inside a dialog made above (tests and the screenshots).
TripMemberSectionEditor* tripMemberEditorOf(AppDialog* dialog);

} // namespace orvello
