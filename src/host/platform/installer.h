#pragma once
// What this platform can do with the installer the update service offers.
namespace tessaryn::platform {

// The service offers the Windows installer. A build for Windows starts it; this Linux build cannot, so
// the update is checked as usual and the user is sent to the download page before anything is downloaded.
inline constexpr bool kStartsWindowsInstaller = false;

}  // namespace tessaryn::platform
