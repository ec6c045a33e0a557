/*
 * Holds the Dutch texts that the feedback code shows its user, as constants that a refusal copies
 * into its error. Limits appear in them as plain words, so changing a limit such as
 * kMaxMessageChars means changing the sentence too.
 */
#pragma once
// Every sentence of the feedback commands, and the texts of their file dialog, in one place.
#include <string_view>

namespace tessaryn::feedback::sentences {

// The file dialog.
inline constexpr std::string_view kDialogTitle = "Kies screenshots of video's om mee te sturen";
inline constexpr std::string_view kDialogFilterName = "Afbeeldingen en video's";

// Picking attachments.
inline constexpr std::string_view kTooManyChosen = "Kies maximaal 3 bijlagen.";
inline constexpr std::string_view kCannotOpen = "Een bijlage kon niet worden geopend.";
inline constexpr std::string_view kCannotCheck = "Een bijlage kon niet worden gecontroleerd.";
inline constexpr std::string_view kTooLarge = "Een bijlage mag maximaal 30 MB zijn.";
inline constexpr std::string_view kCannotRead = "Een bijlage kon niet worden gelezen.";
inline constexpr std::string_view kEmptyOrTooLarge = "Een bijlage is leeg of groter dan 30 MB.";
inline constexpr std::string_view kPickTooLarge = "De bijlagen mogen samen maximaal 60 MB zijn.";
inline constexpr std::string_view kWrongType =
    "Kies alleen PNG-, JPEG-, WebP-afbeeldingen of MP4-/WebM-video's. Het bestandstype wordt op inhoud gecontroleerd.";
inline constexpr std::string_view kSessionFull =
    "Je kunt maximaal 3 bijlagen van samen 60 MB toevoegen. Verwijder eerst een bijlage.";
inline constexpr std::string_view kDefaultName = "Bijlage";

// Sending.
inline constexpr std::string_view kBadCategory = "Kies een geldige feedbackcategorie.";
// The 10.000 is kMaxMessageChars, counted in code points after trimming; a message of spaces alone
// counts as empty.
inline constexpr std::string_view kBadMessage = "Schrijf een bericht van 1 tot 10.000 tekens.";
inline constexpr std::string_view kBadEmail = "Controleer het e-mailadres of laat het leeg.";
// Covers too many ids as well as the same id given twice.
inline constexpr std::string_view kBadSelection = "De selectie van bijlagen is ongeldig.";
// Given when an id is not in the attachment list of the session that sends.
inline constexpr std::string_view kForeignAttachment =
    "Een bijlage hoort niet bij deze sessie. Kies het bestand opnieuw.";
inline constexpr std::string_view kBadContentType = "Het bestandstype is ongeldig.";
inline constexpr std::string_view kBadAddress = "Het feedbackadres is ongeldig.";
// Handed to the HTTP client as the sentence for a failed send.
inline constexpr std::string_view kNotSent =
    "Het bericht kon niet worden verzonden. Controleer je verbinding; je gekozen bijlagen blijven beschikbaar.";
// For a body that is not JSON, whatever the status.
inline constexpr std::string_view kInvalidAnswer = "De feedbackservice gaf geen geldig antwoord.";
inline constexpr std::string_view kTooManyRequests = "Er zijn te veel feedbackverzoeken. Probeer later opnieuw.";
// For a JSON answer with a status outside 200 to 299 other than 429.
inline constexpr std::string_view kNotStored =
    "De feedback is niet opgeslagen. Probeer later opnieuw; je bijlagen blijven beschikbaar.";
// For a 2xx answer whose ticketId is missing or breaks the rule in is_ticket.
inline constexpr std::string_view kBadTicket = "De feedbackservice gaf geen geldig ontvangstnummer.";
inline constexpr std::string_view kReceived = "Je bericht is ontvangen.";

}  // namespace tessaryn::feedback::sentences
