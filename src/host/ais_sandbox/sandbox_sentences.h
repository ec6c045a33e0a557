#pragma once
// Every sentence the sandbox connection answers, in one place.

namespace tessaryn::ais_sandbox::sentences {

// Commands and set-up.
inline constexpr const char* kBusy = "De sandbox is bezet.";
inline constexpr const char* kStillWaiting = "Rond eerst de lopende sandboxaanvraag af of annuleer die.";
inline constexpr const char* kApplicationId = "Vul het applicatie-ID van de Enable Banking-sandbox in.";
inline constexpr const char* kDialogFailed = "Het keuzevenster kon niet worden geopend.";
inline constexpr const char* kKeyFileOpen = "Het sleutelbestand kon niet worden geopend.";
inline constexpr const char* kKeyFileRead = "Het sleutelbestand kon niet worden gelezen.";
inline constexpr const char* kKeyFileTooLarge = "Het sleutelbestand is te groot.";
inline constexpr const char* kClientFailed = "De sandboxverbinding kon niet worden opgezet.";
inline constexpr const char* kPortTaken = "Poort 18848 is al in gebruik. Sluit een eerdere sandboxtest.";
inline constexpr const char* kPortNonBlocking = "De lokale sandboxpoort kon niet worden geopend.";
inline constexpr const char* kApplication =
    "Gebruik een actieve sandboxapp met terugkeeradres http://127.0.0.1:18848/callback.";
inline constexpr const char* kNoMockBank = "Mock ASPSP is niet beschikbaar voor deze sandboxapp.";
inline constexpr const char* kNoConsentUrl = "Enable Banking gaf geen sandboxverwijzing.";
inline constexpr const char* kBadConsentUrl = "Ongeldige sandboxverwijzing.";
inline constexpr const char* kForeignConsentUrl = "De provider gaf geen geldige sandboxverwijzing.";
inline constexpr const char* kBadSessionId = "De provider gaf geen geldige sandboxtest-ID.";

// The key file.
inline constexpr const char* kNoKey = "Dit bestand bevat geen RSA-privésleutel.";
inline constexpr const char* kNotPem = "Kies de RSA-privésleutel van de sandbox in PEM-formaat.";
inline constexpr const char* kPemIncomplete = "Het PEM-bestand is onvolledig.";
inline constexpr const char* kPemExtra = "Het PEM-bestand bevat extra gegevens.";
inline constexpr const char* kPemInvalid = "Het PEM-bestand is ongeldig.";
inline constexpr const char* kKeyUnreadable = "De sandboxsleutel kon niet worden gelezen.";

// Signed requests.
inline constexpr const char* kSignFailed = "De sandboxaanvraag kon niet worden ondertekend.";
inline constexpr const char* kNoAnswer = "Enable Banking reageerde niet. Probeer de sandbox opnieuw.";
inline constexpr const char* kRefusedPrefix = "Enable Banking weigerde de sandboxaanvraag (HTTP ";
inline constexpr const char* kIncomplete = "De sandboxgegevens zijn niet volledig ontvangen.";
inline constexpr const char* kTooLarge = "Het sandboxantwoord is te groot.";
inline constexpr const char* kInvalidAnswer = "Enable Banking gaf een ongeldig sandboxantwoord.";

// The loopback listener.
inline constexpr const char* kStoppedOrExpired = "De sandboxaanvraag is gestopt of verlopen.";
inline constexpr const char* kListenerBroken = "De lokale sandboxverbinding is onderbroken.";
inline constexpr const char* kConsentRefused = "De toestemming is geannuleerd of verlopen.";

// The completion task.
inline constexpr const char* kAborted = "De sandboxverbinding is afgebroken.";
inline constexpr const char* kCanceled = "De sandboxaanvraag is geannuleerd.";
inline constexpr const char* kOneAccount = "Selecteer precies één fictieve rekening.";
inline constexpr const char* kBadAccount = "Enable Banking gaf geen geldige fictieve rekening terug.";
inline constexpr const char* kWrongAccount = "Kies de fictieve rekening Tessaryn Sandbox EUR in Mock ASPSP.";
inline constexpr const char* kTooManyRows = "Er zijn te veel sandboxboekingen om te controleren.";
inline constexpr const char* kBadAddress = "Ongeldig sandboxadres.";
inline constexpr const char* kBadPaging = "Ongeldige paginering.";
inline constexpr const char* kBadTransactionList = "Ongeldige lijst met sandboxtransacties.";
inline constexpr const char* kBadContinuation = "Enable Banking gaf ongeldige sandboxpaginering.";

}  // namespace tessaryn::ais_sandbox::sentences
