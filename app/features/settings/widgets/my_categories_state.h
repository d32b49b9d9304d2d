#pragma once

#include "app/shared/models/spending_category.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <vector>

namespace orvello {

inline const QString kNoCategoriesMatchText = QStringLiteral("No categories match.");

// What the category section knows and does without a widget: the enabled
// ids (each once, in the order they were enabled) and the search text. At
// least one category always stays enabled. Every change is shown first
// (changed()) and written afterwards; the view never waits for a write.
class MyCategoriesState : public QObject {
    Q_OBJECT
public:
    enum class ParentCheck { none, some, all };

    explicit MyCategoriesState(QObject* parent = nullptr);

    // Reads the stored choice once.
    void start();
    QCoro::Task<> load();

    bool loading() const { return loading_; }
    QStringList enabledIds() const { return enabled_; }
    bool isEnabled(const QString& id) const { return enabled_.contains(id); }
    QString searchText() const { return search_; }
    void setSearchText(const QString& text);

    // "Loading…", else every enabled id (also one the table lacks) " of "
    // the table's size " enabled".
    QString summary() const;

    // The search text lower-cased; flat results are shown while it is not
    // empty (a text of spaces included).
    QString query() const { return search_.toLower(); }
    // The rows whose label, parent label or everyday name holds query().
    std::vector<SpendingCategory> flatResults() const;

    int enabledCount(const QString& parentId) const;
    int childCount(const QString& parentId) const;
    ParentCheck parentCheck(const QString& parentId) const;

    // A tap on a parent's heading: the whole group on, unless it is all on.
    void tapParentRow(const QString& parentId);
    // A tap on the parent's box: on from empty, off from ticked or mixed.
    void tapParentBox(const QString& parentId);
    // Does nothing when switching the group off would leave nothing enabled.
    void toggleParent(const QString& parentId, bool enable);
    // Does nothing to the last enabled category.
    void toggleOne(const QString& id);

signals:
    void changed();

private:
    void apply(QStringList enabled);

    QStringList enabled_;
    QString search_;
    bool loading_ = true;
};

} // namespace orvello
