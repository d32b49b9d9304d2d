#pragma once

#include "platform/docstore/document_store.h"

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

class QAbstractButton;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace orvello {

class AppDialog;

inline const QString kGroupPickerTitle = QStringLiteral("Link to a group");
inline const QString kNoGroupText = QStringLiteral("No group");
inline const QString kNoGroupsYetText = QStringLiteral("No groups yet. Create a group in My Groups first.");

// The group the user picked to link a list to.
struct PickedGroup {
    QString id;
    QStringList members;
    QString name;
    friend bool operator==(const PickedGroup&, const PickedGroup&) = default;
};

// One group the picker lists.
struct PickableGroup {
    QString id;
    QStringList members;
    QString name;
    qint64 sortOrder = 0;
    QString type; // the stored type name; the icon falls back to "other"'s
};

// The user's groups as the picker lists them: archived ones left out, by
// sortOrder (absent counts as 0). Never throws: a group whose name or type
// is not text, whose members are not a list of texts or whose sortOrder is
// not a whole number is left out, and the others are still offered.
std::vector<PickableGroup> pickableGroupsFrom(const docstore::QuerySnapshot& snapshot);
// The signed-in user's groups; throws like the store, and NoUserLoggedInError
// when nobody is signed in.
QCoro::Task<std::vector<PickableGroup>> loadPickableGroups();

// "1 member", else the count and " members".
QString memberCountText(qsizetype count);
// The icon of a group type name: a house, a school, a plane taking off, a
// restaurant sign, a heart, or a group of people for anything else.
QString groupTypeIconName(const QString& type);

// Asks which group to link to. None for "No group", "Cancel" or a dismissed
// dialog: the caller then keeps its current link.
QCoro::Task<std::optional<PickedGroup>> showGroupPickerDialog(QWidget* context);

// The dialog's body: a spinner while the groups load, then "No group" and
// the groups (or the "No groups yet" text). Public for tests, which find it
// in the dialog.
class GroupPickerList : public QWidget {
    Q_OBJECT
public:
    explicit GroupPickerList(AppDialog* dialog);

    bool isLoading() const { return loading_; }
    const std::vector<PickableGroup>& groups() const { return groups_; }
    // The entries shown under "No group", in order.
    std::vector<QAbstractButton*> groupButtons() const { return buttons_; }
    QAbstractButton* noGroupButton() const { return noGroup_; }
    bool showsNoGroupsText() const;

    QCoro::Task<> load();

private:
    void showGroups();

    AppDialog* dialog_;
    QStackedLayout* stack_ = nullptr;
    QVBoxLayout* list_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QAbstractButton* noGroup_ = nullptr;
    QWidget* noGroupsText_ = nullptr;
    std::vector<QAbstractButton*> buttons_;
    std::vector<PickableGroup> groups_;
    bool loading_ = true;
};

} // namespace orvello

Q_DECLARE_METATYPE(orvello::PickedGroup)
