#pragma once

#include "app/features/cookbook/models/recipe.h"
#include "app/features/cookbook/repositories/recipe_repository.h"
#include "app/shared/widgets/banner_queue.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace orvello {

// What the current step's timer panel shows.
enum class CookTimerPhase {
    // Never started: the full time and "Start".
    notStarted,
    // Counting down: pause and reset.
    running,
    // Paused with time left (or reset): play and reset.
    paused,
    // At 0 and not yet stopped by the next beat: "Done!" with pause.
    doneRunning,
    // At 0 and stopped: "Done!" with a disabled play.
    doneStopped,
};

// One entry of the bar of running timers.
struct CookActiveTimer {
    QString stepId;
    int order = 0;
    int remainingSeconds = 0;

    friend bool operator==(const CookActiveTimer&, const CookActiveTimer&) = default;
};

// Cook mode without widgets: the step the cook is on, the ticked
// ingredients and one countdown per step id, driven by a 1-second ticker.
// Nothing of it is stored; finishing only counts one more cooking.
class CookbookCookModeState : public QObject {
    Q_OBJECT
public:
    using ShowBanner = std::function<void(BannerRequest request)>;

    static constexpr int kTickMs = 1000;

    // The recipe as stored; its steps are taken in `order` order.
    CookbookCookModeState(Recipe recipe, RecipeRepository repo, QObject* parent = nullptr);
    ~CookbookCookModeState() override;

    // Starts the ticker. Called once the screen is shown.
    void start();
    // Ends the ticker; beats after it change nothing.
    void stop();
    bool isShown() const { return shown_; }
    // Test seam: the ticker the state owns, to see it run; tests call
    // onTick() themselves rather than wait for it.
    const QTimer& ticker() const { return ticker_; }

    // The shared banner queue unless a test sets another.
    void setShowBanner(ShowBanner show) { showBanner_ = std::move(show); }

    const Recipe& recipe() const { return recipe_; }
    const std::vector<RecipeStep>& steps() const { return recipe_.steps; }
    int stepCount() const { return static_cast<int>(recipe_.steps.size()); }
    bool hasSteps() const { return !recipe_.steps.empty(); }

    // Moving changes only the index: timers run on and ticks stay.
    int currentIndex() const { return current_; }
    const RecipeStep* currentStep() const;
    bool canGoBack() const { return current_ > 0; }
    bool isLastStep() const { return current_ + 1 >= stepCount(); }
    void goBack();
    void goNext();
    // (current index + 1) / steps, for the progress bar; 0 without steps.
    double progress() const;
    // "1 / 3": positions count from 1, whatever the steps' stored orders.
    QString positionText() const;
    // "Step 2 of 3": the step's stored order.
    QString headingText(const RecipeStep& step) const;

    // Those of the recipe named by the step, in the recipe's order; all of
    // them when it names none.
    static std::vector<RecipeIngredient> stepIngredients(const Recipe& recipe, const RecipeStep& step);
    std::vector<RecipeIngredient> currentIngredients() const;
    bool isTicked(const QString& ingredientId) const { return ticked_.contains(ingredientId); }
    void toggleIngredient(const QString& ingredientId);

    // Step ids with a running flag, in the order they first got one.
    const QStringList& timerOrder() const { return timerOrder_; }
    std::optional<int> remainingSeconds(const QString& stepId) const;
    bool isRunning(const QString& stepId) const { return running_.value(stepId, false); }
    CookTimerPhase timerPhase(const RecipeStep& step) const;
    // The panel's figures, or "Done!" at 0.
    QString timerText(const RecipeStep& step) const;
    // Whether the bar of running timers shows at all: any flag true, even
    // one at 0 that it lists no entry for.
    bool anyTimerRunning() const;
    // The bar's entries in the recipe's step order.
    std::vector<CookActiveTimer> activeTimers() const;
    // "Step 3: 00:45"
    static QString activeTimerText(const CookActiveTimer& timer);

    // A step without a timer is left alone; one already started begins
    // again from its full time.
    void startTimer(const RecipeStep& step);
    void pauseTimer(const QString& stepId);
    void resumeTimer(const QString& stepId);
    // Back to the full time, stopped: play and reset rather than "Start".
    void resetTimer(const RecipeStep& step);
    // One beat of the ticker.
    void onTick();
    void onTimerFinished(const QString& stepId);

    // Counts one cooking. True when it was recorded; a failure is logged
    // and shows nothing. A press while one is under way is ignored.
    QCoro::Task<bool> finish();
    bool isFinishing() const { return finishing_; }

    // 90 → "01:30", 3600 → "60:00": minutes without an hour part.
    static QString fmtSeconds(int seconds);
    static QString timerFinishedText(const QString& stepNumber);
    static QString noStepsText();
    static QString completeTitle();
    static QString completeMessage(const QString& title);

signals:
    void changed();
    // A move between steps: the step view is made again.
    void stepChanged();

private:
    void setRunning(const QString& stepId, bool running);

    Recipe recipe_;
    RecipeRepository repo_;
    ShowBanner showBanner_;
    QTimer ticker_;
    bool shown_ = false;
    bool finishing_ = false;
    int current_ = 0;
    QSet<QString> ticked_;
    QHash<QString, int> remaining_;
    QHash<QString, bool> running_;
    QStringList timerOrder_;
};

} // namespace orvello
