/*
 * Holds the Dutch texts that the backup code shows or returns when it refuses. The checks copy a
 * sentence into a UserError, whose message becomes the failure answer to the page. Some sentences
 * repeat limits that are defined as constants in backup_rules.h, so the two must be changed
 * together.
 */
#pragma once
// Every sentence and dialog text of the backup commands, in one place. Tests compare them byte for byte.
#include <string_view>

namespace tessaryn::backup::sentences {

// Backup password and ledger contents.
inline constexpr std::string_view kPasswordRule =
    "Gebruik een apart back-upwachtwoord van minimaal 12 tekens en maximaal 128 UTF-8-bytes.";
// The limit is 15 times 1,048,576, or 15,728,640 bytes.
inline constexpr std::string_view kLedgerTooLarge = "De back-up is groter dan 15 MB.";
inline constexpr std::string_view kLedgerNotJson = "Dit is geen geldige Tessaryn-administratie.";
// Covers a document that is no object, a version other than the integer 1, a missing list and too
// many extra incomes. Export uses it as well as restore.
inline constexpr std::string_view kLedgerIncomplete = "De Tessaryn-administratie is onvolledig. Er is niets vervangen.";

// The sealed file.
inline constexpr std::string_view kNotEncryptedBackup = "Dit is geen geldig versleuteld .tessaryn-back-upbestand.";
inline constexpr std::string_view kVersionUnsupported =
    "Deze back-upversie wordt niet ondersteund. Gebruik een passende Tessaryn-versie.";
inline constexpr std::string_view kFileDamaged = "Het back-upbestand is onvolledig of beschadigd.";
inline constexpr std::string_view kPasswordNotProcessed = "Het back-upwachtwoord kon niet worden verwerkt.";
inline constexpr std::string_view kKeyInvalid = "De back-upsleutel is ongeldig.";
inline constexpr std::string_view kEncryptFailed = "De back-up kon niet worden versleuteld.";
inline constexpr std::string_view kWrongPassword =
    "Het back-upwachtwoord klopt niet of het bestand is beschadigd. Er is niets vervangen.";
// For a file that opened with its password but whose contents are not UTF-8.
inline constexpr std::string_view kBackupNotText = "De back-up bevat ongeldige tekst.";

// Export.
inline constexpr std::string_view kSaveDialogTitle = "Versleutelde Tessaryn-back-up bewaren";
inline constexpr std::string_view kEncryptedFilterName = "Versleutelde Tessaryn-back-up";
// Used twice: as the proposed name when nothing of the suggestion is left, and as the reported
// name of a picked file whose own name is empty or not UTF-8.
inline constexpr std::string_view kDefaultFileStem = "Tessaryn-back-up";
// Given when adding the extension leads to an existing file, which the dialog did not ask about.
inline constexpr std::string_view kAlreadyExists =
    "Dat .tessaryn-bestand bestaat al. Kies het opnieuw in het bewaarvenster om vervangen te bevestigen.";
inline constexpr std::string_view kWrongExtension = "Bewaar de back-up met de extensie .tessaryn.";
// For a failure in the create stage; failures in the other stages get the next sentence.
inline constexpr std::string_view kCreateFailed = "De versleutelde back-up kon niet worden aangemaakt.";
inline constexpr std::string_view kWriteFailed =
    "De versleutelde back-up kon niet volledig worden opgeslagen. Kies een andere plek.";

// Pick.
inline constexpr std::string_view kOpenDialogTitle = "Tessaryn-back-up openen";
inline constexpr std::string_view kLegacyFilterName = "Oude onversleutelde JSON-back-up";
inline constexpr std::string_view kFileOpenFailed = "Het back-upbestand kon niet worden geopend.";
inline constexpr std::string_view kFileCheckFailed = "Het back-upbestand kon niet worden gecontroleerd.";
inline constexpr std::string_view kNotRegularFile = "Kies een gewoon back-upbestand.";
inline constexpr std::string_view kFileReadFailed = "Het back-upbestand kon niet worden gelezen.";
// Passed to the file reader for two of its failure cases.
inline constexpr std::string_view kFileTooLarge = "Het back-upbestand is te groot.";
// The file lacks the magic of a sealed backup and does not have the .json extension either.
inline constexpr std::string_view kChooseKind = "Kies een .tessaryn-back-up of bewust een oude JSON-back-up.";
// Refusal at the pick; kLegacyNotText is its counterpart when the stored copy is checked again on
// restore.
inline constexpr std::string_view kLegacyFileNotText = "De oude JSON-back-up bevat ongeldige tekst.";
// The slot is absent or could not be locked.
inline constexpr std::string_view kSelectionNotStored = "De back-upselectie kon niet worden bewaard.";

// Legacy restore.
inline constexpr std::string_view kConfirmLegacy = "Bevestig eerst dat dit een oude, onversleutelde JSON-back-up is.";
inline constexpr std::string_view kLegacyNotText = "De JSON-back-up bevat ongeldige tekst.";

// The selection.
inline constexpr std::string_view kSelectionUnavailable = "De back-upselectie is niet beschikbaar.";
// One sentence for an expired selection, an unknown token, another session and the wrong kind of
// file, so the answer does not tell which it was.
inline constexpr std::string_view kSelectionExpired =
    "Deze back-upselectie is verlopen of hoort bij een andere sessie. Kies het bestand opnieuw.";
// Given at the last step, when the selection disappeared, expired or was replaced while its
// contents were being checked.
inline constexpr std::string_view kSelectionChanged =
    "Deze back-upselectie is gewijzigd of verlopen. Kies het bestand opnieuw.";

}  // namespace tessaryn::backup::sentences
