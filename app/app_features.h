#pragma once

namespace orvello {

// Lets every feature register its routes and start-up pieces. Called once
// by the start-up steps; calling it again replaces what each feature set,
// so nothing runs twice.
void registerAppFeatures();

} // namespace orvello
