/*
 * Holds Dutch user texts for the household code as compile-time views on string literals. Callers
 * such as read_link, unlock_household_access and the table creators copy a text into a std::string
 * and pass it to user_error. Limits named in a text are plain characters, so they do not follow a
 * limit that is changed elsewhere.
 */
#pragma once
// Every sentence of the family and household module, in one place. Tests compare them byte for byte.
#include <string_view>

namespace tessaryn::household::sentences {

// Tables.
inline constexpr std::string_view kChildTableFailed = "De lokale gezinskoppeling kon niet worden voorbereid.";
// Returned by create_household_links_table when its statement fails; kChildTableFailed is the
// counterpart for child_profiles.
inline constexpr std::string_view kHouseholdTableFailed = "De lokale huishoudkoppeling kon niet worden voorbereid.";

// Birth dates.
inline constexpr std::string_view kBirthDateInvalid = "Vul een geldige geboortedatum in.";
// For a date that is well formed but too old or in the future: with 125 years as the limit, a date
// 130 years back belongs here.
inline constexpr std::string_view kBirthDateOutOfRange = "Kies een geboortedatum in de afgelopen 125 jaar.";

// Second parents.
inline constexpr std::string_view kHouseholdAccessReadFailed = "De huishoudtoegang kon niet worden gelezen.";
// For a link that exists but is not active. An account without a link gets no sentence, because
// unlock_household_access then succeeds.
inline constexpr std::string_view kHouseholdAccessRevoked = "De toegang tot dit huishouden is ingetrokken.";
// Covers an unwrapped key that is not 32 bytes long; a failed unwrap returns the error of the
// vault call instead.
inline constexpr std::string_view kHouseholdKeyInvalid = "De huishoudsleutel is ongeldig.";
// Used when the link names an owner that find_adult_account_by_id does not find.
inline constexpr std::string_view kSharedAdministrationGone = "De gedeelde administratie bestaat niet meer.";

// Activity log and overview.
inline constexpr std::string_view kActivityNotSaved = "De lokale activiteit kon niet worden bewaard.";
// Speaks of accounts that could not be read, while kParentsInvalid speaks of invalid ones, so the
// two are not interchangeable.
inline constexpr std::string_view kParentsReadFailed = "De ouderaccounts konden niet worden gelezen.";
inline constexpr std::string_view kParentsInvalid = "De ouderaccounts zijn ongeldig.";

// Child accounts: key wraps and records.
inline constexpr std::string_view kChildNotOwned = "Dit kinderaccount hoort niet bij dit ouderaccount.";
inline constexpr std::string_view kChildKeyInvalid = "De kinderaccountsleutel is ongeldig.";
inline constexpr std::string_view kAccessNotPrepared = "De toegang kon niet worden voorbereid.";
// Addressed to the child and sends them to the parent, unlike kChildNotOwned, which talks about
// the child account.
inline constexpr std::string_view kAskParentToUpdate = "Vraag je ouder om jouw kinderaccount bij te werken.";
inline constexpr std::string_view kChildAccountUnreadable = "Je kinderaccount kon niet worden gelezen.";

// Child account commands.
inline constexpr std::string_view kPickValidMember = "Kies een geldig gezinslid.";
inline constexpr std::string_view kSaveFamilyFirst = "Bewaar eerst je gezinsgegevens.";
inline constexpr std::string_view kFamilyLedgerInvalid = "De gezinsadministratie is ongeldig.";
inline constexpr std::string_view kPickChildMember = "Kies een bestaand gezinslid met de rol Kind.";
// Also promises that the birth date stays local, so code that sends it elsewhere would make this
// text untrue.
inline constexpr std::string_view kChildBirthDateMissing =
    "Vul eerst de geboortedatum van dit kind of deze jongere in. Die blijft alleen lokaal bewaard.";
inline constexpr std::string_view kAccountCountFailed = "Het aantal accounts kon niet worden gecontroleerd.";
// The maximum of 100 is written out here and again in kParentNameOrRoom; a new limit needs both
// texts changed.
inline constexpr std::string_view kTooManyLocalAccounts = "Op deze installatie zijn maximaal 100 lokale accounts mogelijk.";
inline constexpr std::string_view kChildNameMissing = "Vul eerst de naam van het kind in.";
// The clash is with any local account, so a parent's name counts as well as a sibling's.
inline constexpr std::string_view kChildNameTaken =
    "Er bestaat al een lokaal account met deze naam. Kies een unieke gezinsnaam.";
// An inclusive range: 1 and 80 characters fit the rule, 0 and 81 do not. kParentNameRule gives the
// same range for parents.
inline constexpr std::string_view kChildNameRule = "Gebruik een kindernaam van 1 tot 80 tekens.";
inline constexpr std::string_view kStorageBusy = "De lokale opslag is bezet.";
inline constexpr std::string_view kChildNotCreated = "Het kinderaccount kon niet worden gemaakt.";
inline constexpr std::string_view kChildExists = "Dit kind heeft al een eigen account.";
// Speaks of saving, where kChildNotCreated speaks of making the account, so the user can tell
// which stage failed.
inline constexpr std::string_view kChildNotCommitted = "Het kinderaccount kon niet veilig worden bewaard.";
inline constexpr std::string_view kSecurityNotPrepared = "De beveiliging kon niet worden voorbereid.";
inline constexpr std::string_view kChildAccessNotSaved = "De nieuwe kindertoegang kon niet worden bewaard.";
inline constexpr std::string_view kChildDataNotRemoved = "De kindergegevens konden niet worden verwijderd.";
inline constexpr std::string_view kChildLinkNotRemoved = "De gezinskoppeling kon niet worden verwijderd.";
inline constexpr std::string_view kChildAccountNotRemoved = "Het kinderaccount kon niet worden verwijderd.";
inline constexpr std::string_view kRemoveNotFinished = "Het verwijderen kon niet worden afgerond.";
// Says loaded, where kChildAccountsReadFailed says read; an exact comparison keeps the two apart.
inline constexpr std::string_view kChildAccountsLoadFailed = "De kinderaccounts konden niet worden geladen.";

// Child projection.
inline constexpr std::string_view kChildLinksReadFailed = "De gezinskoppelingen konden niet worden gelezen.";
inline constexpr std::string_view kChildLinkInvalid = "Een gezinskoppeling is ongeldig.";

// Child journal and profile.
inline constexpr std::string_view kJournalInvalid = "Je spaaroverzicht is ongeldig.";
inline constexpr std::string_view kThemeInvalid = "Kies een geldig thema.";
// Fits the refusal of the 31st wish, since the text allows 30.
inline constexpr std::string_view kTooManyWishes = "Je kunt maximaal 30 eigen spaarwensen maken.";
inline constexpr std::string_view kWishInvalid = "Vul een geldige spaarwens in.";
// Fits the refusal of the 301st booking, since the text allows 300.
inline constexpr std::string_view kTooManyBookings = "Je kunt maximaal 300 oefenboekingen bewaren.";
inline constexpr std::string_view kBookingInvalid = "Vul een geldige oefenboeking in.";
inline constexpr std::string_view kLessonsTooLarge = "Het oefenoverzicht is te groot.";
inline constexpr std::string_view kLessonAnswerInvalid = "Kies een geldig antwoord op de oefenvraag.";
inline constexpr std::string_view kOwnChildAccountFirst = "Open eerst een eigen kinderaccount.";
// Close to kAskParentToUpdate, but about access instead of the account; swapping them changes what
// the child is told to ask for.
inline constexpr std::string_view kAskParentForAccess = "Vraag je ouder om jouw toegang bij te werken.";
inline constexpr std::string_view kFeatureNotForAge =
    "Vraag je ouder om deze optie voor jouw leeftijd beschikbaar te maken.";
inline constexpr std::string_view kLessonDisabled = "Deze oefening is door je ouder uitgeschakeld.";
// Not an error but a description of the child's own local environment.
inline constexpr std::string_view kChildEnvironment = "Jouw eigen lokale kinderomgeving.";
// Tells the child that the data is kept, so it suits only a refusal that deletes nothing.
inline constexpr std::string_view kChildAccessOutdated =
    "Vraag je ouder om Gezin en jouw toegang bij te werken. Je gegevens blijven bewaard.";

// Children in exported administrations.
inline constexpr std::string_view kBackupLedgerInvalid = "De administratie voor deze back-up is ongeldig.";
inline constexpr std::string_view kChildrenNotIncluded = "De kinderaccounts konden niet worden opgenomen in de back-up.";
inline constexpr std::string_view kChildAccountsReadFailed = "De kinderaccounts konden niet worden gelezen.";

// Second parent commands.
inline constexpr std::string_view kAdultParentOnly = "Een ouderaccount is voor een volwassene vanaf 18 jaar.";
inline constexpr std::string_view kParentNameRule = "Kies een oudernaam van 1 tot 80 tekens.";
inline constexpr std::string_view kOwnerOnlyInvite = "Alleen de oorspronkelijke beheerouder kan een tweede ouder uitnodigen.";
// Names no number, so the text stays right when the maximum changes.
inline constexpr std::string_view kNoParentSlot =
    "Dit huishouden heeft al het maximale aantal ouderaccounts. Trek eerst een toegang in.";
// Joins two causes, a name already in use and a full device, so it does not tell the user which
// one applies.
inline constexpr std::string_view kParentNameOrRoom =
    "Kies een unieke accountnaam; er passen maximaal 100 accounts op deze pc.";
// States that no new account was made, so return it only when nothing was stored or the insert has
// been undone.
inline constexpr std::string_view kParentSlotChanged =
    "De beschikbare ouderplek is ondertussen gewijzigd. Er is geen nieuw account gemaakt.";
inline constexpr std::string_view kParentNameOrRoomChanged = "De accountnaam of beschikbare plek is ondertussen gewijzigd.";
inline constexpr std::string_view kParentNotCreated = "Het ouderaccount kon niet worden aangemaakt.";
inline constexpr std::string_view kHouseholdNotLinked = "De huishoudtoegang kon niet worden gekoppeld.";
inline constexpr std::string_view kParentNotCommitted = "Het ouderaccount kon niet veilig worden bewaard.";
inline constexpr std::string_view kOwnerOnlyRevoke = "Alleen de beheerouder kan toegang van een tweede ouder intrekken.";
inline constexpr std::string_view kRevokeFailed = "De toegang kon niet worden ingetrokken.";
// Fits both a link that was revoked and one that never existed, since neither gives active access.
inline constexpr std::string_view kNoActiveAccess = "Dit ouderaccount heeft geen actieve toegang tot jouw huishouden.";

}  // namespace tessaryn::household::sentences
