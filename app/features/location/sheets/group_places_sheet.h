#pragma once

#include "app/features/location/models/group_place.h"
#include "app/features/location/repositories/location_repository.h"
#include "app/features/location/sheets/add_edit_place_dialog.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace orvello {

// The places sheet's list and its delete, without widgets. The list is the
// one the screen had when the sheet opened; only a delete made here takes
// a place out of it, since a row left for a place that is gone would only
// invite a second delete.
class ManagePlacesState : public QObject {
    Q_OBJECT
public:
    ManagePlacesState(QList<GroupPlace> places, QString currentUid, PlaceServices services, QObject* parent = nullptr);

    const QList<GroupPlace>& places() const { return places_; }
    const QString& currentUid() const { return currentUid_; }
    const PlaceServices& services() const { return services_; }

    // "200 m radius", and " · notifications on" after it for a place with
    // arrival alerts.
    static QString subtitleFor(const GroupPlace& place);

    // Asks first; only "Delete" deletes. True once the place is deleted
    // (placeRemoved has then fired); a failed delete is a banner and the
    // place stays.
    QCoro::Task<bool> confirmDelete(GroupPlace place);

signals:
    void placeRemoved(const QString& placeId);

private:
    QList<GroupPlace> places_;
    QString currentUid_;
    PlaceServices services_;
};

// "Group places": the add button, then one row per place with its edit and
// delete buttons, or "No places defined yet".
class ManagePlacesSheet : public QWidget {
    Q_OBJECT
public:
    ManagePlacesSheet(QList<GroupPlace> places, QString currentUid, PlaceServices services, QWidget* parent = nullptr);

    ManagePlacesState& state() { return *state_; }

    QToolButton* addButton() const { return add_; }
    QLabel* emptyLabel() const { return empty_; }
    // The row of a place, null once it has none.
    QWidget* rowOf(const QString& placeId) const { return rows_.value(placeId); }
    QToolButton* editButtonOf(const QString& placeId) const;
    QToolButton* deleteButtonOf(const QString& placeId) const;

    // The dialog for a new place (none) or for `place`, over the sheet.
    QCoro::Task<> openAddEdit(std::optional<GroupPlace> place);

private:
    QWidget* buildRow(const GroupPlace& place);
    void removeRow(const QString& placeId);

    ManagePlacesState* state_ = nullptr;
    QToolButton* add_ = nullptr;
    QLabel* empty_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    QHash<QString, QWidget*> rows_;
};

// Opens "Group places" over the window with the places as the screen had
// them; resolves when it closes. Writes go through `repository`.
QCoro::Task<> showManagePlacesSheet(QList<GroupPlace> places, QString currentUid, LocationRepository repository);
// The same on given services, over `host` (the navigator's window when
// null).
QCoro::Task<> showManagePlacesSheet(
    QList<GroupPlace> places, QString currentUid, PlaceServices services, QWidget* host);

} // namespace orvello
