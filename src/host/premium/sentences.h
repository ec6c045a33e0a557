/*
 * Holds the Dutch sentences with which module requests are refused, kept as constants so that each
 * reason has one fixed wording.
 */
#pragma once
// The module store's own sentences; the lock, the session checks and the record store bring theirs.
#include <string_view>

namespace tessaryn::premium::sentences {

inline constexpr std::string_view kUnknownModule = "Deze uitbreiding is onbekend.";
// This one is for a stored body that does not parse as JSON; the next is for one that parses but
// whose data fails the module's validation on load.
inline constexpr std::string_view kStoreCorrupt = "De lokale uitbreidingsgegevens zijn beschadigd.";
inline constexpr std::string_view kStoredShapeInvalid = "De opgeslagen modulegegevens hebben een ongeldig formaat.";
inline constexpr std::string_view kDataMissing = "De uitbreidingsgegevens ontbreken.";
// Covers both a failed validation and data above the size limit.
inline constexpr std::string_view kDataInvalid = "De uitbreidingsgegevens zijn ongeldig of te groot.";
inline constexpr std::string_view kRevisionInvalid = "De lokale revisie is ongeldig.";
// Also the answer when a save names no expected revision.
inline constexpr std::string_view kRevisionConflict =
    "Deze gegevens zijn ondertussen gewijzigd. Heropen de pagina om de nieuwste versie te laden.";
inline constexpr std::string_view kRevisionTooLarge = "De lokale revisie is te groot.";
inline constexpr std::string_view kStoreBusy = "De moduleopslag is tijdelijk bezet.";
inline constexpr std::string_view kCommitFailed = "De modulegegevens konden niet worden afgerond.";
inline constexpr std::string_view kUnknownOperation = "De lokale uitbreidingsactie is ongeldig.";

}  // namespace tessaryn::premium::sentences
