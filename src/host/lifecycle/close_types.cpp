/*
 * Converts close actions and stored close behaviours to lowercase words, and reads behaviours back
 * from them.
 */
#include "lifecycle/close_types.h"

namespace tessaryn::lifecycle {

std::string_view to_text(CloseAction action) {
  switch (action) {
    case CloseAction::Quit: return "quit";
    case CloseAction::Minimize: return "minimize";
    case CloseAction::Tray: return "tray";
    case CloseAction::Lock: return "lock";
  }
  // Reached only by a value outside the enum, for instance from a cast.
  return "quit";
}

// Goes through the action, so both enums share one set of words.
std::string_view to_text(CloseBehavior behavior) { return to_text(to_action(behavior)); }

// The match is exact: "Quit" gives nullopt, and so does "lock", which is no stored behaviour.
std::optional<CloseBehavior> close_behavior_from_text(std::string_view text) {
  if (text == "quit") return CloseBehavior::Quit;
  if (text == "minimize") return CloseBehavior::Minimize;
  if (text == "tray") return CloseBehavior::Tray;
  return std::nullopt;
}

CloseAction to_action(CloseBehavior behavior) {
  switch (behavior) {
    case CloseBehavior::Quit: return CloseAction::Quit;
    case CloseBehavior::Minimize: return CloseAction::Minimize;
    case CloseBehavior::Tray: return CloseAction::Tray;
  }
  return CloseAction::Quit;
}

}  // namespace tessaryn::lifecycle
