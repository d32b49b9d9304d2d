#pragma once

#include "app/shared/models/group_type.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace orvello {

class FilterChip;

// Pushes the category chooser of one group kind on the app's navigator,
// starting from `initial`. The chosen ids in the order they were chosen
// when the person leaves through "Done" (possibly none); nothing when they
// go back. Each opener decides what to do with the result.
QCoro::Task<std::optional<QStringList>> openGroupCategoryEdit(GroupType type, QStringList initial);

// The chooser's selection and its rules, without widgets.
class GroupCategoryEditState : public QObject {
    Q_OBJECT
public:
    // A repeated id of `initial` counts once, at its first place; ids the
    // category table does not know are kept (and counted) though no chip
    // shows them.
    GroupCategoryEditState(GroupType type, QStringList initial, QObject* parent = nullptr);

    GroupType type() const { return type_; }
    QString titleText() const;
    QString introText() const;
    QString doneText() const;

    // The selection in insertion order.
    const QStringList& selected() const { return selected_; }
    bool isSelected(const QString& id) const { return selected_.contains(id); }
    int selectedCount() const { return static_cast<int>(selected_.size()); }
    // Adds the id at the end, or removes it.
    void toggle(const QString& id);
    // The kind's built-in list, whatever the starting list was.
    void reset();

    // The parents that have categories, in the order they are shown.
    static std::vector<std::pair<QString, QString>> shownParents();
    // "k/n": how many of the parent's n categories are selected.
    QString counterText(const QString& parentId) const;

signals:
    void changed();

private:
    void setSelection(const QStringList& ids);

    GroupType type_;
    QStringList selected_;
};

// The full-screen chooser: a section of filter chips per parent category,
// "Reset" in the header and "Done (<N> selected)" at the bottom. It pops
// with a QStringList through "Done" and with nothing through the back
// arrow.
class GroupCategoryEditScreen : public QWidget {
    Q_OBJECT
public:
    GroupCategoryEditScreen(GroupType type, QStringList initial, QWidget* parent = nullptr);

    GroupCategoryEditState* state() const { return state_; }

    // What a test (or the screenshots) reach.
    QPushButton* resetButton() const { return reset_; }
    QPushButton* doneButton() const { return done_; }
    FilterChip* chipFor(const QString& id) const;
    QLabel* counterFor(const QString& parentId) const;

private:
    void refresh();
    void finish();

    GroupCategoryEditState* state_ = nullptr;
    QPushButton* reset_ = nullptr;
    QPushButton* done_ = nullptr;
    std::vector<std::pair<QString, FilterChip*>> chips_;
    std::vector<std::pair<QString, QLabel*>> counters_;
};

} // namespace orvello
