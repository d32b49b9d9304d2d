/*
 * Holds a guided cooking session without any widgets: the position in the sorted steps, the ticked
 * ingredients and a countdown per step id. Moves, ticks and timer actions change this data and
 * then emit changed(), so a view rereads it through the getters. Between start() and stop() the
 * ticker calls onTick(), which counts the running timers down and raises a banner when one ends. A
 * timer is spread over remaining_, running_ and timerOrder_, joined by step id. finish() records
 * the cooking through the repository and reports whether that worked.
 */
#include "app/features/cookbook/screens/cookbook_cook_mode_state.h"

#include "app/shared/utils/log.h"

#include <QPointer>

#include <algorithm>
#include <exception>

namespace orvello {

using namespace Qt::StringLiterals;

CookbookCookModeState::CookbookCookModeState(Recipe recipe, RecipeRepository repo, QObject* parent)
    : QObject(parent)
    , recipe_(std::move(recipe))
    , repo_(std::move(repo))
{
    // A recipe read from the store is in order already; one handed over
    // from an editor need not be.
    std::stable_sort(recipe_.steps.begin(), recipe_.steps.end(),
        [](const RecipeStep& a, const RecipeStep& b) { return a.order < b.order; });
    ticker_.setInterval(kTickMs);
    connect(&ticker_, &QTimer::timeout, this, &CookbookCookModeState::onTick);
}

CookbookCookModeState::~CookbookCookModeState() = default;

void CookbookCookModeState::start()
{
    // onTick() checks this flag as well as being driven by the ticker, so a beat called by hand
    // does nothing before start().
    shown_ = true;
    ticker_.start();
}

void CookbookCookModeState::stop()
{
    shown_ = false;
    ticker_.stop();
}

const RecipeStep* CookbookCookModeState::currentStep() const
{
    // current_ stays 0 in a recipe without steps, so this check is what turns that case into null.
    // The pointer leads into recipe_ and must not outlive this object.
    if (current_ < 0 || current_ >= stepCount())
        return nullptr;
    return &recipe_.steps[static_cast<size_t>(current_)];
}

void CookbookCookModeState::goBack()
{
    if (!canGoBack())
        return;
    --current_;
    emit stepChanged();
    emit changed();
}

void CookbookCookModeState::goNext()
{
    // Also true without steps, as 0 + 1 >= 0, so the index cannot leave 0 there.
    if (isLastStep())
        return;
    ++current_;
    // Goes out before changed(), so that a directly connected view has made the new step's widgets
    // by the time it is asked to refresh them.
    emit stepChanged();
    emit changed();
}

double CookbookCookModeState::progress() const
{
    // With three steps the first gives 1/3 and the last 1.0: the step being worked on counts as
    // reached.
    return hasSteps() ? double(current_ + 1) / double(stepCount()) : 0.0;
}

QString CookbookCookModeState::positionText() const
{
    return u"%1 / %2"_s.arg(current_ + 1).arg(stepCount());
}

QString CookbookCookModeState::headingText(const RecipeStep& step) const
{
    return u"Step %1 of %2"_s.arg(step.order).arg(stepCount());
}

std::vector<RecipeIngredient> CookbookCookModeState::stepIngredients(const Recipe& recipe, const RecipeStep& step)
{
    if (step.ingredientIds.isEmpty())
        return recipe.ingredients;
    std::vector<RecipeIngredient> out;
    // Walking the recipe's list rather than the step's ids keeps the recipe's order and drops ids
    // that match no ingredient.
    for (const RecipeIngredient& ingredient : recipe.ingredients)
        if (step.ingredientIds.contains(ingredient.id))
            out.push_back(ingredient);
    return out;
}

std::vector<RecipeIngredient> CookbookCookModeState::currentIngredients() const
{
    const RecipeStep* step = currentStep();
    return step ? stepIngredients(recipe_, *step) : std::vector<RecipeIngredient> {};
}

void CookbookCookModeState::toggleIngredient(const QString& ingredientId)
{
    // remove() tells whether the id was there, so one call both tests and unticks. Ticks belong to
    // the ingredient, not the step: one ticked in step 1 is still ticked where step 2 lists it.
    if (!ticked_.remove(ingredientId))
        ticked_.insert(ingredientId);
    emit changed();
}

std::optional<int> CookbookCookModeState::remainingSeconds(const QString& stepId) const
{
    // A missing entry means the timer was never started, which differs from an entry of 0, a timer
    // that has run out.
    const auto it = remaining_.constFind(stepId);
    if (it == remaining_.constEnd())
        return std::nullopt;
    return *it;
}

CookTimerPhase CookbookCookModeState::timerPhase(const RecipeStep& step) const
{
    const std::optional<int> left = remainingSeconds(step.id);
    if (!left)
        return CookTimerPhase::notStarted;
    const bool running = isRunning(step.id);
    if (*left <= 0)
        return running ? CookTimerPhase::doneRunning : CookTimerPhase::doneStopped;
    return running ? CookTimerPhase::running : CookTimerPhase::paused;
}

QString CookbookCookModeState::timerText(const RecipeStep& step) const
{
    const std::optional<int> left = remainingSeconds(step.id);
    if (!left)
        return fmtSeconds(step.timerSeconds.value_or(0));
    if (*left <= 0)
        return u"Done!"_s;
    return fmtSeconds(*left);
}

bool CookbookCookModeState::anyTimerRunning() const
{
    // Looks at the flags alone, so a timer at 0 still counts until the next beat clears its flag.
    return std::any_of(running_.cbegin(), running_.cend(), [](bool on) { return on; });
}

std::vector<CookActiveTimer> CookbookCookModeState::activeTimers() const
{
    std::vector<CookActiveTimer> out;
    for (const RecipeStep& step : recipe_.steps) {
        if (!isRunning(step.id))
            continue;
        const int left = remaining_.value(step.id, 0);
        // A timer at 0 keeps the bar up until the next beat stops it, but
        // has no time left to list.
        if (left <= 0)
            continue;
        out.push_back(CookActiveTimer {step.id, step.order, left});
    }
    return out;
}

QString CookbookCookModeState::activeTimerText(const CookActiveTimer& timer)
{
    return u"Step %1: %2"_s.arg(timer.order).arg(fmtSeconds(timer.remainingSeconds));
}

void CookbookCookModeState::setRunning(const QString& stepId, bool running)
{
    // The id is added with its first flag and not again, so a pass of onTick() meets each timer
    // once however often it is paused and restarted.
    if (!running_.contains(stepId))
        timerOrder_ << stepId;
    running_[stepId] = running;
}

void CookbookCookModeState::startTimer(const RecipeStep& step)
{
    if (!step.timerSeconds)
        return;
    remaining_[step.id] = *step.timerSeconds;
    setRunning(step.id, true);
    emit changed();
}

void CookbookCookModeState::pauseTimer(const QString& stepId)
{
    setRunning(stepId, false);
    emit changed();
}

void CookbookCookModeState::resumeTimer(const QString& stepId)
{
    // remaining_ is left alone, so a timer paused at 45 goes on from 45.
    setRunning(stepId, true);
    emit changed();
}

void CookbookCookModeState::resetTimer(const RecipeStep& step)
{
    // Writing the full time rather than removing the entry makes timerPhase() answer paused
    // instead of notStarted.
    remaining_[step.id] = step.timerSeconds.value_or(0);
    setRunning(step.id, false);
    emit changed();
}

void CookbookCookModeState::onTick()
{
    if (!shown_)
        return;
    bool any = false;
    // A copy: finishing a timer sets flags while the pass goes on.
    const QStringList ids = timerOrder_;
    for (const QString& id : ids) {
        if (!running_.value(id, false))
            continue;
        // Set for a timer that ends in this pass too, so its last change of state is also
        // announced.
        any = true;
        const int left = remaining_.value(id, 0);
        // A timer of 2 goes to 1, then to 0, and the third beat lands here. The view can therefore
        // show "Done!" for one beat before the banner comes.
        if (left <= 0) {
            // Cleared before the banner, so that whatever the banner callback reads sees the timer
            // stopped.
            running_[id] = false;
            onTimerFinished(id);
        } else {
            remaining_[id] = left - 1;
        }
    }
    if (any)
        emit changed();
}

void CookbookCookModeState::onTimerFinished(const QString& stepId)
{
    const auto step = std::find_if(
        recipe_.steps.cbegin(), recipe_.steps.cend(), [&](const RecipeStep& s) { return s.id == stepId; });
    // An id that is not in the recipe still gets its banner, with "?" for the number.
    const QString number = step == recipe_.steps.cend() ? u"?"_s : QString::number(step->order);
    BannerRequest request;
    request.text = timerFinishedText(number);
    request.primary = true;
    if (showBanner_)
        showBanner_(std::move(request));
    else
        BannerQueue::instance().show(std::move(request));
}

QCoro::Task<bool> CookbookCookModeState::finish()
{
    if (finishing_)
        co_return false;
    finishing_ = true;
    // The screen may close while the recording is under way. The guard, the repository copy and
    // the id live in the coroutine, so nothing after the wait needs this object to exist.
    QPointer<CookbookCookModeState> self(this);
    const RecipeRepository repo = repo_;
    const QString id = recipe_.id;
    std::exception_ptr failure;
    try {
        co_await repo.recordCooked(id);
    } catch (...) {
        // Kept rather than handled here, so that success and failure share the lines that clear
        // the flag and return.
        failure = std::current_exception();
    }
    if (failure)
        log::logFailure(log::recipes(), u"CookbookCookModeState.finish", failure);
    // Cleared after a failure as well, which lets the cook press the button again.
    if (self)
        finishing_ = false;
    co_return !failure;
}

QString CookbookCookModeState::fmtSeconds(int seconds)
{
    // Negative input reads as "00:00"; 125 gives 2 and 5, padded to "02:05".
    const int whole = std::max(0, seconds);
    return u"%1:%2"_s.arg(whole / 60, 2, 10, QChar(u'0')).arg(whole % 60, 2, 10, QChar(u'0'));
}

QString CookbookCookModeState::timerFinishedText(const QString& stepNumber)
{
    return u"⏰ Timer finished for step "_s + stepNumber + u"!"_s;
}

QString CookbookCookModeState::noStepsText()
{
    return u"No steps to guide."_s;
}

QString CookbookCookModeState::completeTitle()
{
    return u"Enjoy your meal!"_s;
}

QString CookbookCookModeState::completeMessage(const QString& title)
{
    return u"Cooking complete! \""_s + title + u"\" has been recorded."_s;
}

} // namespace orvello
