/*
 * Counts the registration wizards alive at the moment and lets coroutines wait until that count is
 * back at zero. Each screen adds itself on construction and removes itself on destruction, and the
 * last one to go wakes the waiters.
 */
#include "app/features/auth/registration_wizard_page.h"

#include "app/features/auth/registration_wizard_screen.h"
#include "app/shared/utils/pending_result.h"

#include <vector>

namespace orvello {

namespace {

int& openWizards()
{
    static int count = 0;
    return count;
}

std::vector<PendingResult<bool>>& closeWaiters()
{
    static std::vector<PendingResult<bool>> waiters;
    return waiters;
}

} // namespace

QWidget* buildRegistrationWizardPage()
{
    return new RegistrationWizardScreen(RegistrationWizardServices::defaults());
}

bool registrationWizardOpen()
{
    return openWizards() > 0;
}

QCoro::Task<> registrationWizardClosed()
{
    // Another wizard may open before the waiter runs again: wait until none
    // is open when it does.
    while (registrationWizardOpen()) {
        PendingResult<bool> closed;
        closeWaiters().push_back(closed);
        const std::optional<bool> ignored = co_await closed.wait();
        Q_UNUSED(ignored);
    }
}

void noteRegistrationWizardOpened()
{
    ++openWizards();
}

void noteRegistrationWizardClosed()
{
    if (openWizards() > 0)
        --openWizards();
    if (openWizards() > 0)
        return;
    // The list is emptied before anyone is woken, since a resumed waiter that finds a new wizard
    // open adds itself again, which would upset a loop over the live list.
    std::vector<PendingResult<bool>> waiters = std::move(closeWaiters());
    closeWaiters().clear();
    for (PendingResult<bool>& w : waiters)
        w.resolve(true);
}

} // namespace orvello
