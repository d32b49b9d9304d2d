#pragma once

#include "app/shared/models/user.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

namespace orvello {

class Card;
class Spinner;

// Joins two accounts that stand for one person: the primary account keeps
// its id and takes over everything of the other, whose profile goes.
class MergeMembersScreenState : public QObject {
    Q_OBJECT
public:
    MergeMembersScreenState(User a, User b, QObject* parent = nullptr);

    const User& a() const { return a_; }
    const User& b() const { return b_; }
    bool keepA() const { return keepA_; }
    bool useNameFromA() const { return useNameFromA_; }
    bool useEmailFromA() const { return useEmailFromA_; }
    bool isMerging() const { return merging_; }

    const User& keepUser() const { return keepA_ ? a_ : b_; }
    const User& removeUser() const { return keepA_ ? b_ : a_; }
    bool namesDiffer() const;
    bool emailsDiffer() const;
    QString resolvedName() const { return label(useNameFromA_ ? a_ : b_); }
    QString resolvedEmail() const { return (useEmailFromA_ ? a_ : b_).email; }
    // Whether the merge writes the chosen name and address into the primary
    // profile: only a guest's, or the signed-in user's own. A registered
    // account's details are its owner's alone.
    bool primaryDetailsWritable() const;
    // The conflicts the person is asked to settle now.
    bool showsNameChoice() const { return namesDiffer() && primaryDetailsWritable(); }
    bool showsEmailChoice() const { return emailsDiffer() && primaryDetailsWritable(); }
    QString confirmMessage() const;

    // The display name, else the e-mail address.
    static QString label(const User& user);

    // Makes A (or B) the primary account; the name and address follow it.
    void choosePrimary(bool a);
    void setUseNameFromA(bool fromA);
    void setUseEmailFromA(bool fromA);

    // Asks, then merges; closes the screen once the merge is done.
    QCoro::Task<> executeMerge();

    // Where banners and dialogs belong; they are shown only while it exists.
    void setScreen(QWidget* screen) { screen_ = screen; }

signals:
    void changed();
    // The merge is done: the screen closes with true.
    void finished();

private:
    User a_;
    User b_;
    bool keepA_ = true;
    bool useNameFromA_ = true;
    bool useEmailFromA_ = true;
    bool merging_ = false;
    QPointer<QWidget> screen_;
};

class MergeMembersScreen : public QWidget {
    Q_OBJECT
public:
    MergeMembersScreen(User a, User b, QWidget* parent = nullptr);

    MergeMembersScreenState& state() { return *state_; }
    QPushButton* mergeButton() const { return mergeButton_; }

private:
    void rebuild();
    QWidget* userCard(const User& user, bool isA, bool primary);
    QWidget* choiceCard(const QString& objectName, const QString& textA, const QString& textB, bool fromA,
        void (MergeMembersScreenState::*set)(bool));

    MergeMembersScreenState* state_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* contentLayout_ = nullptr;
    QPushButton* mergeButton_ = nullptr;
};

} // namespace orvello
