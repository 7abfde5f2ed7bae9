#pragma once

// What a developer's build may add (CMake options). None of it ever reaches a package: the
// Debian package and the Windows installer refuse to be made from such a build.
namespace norva::developer {

#ifndef NORVA_WEB_INSPECTOR
#error "NORVA_WEB_INSPECTOR comes from the build (norva/CMakeLists.txt)"
#endif
// The engine's web inspector (its context menu's Inspect Element; F12 on Windows), from
// -DNORVA_WEB_INSPECTOR=ON. Off, developer tools are switched off on every web view.
inline constexpr bool web_inspector = NORVA_WEB_INSPECTOR != 0;

}  // namespace norva::developer
