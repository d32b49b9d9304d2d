#pragma once

#include "app/features/groups/screens/group_defaults_widgets.h"
#include "app/shared/help/help_section.h"
#include "app/shared/models/group_type.h"

#include <QFrame>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace orvello {

class Spinner;

// Pushes "Category defaults by group type" on the app's navigator; resolves
// when it closes.
QCoro::Task<> openGroupCategoryDefaults();

// The signed-in user's category lists per group kind while they are being
// edited: loaded once, changed row by row, saved whole.
class GroupCategoryDefaultsState : public QObject {
    Q_OBJECT
public:
    // How a row asks for a new list: the chooser by default; tests answer
    // in its place.
    using EditOpener = std::function<QCoro::Task<std::optional<QStringList>>(GroupType, QStringList)>;

    explicit GroupCategoryDefaultsState(QObject* parent = nullptr);

    void setEditOpener(EditOpener opener) { opener_ = std::move(opener); }

    // Reads the stored defaults; a failed read (or nobody signed in) leaves
    // every kind on its built-in list.
    QCoro::Task<> start();

    bool loaded() const { return loaded_; }
    bool hasChanges() const { return changed_; }
    bool saving() const { return saving_; }
    bool canSave() const { return changed_ && !saving_; }
    const QMap<QString, QStringList>& working() const { return working_; }

    // The user's own list for the kind, else its built-in one.
    QStringList shownList(GroupType type) const;
    bool isOwn(GroupType type) const;
    // "<n> custom categories" or "<n> default categories".
    QString countText(GroupType type) const;

    // A list chosen for the kind becomes the user's own, even when it is
    // the built-in one.
    void setList(GroupType type, QStringList ids);
    void resetRow(GroupType type);
    // Opens the chooser on the row's shown list and takes what it returns.
    QCoro::Task<> editRow(GroupType type);
    // Writes the whole working map; a kind without an entry is then stored
    // without one.
    QCoro::Task<> save();

    static const QString& titleText();
    static const QString& introText();
    static std::vector<HelpSection> helpSections();

signals:
    void changed();

private:
    void touch();

    EditOpener opener_;
    QMap<QString, QStringList> working_;
    bool loaded_ = false;
    bool changed_ = false;
    bool saving_ = false;
};

// One row: the kind's badge and label, the size of its list, a reset cross
// for the user's own list and a chevron. Clicking it anywhere but the
// cross opens the chooser.
class CategoryDefaultTile : public QFrame {
    Q_OBJECT
public:
    CategoryDefaultTile(GroupType type, QWidget* parent = nullptr);

    GroupType type() const { return type_; }
    void display(bool own, const QString& countText);
    QLabel* countLabel() const { return count_; }
    QToolButton* resetButton() const { return reset_; }

signals:
    void tapped();
    void resetPressed();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    GroupType type_;
    QLabel* count_ = nullptr;
    QToolButton* reset_ = nullptr;
};

class GroupCategoryDefaultsScreen : public QWidget {
    Q_OBJECT
public:
    explicit GroupCategoryDefaultsScreen(QWidget* parent = nullptr);

    GroupCategoryDefaultsState* state() const { return state_; }
    CategoryDefaultTile* tileFor(GroupType type) const;
    SaveChangesButton* saveButton() const { return page_.saveButton(); }
    Spinner* loadingRing() const { return page_.loadingRing(); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    GroupCategoryDefaultsState* state_ = nullptr;
    DefaultsPage page_;
    std::vector<CategoryDefaultTile*> tiles_;
    bool started_ = false;
};

} // namespace orvello
