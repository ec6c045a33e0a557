#pragma once
// Every sentence of the bank batch normalisation, in one place. Tests compare them byte for byte.
#include <string_view>

namespace tessaryn::enable_banking_normalize::sentences {

inline constexpr std::string_view kInvalidBooking = "Enable Banking leverde een onvolledige of ongeldige boeking.";
inline constexpr std::string_view kNoStableId =
    "De bank leverde geen blijvend kenmerk voor een geboekte transactie.";
inline constexpr std::string_view kInvalidBalances = "Enable Banking leverde geen geldig saldo-overzicht.";

}  // namespace tessaryn::enable_banking_normalize::sentences
