/*
 * Holds the Dutch texts that the update code shows to the user, as compile-time constants shared
 * by the checks, the feed, the download and the status. Callers copy a text into a std::string
 * when they build an error or a JSON message. Since the page receives the text itself and no
 * separate error code, changing the wording changes what the commands answer.
 */
#pragma once
// Every sentence of the self-update, in one place; tests compare them byte for byte.
#include <string_view>

namespace tessaryn::updating::sentences {

// Status messages of desktop_update_check.
inline constexpr std::string_view kBankTestManual = "Deze afzonderlijke banktestversie krijgt handmatig updates.";
// Used twice: as the message of an idle status and as the refusal of a second installation.
inline constexpr std::string_view kAlreadyRunning = "Er wordt al een update uitgevoerd.";
inline constexpr std::string_view kUpToDate = "Je gebruikt de nieuwste versie van Tessaryn.";

// The feed.
inline constexpr std::string_view kFeedNoAnswer =
    "Er kon niet op updates worden gecontroleerd. Controleer je internetverbinding en probeer later opnieuw.";
// For an answer outside 200 to 299, whereas the sentence above is for a request that got no
// answer.
inline constexpr std::string_view kFeedUnavailable =
    "De updateservice is tijdelijk niet beschikbaar. Je kunt Tessaryn gewoon blijven gebruiken.";
// The body was not JSON at all; kManifestInvalid is for JSON that lacks a required field or holds
// one of the wrong type.
inline constexpr std::string_view kFeedNotJson = "De updateservice gaf geen geldig updateoverzicht.";
// The public key could not be decoded or parsed.
inline constexpr std::string_view kUpdaterNotStarted = "De updatebeveiliging kon niet worden gestart.";
inline constexpr std::string_view kManifestInvalid = "Het updateoverzicht is ongeldig of onvolledig.";
// Concerns an empty or overlong signature text, found before the download; a signature that fails
// against the bytes gives kSignatureMismatch.
inline constexpr std::string_view kNoValidSignature = "De update bevat geen geldige ondertekening.";

// Versions.
inline constexpr std::string_view kCurrentVersionInvalid = "De huidige appversie is ongeldig.";
inline constexpr std::string_view kOfferedVersionInvalid = "De aangeboden updateversie is ongeldig.";
// Covers pre-releases as well as equal and older versions.
inline constexpr std::string_view kOnlyNewerStable = "Alleen een nieuwere stabiele Tessaryn-versie kan worden geïnstalleerd.";
// The feed now offers a different version from the one the user confirmed.
inline constexpr std::string_view kUpdateChanged =
    "De beschikbare update is gewijzigd. Controleer opnieuw en bevestig de nieuwe versie.";

// The installer address.
inline constexpr std::string_view kAddressInvalid = "Het updateadres is ongeldig.";
// One sentence for every broken address rule, be it scheme, host, port or path; kAddressInvalid is
// left for text that does not parse.
inline constexpr std::string_view kAddressUntrusted = "De update staat niet op het vertrouwde Tessaryn-downloadadres.";

// The installation.
inline constexpr std::string_view kNoLongerAvailable = "Deze update is niet meer beschikbaar. Controleer opnieuw op updates.";
inline constexpr std::string_view kDownloadNoAnswer = "Het updatebestand kon niet worden gedownload. Probeer later opnieuw.";
inline constexpr std::string_view kDownloadUnavailable = "Het updatebestand is tijdelijk niet beschikbaar.";
// Given both for a stated length over the limit and for a body that grows past it.
inline constexpr std::string_view kDownloadTooLarge = "Het updatebestand is groter dan toegestaan.";
// Reading the body failed for a reason other than its size.
inline constexpr std::string_view kDownloadIncomplete = "Het updatebestand is onvolledig gedownload. Probeer opnieuw.";
inline constexpr std::string_view kNotAnInstaller = "De download is geen geldig Windows-installatiebestand.";
inline constexpr std::string_view kSignatureMismatch =
    "De update is beschadigd of de ondertekening klopt niet. De installatie is tegengehouden; je huidige Tessaryn "
    "blijft behouden.";
// A build that cannot start the Windows installer says so before anything is downloaded.
inline constexpr std::string_view kInstallerNotOnThisSystem =
    "Deze Linux-versie van Tessaryn kan de Windows-installatie niet starten. Download de nieuwe versie via de "
    "downloadpagina; je huidige versie en lokale gegevens blijven behouden.";
// Comes after a verified download, when the starter reports a failure.
inline constexpr std::string_view kInstallerNotStarted =
    "De Windows-installatie kon niet worden gestart. Je huidige versie en lokale gegevens blijven behouden.";

}  // namespace tessaryn::updating::sentences
