#pragma once

#include "app/features/settings/widgets/settings_section.h"

#include <QHash>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace orvello {

class Chip;
class MyCategoriesState;
class Spinner;

// "My Expense Categories": which spending categories the app offers; at
// least one always stays enabled. Loads when built; saves each change.
// Names for tests: "categorySearch", "parentRow_<parent id>",
// "parentBox_<parent id>", "parentCount_<parent id>", "categoryChip_<id>"
// (in the groups), "resultChip_<id>" (in the search results) and
// "noCategoriesMatch".
class MyCategoriesSection : public SettingsSection {
    Q_OBJECT
public:
    explicit MyCategoriesSection(QWidget* parent = nullptr);

    MyCategoriesState* state() const { return state_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void buildGroups();
    void rebuildResults();
    void updateSelection();

    struct ParentRow {
        QWidget* row = nullptr;
        QCheckBox* box = nullptr;
        QLabel* count = nullptr;
    };

    MyCategoriesState* state_ = nullptr;
    Spinner* spinner_ = nullptr;
    QWidget* content_ = nullptr;
    QLineEdit* search_ = nullptr;
    QWidget* groups_ = nullptr;
    QWidget* resultsSlot_ = nullptr;
    QWidget* results_ = nullptr;
    QString resultsQuery_;
    bool resultsBuilt_ = false;
    QHash<QString, ParentRow> parentRows_;
    QHash<QString, Chip*> groupChips_;
    QHash<QString, Chip*> resultChips_;
};

} // namespace orvello
