#pragma once
// The shared host helpers' sentences and the fixed sentences several modules make with `user_error`, in one
// place. They reach the page unchanged; tests compare them byte for byte.
#include <string_view>

namespace tessaryn::common::sentences {

// The HTTPS client and the capped reader.
inline constexpr std::string_view kSecureConnectionFailed = "De beveiligde verbinding kon niet worden gestart.";
inline constexpr std::string_view kResponseTooLarge = "De serverreactie is te groot.";
inline constexpr std::string_view kResponseIncomplete = "De serverreactie is onvolledig.";

// Opening an address in the user's default program.
inline constexpr std::string_view kBrowserFailed =
    "Je browser kon niet worden geopend. Controleer of Windows een standaardbrowser heeft.";

// Fixed sentences made with `user_error` by their modules.
inline constexpr std::string_view kLinkWithoutDomain = "De verwijzing heeft geen geldig domein.";      // support links
inline constexpr std::string_view kLockoutNotSaved = "De inlogbeveiliging kon niet worden bewaard.";    // unlocking
inline constexpr std::string_view kCopyOfOtherAdministration =
    "Deze kopie hoort bij een andere administratie.";                                                // device sync
inline constexpr std::string_view kOldJsonBackupInvalidText = "De oude JSON-back-up bevat ongeldige tekst.";  // backup pick
inline constexpr std::string_view kBackupSelectionNotSaved = "De back-upselectie kon niet worden bewaard.";   // backup pick

}  // namespace tessaryn::common::sentences
