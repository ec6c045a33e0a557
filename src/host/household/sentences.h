#pragma once
// Every sentence of the family and household module, in one place. Tests compare them byte for byte.
#include <string_view>

namespace tessaryn::household::sentences {

// Tables.
inline constexpr std::string_view kChildTableFailed = "De lokale gezinskoppeling kon niet worden voorbereid.";
inline constexpr std::string_view kHouseholdTableFailed = "De lokale huishoudkoppeling kon niet worden voorbereid.";

// Birth dates.
inline constexpr std::string_view kBirthDateInvalid = "Vul een geldige geboortedatum in.";
inline constexpr std::string_view kBirthDateOutOfRange = "Kies een geboortedatum in de afgelopen 125 jaar.";

// Second parents.
inline constexpr std::string_view kHouseholdAccessReadFailed = "De huishoudtoegang kon niet worden gelezen.";
inline constexpr std::string_view kHouseholdAccessRevoked = "De toegang tot dit huishouden is ingetrokken.";
inline constexpr std::string_view kHouseholdKeyInvalid = "De huishoudsleutel is ongeldig.";
inline constexpr std::string_view kSharedAdministrationGone = "De gedeelde administratie bestaat niet meer.";

// Activity log and overview.
inline constexpr std::string_view kActivityNotSaved = "De lokale activiteit kon niet worden bewaard.";
inline constexpr std::string_view kParentsReadFailed = "De ouderaccounts konden niet worden gelezen.";
inline constexpr std::string_view kParentsInvalid = "De ouderaccounts zijn ongeldig.";

}  // namespace tessaryn::household::sentences
