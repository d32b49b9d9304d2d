#pragma once

namespace pellmar {

// What the last successful check found. The order matters: the banner picks
// its texts by position. Only upToDate and windowsUpdate arise on the
// desktop; the others belong to the web and mobile builds.
enum class UpdateStatus { upToDate, webRefresh, androidUpdate, appStoreUpdate, windowsUpdate };

} // namespace pellmar
