/*
 * Holds the string keys under which services are registered and looked up, with a table fixing the
 * order for the first group. PluginRegistry compares names exactly, so both sides should use these
 * constants rather than retyped text. They are plain char pointers: comparing two with == compares
 * addresses, not text.
 */
#pragma once

#include <QString>
#include <array>

namespace platform::plugins {

// Plugin names, in the order the host registers them.
inline constexpr const char* kAppLinks = "app_links";
inline constexpr const char* kAudioPlayback = "audio_playback";
inline constexpr const char* kDocumentStore = "document_store";
inline constexpr const char* kConnectivity = "connectivity";
inline constexpr const char* kFileDialogs = "file_dialogs";
inline constexpr const char* kAuth = "auth";
inline constexpr const char* kCore = "core";
inline constexpr const char* kObjectStorage = "object_storage";
inline constexpr const char* kSecureStorage = "secure_storage";
inline constexpr const char* kTimeZone = "timezone";
inline constexpr const char* kGallerySaver = "gallery_saver";
inline constexpr const char* kGeolocation = "geolocation";
inline constexpr const char* kLocalAuth = "local_auth";
inline constexpr const char* kPrinting = "printing";
inline constexpr const char* kAudioRecorder = "audio_recorder";
inline constexpr const char* kShare = "share";
inline constexpr const char* kSpeechToText = "speech_to_text";
inline constexpr const char* kUrlLauncher = "url_launcher";

// The size is written out: a nineteenth name without raising 18 fails to compile, while raising it
// without adding a name leaves a null pointer at the end. Order matters because the registry
// releases services in reverse.
inline constexpr std::array<const char*, 18> kRegistrationOrder = {
    kAppLinks, kAudioPlayback, kDocumentStore, kConnectivity, kFileDialogs, kAuth,
    kCore, kObjectStorage, kSecureStorage, kTimeZone, kGallerySaver, kGeolocation,
    kLocalAuth, kPrinting, kAudioRecorder, kShare, kSpeechToText, kUrlLauncher,
};

// Further services, registered after the table above.
inline constexpr const char* kHttp = "http";
// Not in kRegistrationOrder, so a loop over that table misses this group.
inline constexpr const char* kDevice = "device";
inline constexpr const char* kPushMessaging = "push_messaging";
inline constexpr const char* kLocalNotifications = "local_notifications";
inline constexpr const char* kMail = "mail";
inline constexpr const char* kFunctions = "functions";
inline constexpr const char* kPreferences = "preferences";

} // namespace platform::plugins
