/*
 * Separates what a close can do from what the close button can be set to do.
 */
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace tessaryn::lifecycle {

enum class CloseAction { Quit = 0, Minimize = 1, Tray = 2, Lock = 3 };
// Has no Lock, so each behaviour has an action but not the reverse.
enum class CloseBehavior { Quit = 0, Minimize = 1, Tray = 2 };

std::string_view to_text(CloseAction action);
std::string_view to_text(CloseBehavior behavior);
std::optional<CloseBehavior> close_behavior_from_text(std::string_view text);
CloseAction to_action(CloseBehavior behavior);

}  // namespace tessaryn::lifecycle
