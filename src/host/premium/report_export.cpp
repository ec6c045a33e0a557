/*
 * Checks the parent session and the CSV's frame, lets the user choose a destination, and writes
 * the text's bytes to it unchanged.
 */
#include "premium/report_export.h"

#include <string>

#include "vault/session_guards.h"

namespace tessaryn::premium {

Result<nlohmann::ordered_json> premium_report_export(PremiumFileContext& ctx, std::string_view token,
                                                     std::string_view csv) {
  if (auto checked = vault::check_parent_session(ctx.state, token); !checked) return checked.error();
  // The three leading bytes are the UTF-8 byte order mark and count towards the size limit.
  if (csv.size() < 3 || csv.size() > kMaxReportBytes || !csv.starts_with("\xEF\xBB\xBF") ||
      csv.find('\0') != std::string_view::npos)
    return user_error("De rapportexport is ongeldig of groter dan 5 MB.");
  auto path = ctx.dialogs.save_premium_file(report_export_dialog());
  // No chosen path is answered with null, not with an error.
  if (!path) return nlohmann::ordered_json(nullptr);
  auto ext = chosen_extension(*path);
  std::string lower = ext ? *ext : std::string();
  // Folds ASCII letters only, independent of the locale, so "CSV" and "Csv" pass.
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (lower != "csv") return user_error("Bewaar het rapport als .csv-bestand.");
  // The session may have ended while the dialog was open, so it is checked again right before the
  // write.
  if (auto checked = vault::check_parent_session(ctx.state, token); !checked) return checked.error();
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(csv.data()), csv.size());
  if (auto written = write_chosen_file(*path, bytes, ctx.write_steps); !written) return written.error();
  return nlohmann::ordered_json{{"saved", true}};
}

}  // namespace tessaryn::premium
