/*
 * Supplies the fixed Dutch texts of the live bank connection as compile-time constants, without
 * any logic. They are grouped by the part that reports them: the bank service client, the stored
 * connection record, the bank operation and the account read. Each view points at a string
 * literal, so it stays valid for the whole program run, and `inline` lets many source files
 * include the header and share one definition. Because the texts are compared byte for byte, even
 * a changed space or full stop makes a different sentence.
 */
#pragma once
// Every sentence of the live bank connection, in one place. Tests compare them byte for byte.
#include <string_view>

namespace tessaryn::ais_live::sentences {

// The bank service client.
inline constexpr std::string_view kConsentExpired =
    "De banktoestemming is verlopen. Verwijder de oude koppeling en geef opnieuw toestemming.";
inline constexpr std::string_view kTooManyRequests = "Er zijn te veel verzoeken. Wacht even en probeer het opnieuw.";
inline constexpr std::string_view kNotProcessed = "De bankservice kon je verzoek niet verwerken. Probeer het later opnieuw.";
inline constexpr std::string_view kTimedOut = "De bankservice reageert niet op tijd. Probeer het opnieuw.";
inline constexpr std::string_view kNoConnection =
    "Er kon geen verbinding met de bankservice worden gemaakt. Probeer het opnieuw.";
inline constexpr std::string_view kUnreachable = "De bankservice is niet bereikbaar. Controleer je internetverbinding.";

// The connection record.
inline constexpr std::string_view kRecordUnreadable = "De lokale banktoestemming kon niet worden gelezen.";
inline constexpr std::string_view kRecordNotRemoved = "De lokale banktoestemming kon niet worden gewist.";
inline constexpr std::string_view kRecordNotStored = "De banktoestemming kon niet worden opgeslagen.";
inline constexpr std::string_view kBadLinkedAccounts = "De bank leverde geen geldige gekoppelde rekeningen.";

// The live bank operation.
inline constexpr std::string_view kBusy = "Een ander bankverzoek is nog bezig.";
inline constexpr std::string_view kBadBankList = "De bankservice leverde geen geldige bankenlijst.";
inline constexpr std::string_view kCannotStart = "Kies een geldige bank en sluit eerst een eerdere koppeling af.";
inline constexpr std::string_view kBadHandle = "De banktoestemming is ongeldig.";
// Shorter than kConsentExpired, which also tells the user to remove the old link, and different
// from kExpiredOrMissing, which covers an absent consent too. Merging the three would change what
// the user reads.
inline constexpr std::string_view kConsentLapsed = "De banktoestemming is verlopen.";
inline constexpr std::string_view kBadConsentUrl = "Het toestemmingsadres is ongeldig.";
inline constexpr std::string_view kNoPending = "Start eerst de banktoestemming.";
inline constexpr std::string_view kBadSessionToken = "De bankverbinding is ongeldig.";
inline constexpr std::string_view kBadClaimStatus = "De bankservice gaf een ongeldige toestemmingsstatus.";
inline constexpr std::string_view kNothingToCancel = "Er is geen banktoestemming in behandeling.";
inline constexpr std::string_view kNoAuthorized = "Er is geen actieve bankkoppeling.";
inline constexpr std::string_view kNotWithdrawn =
    "De toestemming is nog niet ingetrokken. Probeer het opnieuw of trek de toestemming in bij je bank.";

// The account read.
inline constexpr std::string_view kExpiredOrMissing = "De banktoestemming is verlopen of ontbreekt.";
inline constexpr std::string_view kForeignAccount = "Deze rekening hoort niet bij de banktoestemming.";
inline constexpr std::string_view kEuroOnly = "Deze bankkoppeling importeert alleen rekeningen in euro.";
inline constexpr std::string_view kNoIban = "De bank leverde geen verifieerbaar IBAN voor deze rekening.";
// The escapes are the three UTF-8 bytes of the curly apostrophe U+2019, so the text does not
// depend on the encoding of the source file. A hex escape runs on for as long as hex digits
// follow; it ends here because `s` is not one.
inline constexpr std::string_view kTooManyPages =
    "Er zijn te veel vervolgpagina\xE2\x80\x99s. Importeer in kleinere perioden via een bankbestand.";
inline constexpr std::string_view kBadTransactionList = "De bank leverde geen geldige boekingenlijst.";
// The 10.000 is typed into the text with the Dutch thousands point, so it does not follow a limit
// that changes elsewhere.
inline constexpr std::string_view kTooManyRows =
    "De bank leverde meer dan 10.000 regels. Importeer in kleinere perioden via een bankbestand.";
inline constexpr std::string_view kBadContinuation = "De bank leverde ongeldige vervolggegevens.";
inline constexpr std::string_view kRepeatedPage = "De bank herhaalde een pagina. Er is niets ingeladen.";

}  // namespace tessaryn::ais_live::sentences
