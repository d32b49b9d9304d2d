#pragma once

#include "app/features/groups/screens/group_defaults_widgets.h"
#include "app/shared/help/help_section.h"
#include "app/shared/models/group_type.h"

#include <QFrame>
#include <QMap>
#include <QObject>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <utility>
#include <vector>

class QComboBox;

namespace orvello {

class Spinner;

// Pushes "Default split rules" on the app's navigator; resolves when it
// closes.
QCoro::Task<> openGroupSplitDefaults();

// The split mode a new expense starts with, per group kind, while the
// signed-in user edits it: loaded once (all six kinds), saved whole.
class GroupSplitDefaultsState : public QObject {
    Q_OBJECT
public:
    // The four modes in drop-down order: stored name, label.
    static const std::vector<std::pair<QString, QString>>& modes();

    explicit GroupSplitDefaultsState(QObject* parent = nullptr);

    // A failed read gives the built-in modes.
    QCoro::Task<> start();

    bool loaded() const { return loaded_; }
    bool hasChanges() const { return changed_; }
    bool saving() const { return saving_; }
    bool canSave() const { return changed_ && !saving_; }
    // As loaded, with the rows' choices; a stored name that is none of the
    // four stays as it is until its row is changed.
    const QMap<QString, QString>& working() const { return working_; }

    // The row's mode by stored name: one of the four, else "equal".
    QString modeFor(GroupType type) const;
    void setMode(GroupType type, QString storedName);
    // Writes all six kinds, also those left untouched.
    QCoro::Task<> save();

    static const QString& titleText();
    static const QString& introText();
    static std::vector<HelpSection> helpSections();

signals:
    void changed();

private:
    QMap<QString, QString> working_;
    bool loaded_ = false;
    bool changed_ = false;
    bool saving_ = false;
};

// One row: the kind's badge and label and a drop-down of the four modes.
class SplitDefaultTile : public QFrame {
    Q_OBJECT
public:
    explicit SplitDefaultTile(GroupType type, QWidget* parent = nullptr);

    GroupType type() const { return type_; }
    QComboBox* modeBox() const { return box_; }
    // Shows the mode without reporting it as a choice.
    void display(const QString& storedName);

signals:
    void modeChosen(const QString& storedName);

private:
    GroupType type_;
    QComboBox* box_ = nullptr;
};

class GroupSplitDefaultsScreen : public QWidget {
    Q_OBJECT
public:
    explicit GroupSplitDefaultsScreen(QWidget* parent = nullptr);

    GroupSplitDefaultsState* state() const { return state_; }
    SplitDefaultTile* tileFor(GroupType type) const;
    SaveChangesButton* saveButton() const { return page_.saveButton(); }
    Spinner* loadingRing() const { return page_.loadingRing(); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    GroupSplitDefaultsState* state_ = nullptr;
    DefaultsPage page_;
    std::vector<SplitDefaultTile*> tiles_;
    bool started_ = false;
};

} // namespace orvello
