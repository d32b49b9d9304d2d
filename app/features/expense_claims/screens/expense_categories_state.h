#pragma once

#include "app/features/expense_claims/models/expense_category.h"
#include "app/features/expense_claims/repositories/expense_repository.h"
#include "app/shared/help/help_section.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace orvello {

// The categories screen's data and rules, without widgets: the category
// list being edited, in display order, the mileage rate and whether the
// first load has finished. Every change is written at once, the whole list
// each time.
//
// Category writes go out one at a time, in the order of the changes, each
// with the list as it stood at its change; so the newest list is the one
// that stays stored even when an older write is slower. The queue outlives
// the state: closing the screen right after a change still stores it.
class ExpenseCategoriesState : public QObject {
    Q_OBJECT
public:
    explicit ExpenseCategoriesState(ExpenseRepository repository = {}, QObject* parent = nullptr);
    ~ExpenseCategoriesState() override;

    // Reads the categories, then the rate. A failed read keeps the state
    // loading: the screen stays on its progress indicator.
    QCoro::Task<> load();
    // load(), without waiting; once.
    void start();

    const std::vector<ExpenseCategory>& categories() const { return categories_; }
    double mileageRate() const { return mileageRate_; }
    bool isLoading() const { return loading_; }

    // Switches the category at `position` on or off; the write is not
    // awaited.
    void toggleActive(int position);
    // Moves a category as a list reports a drop: `newPosition` is counted
    // before the removal (dropping row 0 below row 2 gives 0 -> 3). Every
    // category then takes its place as its sortOrder. A drop where the row
    // already stands changes nothing.
    void reorder(int oldPosition, int newPosition);
    // Appends an active category made from the trimmed name, and resolves
    // once it is stored. A blank name adds nothing.
    QCoro::Task<> addCategory(QString name, bool isMileage);
    // Takes the text as the new rate when it reads as a finite number above
    // 0, and resolves once it is stored; any other text changes nothing.
    QCoro::Task<> editMileageRate(QString text);

    // "Mileage rate: 45p/mile": the rate rounded to whole pence.
    QString mileageBannerText() const;
    // The rate as the dialog opens with it: no decimals.
    QString mileageRateFieldText() const;

    // Lower case, every character other than a-z and 0-9 one "_", then "_"
    // and the milliseconds: "Hotel & Food" -> "hotel___food_1700000000000".
    static QString categoryIdFor(const QString& name, qint64 epochMs);
    // The rate a text gives, or none (blank, not a number, not finite, not
    // above 0).
    static std::optional<double> rateFrom(const QString& text);
    static std::vector<HelpSection> helpSections();

    // Writes queued or under way, for tests.
    int pendingWrites() const;
    // Resolves once every category write asked for so far, by any of these
    // states (closed ones included), has finished: a reader of the list
    // right after the screen closed would otherwise read the old one.
    static QCoro::Task<> whenWritten();

signals:
    void changed();

private:
    // Queues the list as it stands; the task resolves when that write has
    // finished (a failure is only logged).
    QCoro::Task<> save();

    struct WriteQueue;
    // Writes the queue's lists one after another until it is empty.
    static QCoro::Task<> drain(std::shared_ptr<WriteQueue> queue);

    ExpenseRepository repository_;
    std::vector<ExpenseCategory> categories_;
    double mileageRate_ = ExpenseRepository::kDefaultMileageRatePence;
    bool loading_ = true;
    bool started_ = false;
    std::shared_ptr<WriteQueue> writes_;
};

} // namespace orvello
