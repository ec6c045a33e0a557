/*
 * Holds Dutch user-facing texts as inline constants, so that all source files including the header
 * share one definition of each sentence. They are plain C strings with static storage: code can
 * hand out the pointer without copying or freeing it.
 */
#pragma once
// Every sentence of the close protocol and the operation guard, in one place.
namespace tessaryn::lifecycle::sentences {

inline constexpr const char* kBusy =
    "Rond eerst de geopende account-, back-up- of updatehandeling af. Tessaryn blijft open.";
inline constexpr const char* kInvalidAction = "Deze vensteractie is ongeldig.";
inline constexpr const char* kNoTray =
    "Het systeemvakicoon is niet beschikbaar. Tessaryn blijft zichtbaar; kies Afsluiten of Minimaliseren.";
inline constexpr const char* kAlreadySaving = "Tessaryn bewaart je wijzigingen al. Wacht even.";
inline constexpr const char* kExpired = "Het sluitverzoek is verlopen. Probeer opnieuw; je gegevens zijn behouden.";
inline constexpr const char* kCheckpointFailed =
    "Je laatste wijzigingen konden niet veilig worden gecontroleerd. Tessaryn blijft open.";
inline constexpr const char* kCheckpointBusy =
    "De lokale opslag is nog bezig. Tessaryn blijft open; probeer het over enkele ogenblikken opnieuw.";
inline constexpr const char* kNoMainWindow = "Het hoofdvenster is niet beschikbaar.";
inline constexpr const char* kTrayFailed = "Het venster kon niet naar het systeemvak worden verplaatst.";
inline constexpr const char* kMinimizeFailed = "Het venster kon niet worden geminimaliseerd.";
inline constexpr const char* kPageUnreachable =
    "Tessaryn kon je wijzigingen nog niet controleren. Het venster blijft open.";

// The two preference texts separate the two ways a start-up reading can go wrong. This one is for
// a file that exists but could not be read. The next is for a file that was read but did not
// parse, and it also asks the user to save the choice again, because a save replaces the bad
// content.
inline constexpr const char* kPreferencesUnreadable =
    "Je venstervoorkeur kon niet worden gelezen. Sluiten staat veilig op Afsluiten.";
inline constexpr const char* kPreferencesInvalid =
    "Je venstervoorkeur kon niet worden gelezen. Sluiten staat veilig op Afsluiten; sla je keuze opnieuw op.";

}  // namespace tessaryn::lifecycle::sentences
