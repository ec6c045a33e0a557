#pragma once

namespace tessaryn::main {

// Repairs the program's desktop and menu entries once, off the main thread; failures are ignored.
void repair_shortcut_icons();

// Starts the one-shot thread `tessaryn-icons`; false when it could not be started.
bool start_shortcut_repair_thread();

}  // namespace tessaryn::main
