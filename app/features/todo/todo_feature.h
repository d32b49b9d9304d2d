#pragma once

namespace orvello {

// Hangs the preparation of the to-do reminders (their time zone and the
// desktop's notifications) on start-up.
void registerTodoFeature();

} // namespace orvello
