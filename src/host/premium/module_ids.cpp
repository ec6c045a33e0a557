/*
 * Matches ids against the fixed list and builds record keys; module_record_key does not check its
 * argument, so an unknown id yields a key too.
 */
#include "premium/module_ids.h"

#include "premium/sentences.h"

namespace tessaryn::premium {

bool is_module_id(std::string_view id) {
  for (auto known : kModuleIds)
    if (known == id) return true;
  return false;
}

Result<void> check_module_id(std::string_view id) {
  if (!is_module_id(id)) return user_error(std::string(sentences::kUnknownModule));
  return {};
}

std::string module_record_key(std::string_view id) {
  std::string key = "__premium_";
  key += id;
  key += "_v1";
  return key;
}

}  // namespace tessaryn::premium
