#pragma once
// How the desktop knows a program's windows: the window class (WM_CLASS on X11), the desktop
// file name (the app id on Wayland) and the window icon, all derived from the application's
// signature, so that a taskbar matches the windows to the program's desktop entry and shows its
// name and icon. The desktop entry's StartupWMClass must equal WindowClassForSignature().

#include <string>
#include <vector>

// "application/x-Varnok-Mobek" -> "x-Varnok-Mobek": the part after the last '/'.
std::string WindowClassForSignature(const char* signature);
// The desktop entry id without ".desktop", and the icon name: the window class in lower case.
std::string DesktopIdForSignature(const char* signature);

// The icon files of the program, largest last: "<program folder>/Icons/<size>/<id>.png" where
// the install put them, else the same names in the hicolor theme of the user's data directory.
std::vector<std::string> ApplicationIconFiles(const char* signature);

// Gives Qt the window class, desktop file name and window icon of `signature`. Called when the
// application's main loop is made, before any window exists (the window class is read once,
// when the first window is created).
void ApplyApplicationIdentity(const char* signature);
