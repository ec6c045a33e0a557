/*
 * Holds the fixed Dutch sentences of device synchronisation, grouped by the step they belong to.
 * The pairing and safety copy code copies a sentence into a std::string and returns it as a user
 * error. Each constant views a string literal, so it stays valid for the whole run. Several
 * sentences promise that data was kept or that nothing was overwritten; a caller may return those
 * only at a point where that is true.
 */
#pragma once
// The sentences of device synchronisation, in one place. They reach the page unchanged.
#include <string_view>

namespace tessaryn::device_sync::sentences {

// Connection record and slots.
inline constexpr std::string_view kConfigDamaged =
    "De lokale synchronisatieverbinding is beschadigd. Je administratie is behouden.";
// Asks the user to link a device first; kAlreadyLinked covers the opposite state.
inline constexpr std::string_view kNotLinked = "Koppel deze administratie eerst aan je andere apparaat.";
inline constexpr std::string_view kConfigNotSaved = "De verbinding kon niet worden bewaard.";
// Says only that synchronisation is busy for the moment. kBusy is more precise: a synchronisation
// is already running and the user should wait for it to end.
inline constexpr std::string_view kSlotBusy = "De synchronisatie is tijdelijk bezet.";

// Command frame.
inline constexpr std::string_view kBusy = "Er loopt al een synchronisatie. Wacht tot deze klaar is.";
inline constexpr std::string_view kNoAction = "Kies een synchronisatieactie.";
inline constexpr std::string_view kUnknownAction = "Deze synchronisatieactie wordt niet ondersteund.";
// Speaks of linking and unlinking devices only, so it would mislead as the refusal of another
// action.
inline constexpr std::string_view kManagingParentOnly = "Alleen de beheerouder koppelt en ontkoppelt apparaten.";
inline constexpr std::string_view kEnableConsent = "Bevestig eerst de optionele, versleutelde synchronisatie.";
inline constexpr std::string_view kAlreadyLinked = "Deze administratie is al gekoppeld.";
// Concerns saving the details of an earlier link, whereas kConfigNotSaved is about the connection
// itself.
inline constexpr std::string_view kArchiveNotSaved = "De eerdere koppelgegevens konden niet worden bewaard.";
inline constexpr std::string_view kPreferenceInvalid = "Kies een geldige synchronisatievoorkeur.";
inline constexpr std::string_view kRevokeConfirm = "Bevestig eerst welk apparaat je wilt ontkoppelen.";
// Stopping ends synchronisation as a whole; kRevokeConfirm asks which single device is to be
// unlinked.
inline constexpr std::string_view kStopConfirm = "Bevestig eerst het stoppen van synchronisatie.";

// Service client.
inline constexpr std::string_view kRequestInvalid = "Het synchronisatieverzoek is ongeldig.";
inline constexpr std::string_view kNoDeviceContext = "De apparaatcontext ontbreekt.";
// Means nearly the same as kRequestInvalid, so only the exact wording tells the two refusals apart
// when a user quotes one.
inline constexpr std::string_view kFieldsInvalid = "Ongeldig synchronisatieverzoek.";
inline constexpr std::string_view kAddressInvalid = "Het synchronisatieadres is ongeldig.";
// Blames this version of the program for having no valid address, while kAddressInvalid blames the
// address itself.
inline constexpr std::string_view kAddressNotAllowed = "Deze versie heeft geen geldig synchronisatieadres.";
// Promises that offline changes stay stored locally, so it must not follow a step that discards
// them. kUnavailable makes a similar promise without claiming that the connection is down.
inline constexpr std::string_view kOffline =
    "Geen internetverbinding met de synchronisatiedienst. Je offline wijzigingen blijven lokaal bewaard.";
inline constexpr std::string_view kAnswerInvalid = "De synchronisatiedienst gaf geen geldig antwoord.";
inline constexpr std::string_view kUnavailable =
    "Synchronisatie is tijdelijk niet beschikbaar. Je lokale gegevens blijven bewaard.";
// A marker to put in front of other text, not a sentence. The space at the end separates the two:
// with "X" behind it the result is "SYNC_CONFLICT: X". Code that matches the marker has to change
// along with it.
inline constexpr std::string_view kConflictPrefix = "SYNC_CONFLICT: ";

// Snapshot.
inline constexpr std::string_view kModuleDataInvalid = "De modulegegevens zijn ongeldig.";
inline constexpr std::string_view kDocumentIndexInvalid = "De documentenindex is ongeldig.";
// Three different faults: the document number is absent, it is present but invalid
// (kDocumentIdInvalid), or the vault document itself is missing (kDocumentMissing).
inline constexpr std::string_view kDocumentIdMissing = "Een documentnummer ontbreekt.";
inline constexpr std::string_view kDocumentIdInvalid = "Een documentnummer is ongeldig.";
inline constexpr std::string_view kDocumentMissing = "Een kluisdocument ontbreekt.";
inline constexpr std::string_view kLedgerInvalid = "De administratie is ongeldig.";
// The 96 MB is plain text and does not follow from a constant, so a change of the limit needs a
// change here too.
inline constexpr std::string_view kSnapshotTooLarge =
    "De administratie met documenten is groter dan de synchronisatielimiet van 96 MB. Er is niets overschreven.";
inline constexpr std::string_view kSnapshotNotJson = "Het ontvangen administratiepakket is ongeldig.";
// Speaks of another calculation version that is not taken over; kOtherVersion gives the same
// advice to update both devices, but without that reason.
inline constexpr std::string_view kOtherSchema =
    "Werk beide apparaten bij naar dezelfde versie. Een andere rekenversie wordt niet overgenomen.";
inline constexpr std::string_view kRecordsInvalid = "De synchronisatierecords zijn ongeldig.";
inline constexpr std::string_view kLedgerMissingOrLarge = "De administratie ontbreekt of is te groot.";
// Promises that nothing is overwritten, so the completeness check has to come before the first
// local write.
inline constexpr std::string_view kLedgerIncomplete =
    "De ontvangen administratie is onvolledig. Er wordt niets overschreven.";

// Module records inside a snapshot.
inline constexpr std::string_view kNoModuleBackup = "Dit is geen Tessaryn-moduleback-up.";
// Refuses on the number of records; kDocumentsTooLarge is about the size or completeness of the
// documents.
inline constexpr std::string_view kTooManyRecords = "De moduleback-up bevat te veel records.";
inline constexpr std::string_view kRecordInvalid = "Een back-uprecord is ongeldig of te groot.";
inline constexpr std::string_view kModuleRecordInvalid = "Een modulerecord bevat ongeldige gegevens.";
inline constexpr std::string_view kDocumentNumberInvalid = "Het documentnummer is ongeldig.";
// The Dutch word for key means a storage key here, the name under which a record is kept. In
// kChannelKeyInvalid it means a cryptographic key.
inline constexpr std::string_view kUnknownRecordKey = "Deze back-up bevat een onbekende opslagsleutel.";
inline constexpr std::string_view kBackupIndexInvalid = "De documentenindex in de back-up is ongeldig.";
inline constexpr std::string_view kIndexTooLarge = "De documentenindex is te groot.";
// A document listed twice and one that is absent (kDocumentAbsent) are opposite faults in the same
// backup, so each has its own sentence.
inline constexpr std::string_view kDocumentTwice = "Een document staat dubbel in de back-up.";
inline constexpr std::string_view kDocumentAbsent = "Een document ontbreekt uit de back-up.";
inline constexpr std::string_view kDocumentDamaged = "Een document in de back-up is beschadigd.";
inline constexpr std::string_view kDocumentMetadata = "Een document heeft ongeldige metadata.";
inline constexpr std::string_view kDocumentsTooLarge = "De documentenback-up is te groot of onvolledig.";

// Package.
inline constexpr std::string_view kPackageNotPrepared = "Het administratiepakket kon niet worden voorbereid.";
// Preparing and finishing a package have separate sentences, which shows at which end the packing
// failed.
inline constexpr std::string_view kPackageNotFinished = "Het administratiepakket kon niet worden afgerond.";
// Pairing uses it as well: open_invitation_plaintext returns it when the key decodes to fewer than
// 32 bytes, so 31 bytes are refused.
inline constexpr std::string_view kChannelKeyInvalid = "De administratiesleutel is ongeldig.";
inline constexpr std::string_view kEncryptFailed = "De administratie kon niet worden versleuteld.";
inline constexpr std::string_view kRevisionMissing = "De synchronisatieversie ontbreekt.";
inline constexpr std::string_view kPackageOtherVersion =
    "Het synchronisatiepakket is ongeldig of hoort bij een andere versie.";
// Also returned by unwrap_channel_key when the wrapped value is not an object or its nonce is
// absent or not a string, although the text speaks of a package.
inline constexpr std::string_view kNonceMissing = "De pakketbeveiliging ontbreekt.";
// The pairing code has its own sentence for a nonce of the wrong length, kWrapNonceInvalid.
inline constexpr std::string_view kNonceInvalid = "Ongeldige pakketbeveiliging.";
// Names two causes, a changed package or another administration, because a failed authentication
// check cannot tell which of them applies.
inline constexpr std::string_view kAuthFailed =
    "De synchronisatiecontrole is mislukt. Dit pakket is gewijzigd of hoort bij een andere administratie. Er wordt "
    "niets overschreven.";
inline constexpr std::string_view kGzipDamaged = "Het administratiepakket is beschadigd.";
// Concerns the size after unpacking. A package can be small enough when packed and still be
// refused here, so kPackageTooLarge does not cover this case.
inline constexpr std::string_view kInflatedTooLarge = "Het uitgepakte administratiepakket is te groot.";
inline constexpr std::string_view kPlaintextInvalid = "Het administratiepakket is ongeldig.";
inline constexpr std::string_view kCommitIdInvalid = "Het wijzigingsnummer van de administratie is ongeldig.";
inline constexpr std::string_view kContentsMissing = "De administratie ontbreekt.";
inline constexpr std::string_view kBase64TooLarge = "Het beveiligde pakket is te groot.";
inline constexpr std::string_view kBase64Invalid = "Het beveiligde pakket is ongeldig.";

// Pairing cryptography.
inline constexpr std::string_view kKeyGenFailed = "De apparaatbeveiliging kon niet worden gestart.";
// About this device's own key: new_pairing_key_pair returns it when the public point cannot be
// exported in the expected form. kPeerKeyInvalid is for a key from the other device that has the
// wrong length.
inline constexpr std::string_view kPublicKeyFailed = "De apparaatbeveiliging is ongeldig.";
inline constexpr std::string_view kPeerKeyInvalid = "De openbare apparaatsleutel is ongeldig.";
// Covers the failures in derive_pair_key from importing the peer's point up to the shared secret,
// a null private key included. From the HKDF step on, kDeriveFailed applies.
inline constexpr std::string_view kAgreementFailed = "De apparaten konden geen veilige verbinding maken.";
inline constexpr std::string_view kDeriveFailed = "De apparaatsleutel kon niet worden afgeleid.";
// For a pairing key of the wrong length; when unwrap_channel_key gets no key, it returns
// kDeviceKeyMissing instead.
inline constexpr std::string_view kPairKeyInvalid = "Ongeldige apparaatsleutel.";
inline constexpr std::string_view kWrapFailed = "De administratiecode kon niet worden overgedragen.";
inline constexpr std::string_view kWrapNonceInvalid = "De apparaatbevestiging is ongeldig.";
inline constexpr std::string_view kInvitationMissing = "De beveiligde uitnodiging ontbreekt.";
// unwrap_channel_key returns this both for sealed data shorter than the tag and for a failed
// decryption.
inline constexpr std::string_view kCodesMismatch = "De apparaatcodes horen niet bij elkaar. Er wordt niets gekoppeld.";
inline constexpr std::string_view kInvitationInvalid = "De beveiligde uitnodiging is ongeldig.";
// Unknown members are checked before the key is looked for, so an invitation {"y": 1} gets this
// sentence and not kChannelKeyMissing.
inline constexpr std::string_view kInvitationUnknownFields = "De beveiligde uitnodiging bevat onbekende velden.";
inline constexpr std::string_view kChannelKeyMissing = "De administratiesleutel ontbreekt.";

// Exchange, push and review.
inline constexpr std::string_view kStopped = "Synchronisatie is gestopt. Je lokale administratie blijft beschikbaar.";
inline constexpr std::string_view kOlderServer = "Een oudere serverstand wordt niet overgenomen. Controleer de verbinding.";
inline constexpr std::string_view kOtherVersion =
    "Werk beide apparaten bij naar dezelfde versie voordat je verder synchroniseert.";
inline constexpr std::string_view kChunksMissing = "De versleutelde pakketonderdelen ontbreken.";
inline constexpr std::string_view kChunkNameInvalid = "Een pakketcontrole is ongeldig.";
inline constexpr std::string_view kChunkMissing = "Een pakketonderdeel ontbreekt.";
// Promises that nothing is taken over, so a chunk has to be checked before its contents are used.
inline constexpr std::string_view kChunkChanged = "Een pakketonderdeel is gewijzigd. Er wordt niets overgenomen.";
inline constexpr std::string_view kPackageTooLarge = "Het synchronisatiepakket is te groot.";
inline constexpr std::string_view kCommitIdMissing = "Het wijzigingsnummer ontbreekt.";
inline constexpr std::string_view kCommitMismatch = "De synchronisatiebevestiging hoort niet bij deze wijziging.";
inline constexpr std::string_view kChoiceMissing = "Kies welke stand je wilt behouden.";
inline constexpr std::string_view kReviewExpired = "Dit synchronisatievoorstel is verlopen. Controleer opnieuw.";
inline constexpr std::string_view kReviewOtherAccount = "Dit voorstel hoort bij een ander lokaal account.";
// Promises that both versions are kept, which holds only if the side that loses the choice is
// stored before it is replaced.
inline constexpr std::string_view kConflictConfirm =
    "Bekijk eerst beide versies en bevestig je keuze. Beide versies worden veilig bewaard.";
inline constexpr std::string_view kLocalChangedSinceReview =
    "Er zijn nieuwe lokale wijzigingen. Controleer beide versies opnieuw.";
// The other device changed during the review; kLocalChangedSinceReview is the same situation on
// this device.
inline constexpr std::string_view kRemoteMoved = "Het andere apparaat is opnieuw gewijzigd. Controleer het voorstel opnieuw.";
inline constexpr std::string_view kChoiceUnavailable = "Kies een beschikbare administratieversie.";

// Statistics and differences.
inline constexpr std::string_view kLocalStateInvalid = "De lokale stand is ongeldig.";
inline constexpr std::string_view kRemoteStateInvalid = "De ontvangen stand is ongeldig.";
// The four ledger sentences combine local or received with missing or invalid. A mix-up would send
// the user to the wrong device.
inline constexpr std::string_view kLocalLedgerMissing = "De lokale administratie ontbreekt.";
inline constexpr std::string_view kLocalLedgerInvalid = "De lokale administratie is ongeldig.";
inline constexpr std::string_view kRemoteLedgerMissing = "De ontvangen administratie ontbreekt.";
inline constexpr std::string_view kRemoteLedgerInvalid = "De ontvangen administratie is ongeldig.";

// Safety copies.
inline constexpr std::string_view kCopyFolderFailed =
    "De veiligheidskopie kon niet worden gemaakt. Er wordt niets vervangen.";
inline constexpr std::string_view kCopyFileFailed = "De veiligheidskopie kon niet worden gemaakt.";
// make_safety_copy returns this when a write fails after the create stage. A failure to create the
// file gives kCopyFileFailed, one to create the folder kCopyFolderFailed.
inline constexpr std::string_view kCopyWriteFailed = "De veiligheidskopie kon niet volledig worden bewaard.";
// In config_for_channel the refused value is a channel id, although the text speaks of a copy
// number.
inline constexpr std::string_view kCopyIdInvalid = "Het kopienummer is ongeldig.";
// The archived record was found but could not be parsed; a record that is not found gets a
// sentence from the common set.
inline constexpr std::string_view kArchiveInvalid = "De eerdere koppelgegevens zijn ongeldig.";

// Listing and restoring safety copies.
inline constexpr std::string_view kCopyUnavailable = "Een veiligheidskopie is niet beschikbaar.";
// Announces that a new copy keeps the current state, so that copy has to exist before anything is
// put back.
inline constexpr std::string_view kRestoreConfirm =
    "Bevestig eerst dat deze eerdere stand op dit apparaat wordt teruggezet. Een nieuwe veiligheidskopie bewaart je "
    "huidige stand.";
inline constexpr std::string_view kCopyChoose = "Kies een veiligheidskopie.";
inline constexpr std::string_view kCopyMissing = "De veiligheidskopie ontbreekt.";
inline constexpr std::string_view kCopyInvalid = "De veiligheidskopie is ongeldig.";
inline constexpr std::string_view kCopyUnreadable = "De veiligheidskopie kan niet worden gelezen.";
inline constexpr std::string_view kCopyDamaged = "De veiligheidskopie is beschadigd.";
inline constexpr std::string_view kCopyChannelMissing = "De kopieverbinding ontbreekt.";
inline constexpr std::string_view kCopyDataMissing = "De versleutelde kopie ontbreekt.";
inline constexpr std::string_view kCopyCommitMissing = "De kopiecontrole ontbreekt.";

// Applying a received administration.
inline constexpr std::string_view kLocalChanged =
    "Er zijn ondertussen nieuwe lokale wijzigingen. Controleer het synchronisatievoorstel opnieuw; niets is "
    "overschreven.";
// Names the ledger, module data and children's data together, where kLocalChanged speaks of local
// changes in general.
inline constexpr std::string_view kChangedWhileWaiting =
    "De administratie, modulegegevens of kindergegevens zijn ondertussen gewijzigd. Controleer het voorstel "
    "opnieuw; niets is overschreven.";
inline constexpr std::string_view kStoreBusy = "De lokale opslag is tijdelijk bezet.";
// The names of this and the next two follow the steps of one query, prepare, bind and read a row,
// so the sentence shows where it failed. The child account sentences follow the same pattern.
inline constexpr std::string_view kModuleQueryPrepare = "De moduleopslag kon niet worden gecontroleerd.";
inline constexpr std::string_view kModuleQueryBind = "De moduleopslag is niet beschikbaar.";
inline constexpr std::string_view kModuleQueryRow = "De moduleopslag is ongeldig.";
inline constexpr std::string_view kModuleDelete = "De moduleopslag kon niet worden bijgewerkt.";
inline constexpr std::string_view kRevisionTooLarge = "De lokale modulerevisie is te groot.";
inline constexpr std::string_view kFamilyLedgerMissing = "De gezinsadministratie ontbreekt.";
inline constexpr std::string_view kFamilyLedgerInvalid = "De gezinsadministratie is ongeldig.";
inline constexpr std::string_view kChildQueryPrepare = "De kinderaccounts konden niet worden gecontroleerd.";
inline constexpr std::string_view kChildQueryBind = "De kinderaccounts zijn niet beschikbaar.";
inline constexpr std::string_view kChildRow = "Een kinderkoppeling is ongeldig.";
inline constexpr std::string_view kSyncStateInvalid = "De synchronisatiestand is ongeldig.";
inline constexpr std::string_view kCommitFailed = "De synchronisatie kon niet worden afgerond.";

// Pairing flow.
inline constexpr std::string_view kInviteOnOwner = "Maak een koppelcode op het hoofdapparaat.";
inline constexpr std::string_view kCodeExpired = "De koppelcode is verlopen. Maak een nieuwe code.";
inline constexpr std::string_view kRequestIdInvalid = "Het koppelverzoek is ongeldig.";
inline constexpr std::string_view kOtherSession = "Het koppelverzoek hoort bij een andere accountsessie.";
// The comment on unwrap_channel_key in the pairing header quotes this text, so the two should
// change together.
inline constexpr std::string_view kDeviceKeyMissing = "De apparaatsleutel ontbreekt.";
inline constexpr std::string_view kNewCode = "Maak een nieuwe koppelcode.";
inline constexpr std::string_view kRequestChangedMeanwhile = "Het koppelverzoek is ondertussen gewijzigd.";
// The code to compare is the ten digits from pairing_check_code; approving before the comparison
// would defeat its purpose.
inline constexpr std::string_view kApproveConfirm = "Vergelijk en bevestig eerst de controlecode op beide apparaten.";
inline constexpr std::string_view kApproveNoPairing = "Het koppelverzoek is verlopen of gewijzigd.";
inline constexpr std::string_view kCheckBothFirst = "Controleer eerst beide apparaten.";
// Tells the user that the existing state is copied before it is replaced, so joining has to keep
// that order.
inline constexpr std::string_view kJoinConfirm =
    "Bevestig dat dit lokale account aan de andere administratie wordt gekoppeld. De bestaande stand wordt veilig "
    "gekopieerd voordat die wordt vervangen.";
inline constexpr std::string_view kAccountAlreadyLinked = "Dit lokale account is al gekoppeld.";
inline constexpr std::string_view kChannelMissing = "De administratieverbinding ontbreekt.";
inline constexpr std::string_view kRequestMissing = "Het koppelverzoek ontbreekt.";
inline constexpr std::string_view kClaimExpired = "Het koppelverzoek is verlopen. Begin opnieuw.";
inline constexpr std::string_view kNoRequest = "Er is geen koppelverzoek.";
// The request belongs to another local account, while kOtherSession is about another session of an
// account.
inline constexpr std::string_view kClaimOtherAccount = "Dit koppelverzoek hoort bij een ander lokaal account.";
inline constexpr std::string_view kRequestChanged = "Het koppelverzoek is gewijzigd.";

}  // namespace tessaryn::device_sync::sentences
