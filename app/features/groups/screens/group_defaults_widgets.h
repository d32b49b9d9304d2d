#pragma once

#include "app/shared/models/group_type.h"

#include "app/shared/help/help_section.h"

#include <QPointer>
#include <QPushButton>

#include <qcoro/qcorotask.h>

#include <functional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace orvello {

class Spinner;

// The kind's icon in a filled circle, as the group rows of the list, the
// recently deleted screen and the defaults screens start; `muted` (an
// archived group) draws it grey.
QLabel* groupTypeBadge(GroupType type, QWidget* parent, bool muted = false);

// The full-width "Save changes" button of the defaults screens: while
// saving it shows a small progress ring in place of its text.
class SaveChangesButton : public QPushButton {
    Q_OBJECT
public:
    explicit SaveChangesButton(QWidget* parent = nullptr);

    void setSaving(bool saving);
    bool isSaving() const { return saving_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    Spinner* spinner_ = nullptr;
    bool saving_ = false;
};

// The save of both defaults screens: runs `write` unless nobody is signed
// in (which would write nothing, so it is reported rather than called
// saved), then the banner: "Error saving defaults: " and the reason (logged
// under `where`), or `savedText` while `screen` still exists. True when
// saved.
QCoro::Task<bool> saveDefaults(std::function<QCoro::Task<>()> write, QString where, QString savedText, QPointer<QObject> screen);

// The page both defaults screens lay out: the header, a loading ring until
// the stored defaults arrive, then the intro over one row per group kind,
// and the save button at the bottom. It builds into `screen`, which owns
// every widget.
class DefaultsPage {
public:
    DefaultsPage(QWidget* screen, const QString& title, std::vector<HelpSection> help, const QString& intro);

    // Where the rows go, in order; the parent for new rows.
    QWidget* rowParent() const { return rows_; }
    void addRow(QWidget* row);
    // After the last row.
    void finishRows();
    void setLoaded(bool loaded);

    Spinner* loadingRing() const { return loading_; }
    SaveChangesButton* saveButton() const { return save_; }

private:
    QVBoxLayout* layout_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QWidget* rows_ = nullptr;
    QWidget* content_ = nullptr;
    Spinner* loading_ = nullptr;
    SaveChangesButton* save_ = nullptr;
};

} // namespace orvello
