/*
 * Holds the fixed Dutch texts that the store's code returns as its errors, as compile-time views
 * that need no set-up and no freeing. Code picks a constant by the kind of failure, so two causes
 * that share a constant look the same to the user.
 */
#pragma once
// Every sentence of the encrypted store, in one place. Tests compare them byte for byte.
#include <string_view>

namespace tessaryn::vault::sentences {

// Sealed blobs.
inline constexpr std::string_view kSealFailed = "De lokale gegevens konden niet worden beveiligd.";
// For bytes that cannot be a sealed blob at all: shorter than 29 bytes, or a first byte other than
// 1.
inline constexpr std::string_view kBlobInvalid = "De lokale beveiligde gegevens zijn ongeldig.";
// Shared by a wrong key length, a wrong output size and a failed decryption, so the text does not
// tell which of them happened.
inline constexpr std::string_view kBlobForeign =
    "Deze gegevens horen niet bij dit account of de ingevoerde toegangscode klopt niet.";

// Database set-up.
inline constexpr std::string_view kDatabaseOpenFailed = "De lokale database kon niet worden geopend.";
inline constexpr std::string_view kDatabaseSettingsFailed = "De lokale database kon niet worden ingesteld.";
inline constexpr std::string_view kDatabasePrepareFailed = "De lokale database kon niet worden voorbereid.";
inline constexpr std::string_view kMigrationCheckFailed = "De accountgegevens konden niet worden gecontroleerd.";
// Promises that nothing was removed, so it fits only a failure that leaves the existing data in
// place.
inline constexpr std::string_view kMigrationFailed =
    "De accountgegevens konden niet worden bijgewerkt. Er is niets verwijderd.";

// Record store.
inline constexpr std::string_view kRecordReadFailed = "De accountadministratie kon niet worden gelezen.";
inline constexpr std::string_view kRecordNotText = "De administratie bevat ongeldige tekst.";
inline constexpr std::string_view kRecordTooLarge = "De administratie is te groot om te bewaren.";
// Points the user to a back-up and to disk space, so it suits a failed write; a record refused for
// its size has kRecordTooLarge.
inline constexpr std::string_view kRecordWriteFailed =
    "Opslaan op deze computer is niet gelukt. Maak een back-up en controleer de vrije schijfruimte.";

// Sessions and guards.
inline constexpr std::string_view kStorageUnavailable = "De lokale opslag is niet beschikbaar.";
// Given both when no session is open and when the token does not match the open one.
inline constexpr std::string_view kSessionInvalid =
    "Dit lokale account is vergrendeld of de sessie is gewijzigd. Ontgrendel het account opnieuw.";
// The guards return this only after the token and the household access have passed.
inline constexpr std::string_view kParentOnly = "Deze functie is alleen beschikbaar in het ontgrendelde ouderaccount.";

// Household access of a second parent.
inline constexpr std::string_view kHouseholdAccessChangedPrefix = "TESSARYN_HOUSEHOLD_ACCESS_CHANGED: ";
// States a withdrawal as fact; a check that could not be completed has kHouseholdAccessCheckFailed
// instead.
inline constexpr std::string_view kHouseholdAccessWithdrawn =
    "Je toegang tot deze gezamenlijke administratie is ingetrokken. De huishoudgegevens blijven bewaard.";
inline constexpr std::string_view kHouseholdAccessCheckFailed = "De huishoudtoegang kon niet worden gecontroleerd.";

// Installation identity.
inline constexpr std::string_view kIdentityReadFailed = "De lokale installatiegegevens konden niet worden gelezen.";
inline constexpr std::string_view kIdentityDamaged = "De lokale installatiegegevens zijn beschadigd.";
inline constexpr std::string_view kIdentityWriteFailed = "De lokale installatiegegevens konden niet worden bewaard.";

// Account listing and the bootstrap snapshot.
inline constexpr std::string_view kAccountsLoadFailed = "De lokale accounts konden niet worden geladen.";
inline constexpr std::string_view kAccountsInvalid = "De lokale accountgegevens zijn ongeldig.";
// A label shown in place of a name, not an error, hence no full stop.
inline constexpr std::string_view kNameUnavailable = "Naam niet beschikbaar";

// Birth date of an adult account.
inline constexpr std::string_view kAdultAgeRequired =
    "Maak een kinder- of jongerenaccount vanuit het ouderaccount bij Gezin. Een eigen volwassenenadministratie "
    "is vanaf 18 jaar.";

}  // namespace tessaryn::vault::sentences
