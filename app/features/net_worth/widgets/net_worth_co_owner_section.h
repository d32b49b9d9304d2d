#pragma once

#include "app/features/net_worth/models/net_worth_item.h"
#include "app/features/net_worth/repositories/net_worth_repository.h"
#include "app/features/net_worth/widgets/net_worth_co_owner_dialog.h"
#include "app/shared/models/contact.h"
#include "app/shared/widgets/banner_queue.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QToolButton;
class QPushButton;
class QVBoxLayout;

namespace orvello {

// What the section asks of the person and the world; the view fills these
// with dialogs and the shared repositories, tests with their answers.
struct NetWorthCoOwnerPrompts {
    std::function<QCoro::Task<std::optional<NetWorthCoOwnerResult>>(NetWorthCoOwnerDialogInput input)> chooseCoOwner{};
    // Asks `question` under "Remove co-owner"; true only for "Remove".
    std::function<QCoro::Task<bool>(QString question)> confirmRemove{};
    std::function<void(BannerRequest request)> showBanner{};
};

// The contact the co-owner is kept as: the book's own contact for that user
// (by linked id, else by e-mail) with the link and the relationship set and
// everything else as stored, else a new contact of the chosen person.
Contact netWorthCoOwnerContact(const std::vector<Contact>& book, const NetWorthCoOwnerResult& chosen);

// The co-owner part of an item's detail, without widgets: who co-owns the
// working copy, and choosing, changing and removing them. The working copy
// is the detail screen's; each change this makes is handed back to it.
class NetWorthCoOwnerSectionState : public QObject {
    Q_OBJECT
public:
    NetWorthCoOwnerSectionState(NetWorthItem item, NetWorthRepository repo, QObject* parent = nullptr);
    ~NetWorthCoOwnerSectionState() override;

    void setPrompts(NetWorthCoOwnerPrompts prompts) { prompts_ = std::move(prompts); }
    // The detail screen's working copy after a change of its own.
    void setItem(NetWorthItem item);
    const NetWorthItem& item() const { return item_; }

    // The signed-in user's id, empty when nobody is signed in.
    QString signedInUid() const;
    bool isPrimaryOwner() const;
    bool hasCoOwner() const { return item_.coOwnerUid.has_value(); }
    // The signed-in user's share and the co-owner's, in percent.
    double myShare() const;
    double coOwnerShare() const { return 100 - myShare(); }

    // The texts the section shows.
    QString coOwnerLabel() const;
    QString relationshipLabel() const;
    // Purple for family, grey otherwise.
    QColor relationshipColour() const;
    QString shareLine() const;
    QString portionLine() const;
    // "Awaiting response", "Declined" or empty, and the chip's colour.
    QString statusChipText() const;
    QColor statusChipColour() const;
    QString removeQuestion() const;

    // Opens the dialog and stores the co-owner it gives.
    QCoro::Task<> openCoOwnerDialog(bool isEdit = false);
    // Asks, then removes the co-owner.
    QCoro::Task<> removeCoOwnerDialog();

signals:
    // The working copy changed here: the co-owner was stored or removed.
    void itemChanged(const orvello::NetWorthItem& item);
    void changed();

private:
    NetWorthItem item_;
    NetWorthRepository repo_;
    NetWorthCoOwnerPrompts prompts_;
};

// The co-owner card of an item's detail screen.
class NetWorthCoOwnerSection : public QWidget {
    Q_OBJECT
public:
    using ItemChanged = std::function<void(const NetWorthItem& item)>;

    NetWorthCoOwnerSection(NetWorthItem item, NetWorthRepository repo, QColor itemColour, ItemChanged onChanged,
        QWidget* parent = nullptr);
    ~NetWorthCoOwnerSection() override;

    NetWorthCoOwnerSectionState* state() const { return state_; }
    // The detail screen's working copy after a change of its own.
    void setItem(const NetWorthItem& item);
    void setItemColour(const QColor& colour);

private:
    void refresh();

    NetWorthCoOwnerSectionState* state_ = nullptr;
    QColor itemColour_;
    ItemChanged onChanged_;
    QVBoxLayout* body_ = nullptr;
};

} // namespace orvello
