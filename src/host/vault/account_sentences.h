/*
 * Holds the Dutch texts shown for local accounts as compile-time views over string literals. The
 * literals live as long as the program, so a view can be handed on freely; account_unlock.cpp and
 * credential_change.cpp copy one into a std::string only when they build a user error. The texts
 * carry no logic: a limit named in a sentence is plain wording and does not follow the code that
 * enforces it. Changing such a limit therefore means changing the sentence and the tests that
 * compare it.
 */
#pragma once
// Every sentence of the local accounts (create, unlock, lock, credential change, pictures), in one place.
// Tests compare them byte for byte.
#include <string_view>

namespace tessaryn::vault::account_sentences {

// New accounts.
inline constexpr std::string_view kMinorAccount =
    "Een kind of jongere krijgt een eigen afgeschermd profiel via het ouderaccount bij Gezin.";
inline constexpr std::string_view kNameRule = "Gebruik een accountnaam van 1 tot 80 tekens.";
inline constexpr std::string_view kLockCurrentFirstToAdd =
    "Vergrendel eerst je huidige account voordat je een account toevoegt.";
// The 100 is part of the text, so it has to be kept equal to the account limit by hand.
inline constexpr std::string_view kTooManyAccounts = "Op deze installatie zijn maximaal 100 lokale accounts mogelijk.";
inline constexpr std::string_view kDuplicateName = "Er bestaat al een lokaal account met deze naam.";
inline constexpr std::string_view kFailuresNotCreated = "De accountbeveiliging kon niet worden aangemaakt.";
inline constexpr std::string_view kAccountNotCreated =
    "Het account kon niet worden aangemaakt. Er is geen bestaande administratie overschreven.";
inline constexpr std::string_view kSessionMissing = "De accountsessie ontbreekt.";

// Credentials and key wraps.
inline constexpr std::string_view kPasswordRule =
    "Gebruik een wachtwoord van minimaal 12 tekens en maximaal 128 UTF-8-bytes.";
// Describes a new PIN. At unlock is_credential_shape looks only at the method and a length of 1 to
// 128 bytes, so a PIN of 5 digits is not refused there with this sentence.
inline constexpr std::string_view kPinRule = "Gebruik een pincode van 6 tot 12 cijfers.";
inline constexpr std::string_view kCredentialsEqual = "Gebruik verschillende waarden voor wachtwoord en pincode.";
inline constexpr std::string_view kDerivationFailed = "De toegangscode kon niet worden verwerkt.";
inline constexpr std::string_view kWrapNotStored = "De accountsleutel kon niet worden bewaard.";
inline constexpr std::string_view kAccountKeyInvalid = "De accountsleutel is ongeldig.";

// Checking a credential and the lock-out.
inline constexpr std::string_view kLoginBusy = "De lokale inlogbeveiliging is tijdelijk bezet.";
inline constexpr std::string_view kAccountNotOpened = "Het lokale account kon niet worden geopend.";
inline constexpr std::string_view kFailuresDamaged = "De accountbeveiliging is beschadigd.";
// First half of a sentence with a number in the middle; the space at its end and the one that
// opens kLockedForSecondsAfter belong to the text. With 30 it reads "Probeer het over 30 seconden
// opnieuw."
inline constexpr std::string_view kLockedForSecondsBefore = "Te veel onjuiste pogingen. Probeer het over ";
inline constexpr std::string_view kLockedForSecondsAfter = " seconden opnieuw.";
inline constexpr std::string_view kLockedNow =
    "Te veel onjuiste pogingen. Wacht minimaal een minuut en probeer het opnieuw.";
// Names both the password and the PIN, so one sentence serves either method.
inline constexpr std::string_view kWrongCredential = "Het wachtwoord of de pincode klopt niet.";
inline constexpr std::string_view kFailuresNotStored = "De inlogbeveiliging kon niet worden bewaard.";
inline constexpr std::string_view kCommitFailed = "De inlogbeveiliging kon niet veilig worden bewaard.";

// Unlock, lock and credential change.
inline constexpr std::string_view kCheckLogin = "Controleer je inloggegevens.";
// Answered by local_account_change_credentials when the method or the length of the current
// credential is out of range, before the vault is locked.
inline constexpr std::string_view kCheckCurrentLogin = "Controleer je huidige inloggegevens.";
// Answered by local_account_unlock while a session is open, whichever account it belongs to.
inline constexpr std::string_view kLockCurrentFirst = "Vergrendel eerst het huidige account.";
inline constexpr std::string_view kAccountUnknown = "Het lokale account bestaat niet.";
// Also the starting value of the result in local_account_change_credentials, where it is
// overwritten before that function returns it.
inline constexpr std::string_view kSessionChanged = "De accountsessie is gewijzigd.";
// Promises that the old codes still work. store_wraps can answer this because it replaces both
// wraps in a single statement.
inline constexpr std::string_view kNewWrapsNotStored =
    "De nieuwe beveiliging kon niet worden bewaard. Je oude codes blijven geldig.";

// Account pictures.
inline constexpr std::string_view kPictureDialogTitle = "Kies je lokale accountafbeelding";
inline constexpr std::string_view kPictureFilterName = "Afbeeldingen";
inline constexpr std::string_view kPictureNotOpened = "De afbeelding kon niet worden geopend.";
inline constexpr std::string_view kPictureNotRead = "De afbeelding kon niet worden gelezen.";
// The 8 MB stands for kMaxPictureFileBytes, 8 x 1024 x 1024 = 8,388,608 bytes.
inline constexpr std::string_view kPictureTooLarge = "Kies een afbeelding van maximaal 8 MB.";
// Differs from kPictureOtherFormat only by the word "geldige", so take care not to swap or merge
// the two.
inline constexpr std::string_view kPictureNotImage = "Kies een geldige PNG-, JPEG- of WebP-afbeelding.";
inline constexpr std::string_view kPictureOtherFormat = "Kies een PNG-, JPEG- of WebP-afbeelding.";
inline constexpr std::string_view kPictureUnsafe =
    "Deze afbeelding kon niet veilig worden geopend. Kies een kleinere of andere afbeelding.";
inline constexpr std::string_view kPictureNotEncoded = "De accountafbeelding kon niet worden verwerkt.";
inline constexpr std::string_view kPictureEncodedTooLarge = "De accountafbeelding is te groot.";
inline constexpr std::string_view kPictureInvalid = "De accountafbeelding is ongeldig.";
inline constexpr std::string_view kPictureNotStored = "De accountafbeelding kon niet worden opgeslagen.";

}  // namespace tessaryn::vault::account_sentences
