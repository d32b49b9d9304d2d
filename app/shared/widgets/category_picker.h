#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

class QButtonGroup;
class QHBoxLayout;
class QToolButton;

namespace orvello {

class WrapRow;

// What the category picker shows and does, without widgets: which parents
// and children are visible given the user's enabled categories, the
// caller's relevant ones and "show all", and what choosing a chip selects.
class CategoryPickerState : public QObject {
    Q_OBJECT
public:
    struct ParentChip {
        QString id;
        QString label;
        QString icon;
        bool selected = false;
        friend bool operator==(const ParentChip&, const ParentChip&) = default;
    };
    struct ChildChip {
        QString id;
        QString label;
        bool enabled = true; // drawn faded when false
        bool selected = false;
        friend bool operator==(const ChildChip&, const ChildChip&) = default;
    };

    CategoryPickerState(std::optional<QString> selectedId, std::optional<QStringList> relevantIds,
        QObject* parent = nullptr);

    // Loads the user's enabled categories once; until they arrive only
    // relevance filters.
    QCoro::Task<> start();
    // What start() does with the list when it arrives.
    void setEnabledIds(const QStringList& ids);

    // The caller rebuilt the picker with a new selection or relevant set.
    void setSelectedId(std::optional<QString> selectedId);
    void setRelevantIds(std::optional<QStringList> relevantIds);

    std::optional<QString> selectedId() const { return selectedId_; }
    QString selectedParent() const { return selectedParent_; }
    bool isLoaded() const { return loaded_; }
    bool showAll() const { return showAll_; }
    void toggleShowAll();

    bool isEnabled(const QString& id) const;
    bool isRelevant(const QString& id) const;

    std::vector<ParentChip> visibleParents() const;
    std::vector<ChildChip> visibleChildren() const;
    bool hasHiddenChildren() const;
    // The "Show all categories" / "Show fewer categories" button.
    bool showsToggle() const { return hasHiddenChildren() || showAll_; }

    // Opens `parentId` and picks its first enabled and relevant child (else
    // its first child); the id chosen, none for a parent without children.
    std::optional<QString> chooseParent(const QString& parentId);
    void chooseChild(const QString& id);

    static QString parentIcon(const QString& parentId);
    static QString parentChipLabel(const QString& parentId);

signals:
    void changed();
    // The user chose a category: the caller stores it and passes it back
    // with setSelectedId().
    void categoryChosen(const QString& id);

private:
    std::optional<QString> selectedId_;
    std::optional<QStringList> relevantIds_;
    QString selectedParent_;
    QSet<QString> enabledIds_;
    bool loaded_ = false;
    bool showAll_ = false;
};

// Two groups of chips for choosing one spending category: the parents above,
// the open parent's children below (both wrapping), and a button that shows
// the hidden ones.
class CategoryPicker : public QWidget {
    Q_OBJECT
public:
    CategoryPicker(std::optional<QString> selectedId, std::optional<QStringList> relevantIds = std::nullopt,
        QWidget* parent = nullptr);

    CategoryPickerState* state() const { return state_; }
    void setSelectedId(std::optional<QString> selectedId) { state_->setSelectedId(std::move(selectedId)); }
    void setRelevantIds(std::optional<QStringList> relevantIds) { state_->setRelevantIds(std::move(relevantIds)); }

    QToolButton* toggleButton() const { return toggle_; }

signals:
    // onChanged: the id the user chose.
    void categoryChanged(const QString& id);

private:
    void rebuild();

    CategoryPickerState* state_ = nullptr;
    WrapRow* parents_ = nullptr;
    WrapRow* children_ = nullptr;
    QToolButton* toggle_ = nullptr;
    std::vector<CategoryPickerState::ParentChip> shownParents_;
    std::vector<CategoryPickerState::ChildChip> shownChildren_;
};

} // namespace orvello
