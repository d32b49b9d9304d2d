#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>

namespace orvello {

// What a group action's confirmation says and what follows it.
struct GroupActionTexts {
    QString title;
    QString message;
    QString confirmText;
    bool destructive = false;
    QString successText;
    // Followed by the error's own text.
    QString failurePrefix;
};

// The group list's card actions.
GroupActionTexts listArchiveTexts(const QString& groupName);
GroupActionTexts listDeleteTexts(const QString& groupName);
// No confirmation: only the banners are used.
GroupActionTexts listUnarchiveTexts();

// The group detail screen's menu actions.
GroupActionTexts detailArchiveTexts();
GroupActionTexts detailUnarchiveTexts();
// A soft delete: the text promises the 7-day restore, never a permanent loss.
GroupActionTexts detailDeleteTexts();
// The menu entry's second line for "Delete Group".
QString detailDeleteMenuSubtitle();

// The recently deleted screen's "Delete permanently". The group document
// and its trip data go; the records stored under the group stay, and the
// text says so.
GroupActionTexts permanentDeleteTexts(const QString& groupName);

// The error's text as a person reads it: a service error's message without
// its code.
QString errorText(const std::exception& error);

// Asks with "Cancel" and the confirm button; true only for the confirm
// button (Cancel, Escape and closing the window are no).
QCoro::Task<bool> confirmGroupAction(GroupActionTexts texts, QWidget* parent);

// Confirms (unless `ask` is false), then runs `write`; while `screen` is
// still shown, a banner with the success text or the failure prefix and the
// error. True when the write went through.
QCoro::Task<bool> runGroupAction(
    GroupActionTexts texts, std::function<QCoro::Task<>()> write, QPointer<QWidget> screen, bool ask = true);

} // namespace orvello
