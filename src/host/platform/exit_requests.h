#pragma once
// The system's request to end the program (SIGTERM, the end of the desktop session's SIGHUP) turned into a
// readable descriptor, so that the event loop handles it on the main thread instead of the process ending
// on the spot.
namespace tessaryn::platform {

// Installs the handlers once and answers the descriptor to watch; -1 when it cannot be set up.
int watch_exit_requests();

// Empties the descriptor after it became readable.
void take_exit_requests(int descriptor);

}  // namespace tessaryn::platform
