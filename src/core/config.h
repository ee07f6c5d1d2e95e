// The program's fixed configuration and package information.
#pragma once

#include <array>
#include <string_view>

#ifndef TAVIO_VERSION
#error "TAVIO_VERSION comes from the build"
#endif
#ifndef TAVIO_UPDATE_BASE_URL
#error "TAVIO_UPDATE_BASE_URL comes from the build"
#endif

namespace tavio::config {

inline constexpr std::string_view kProductName = "Tavio";
inline constexpr std::string_view kPackageName = "tavio";
inline constexpr std::string_view kMainBinaryName = "Tavio";
inline constexpr std::string_view kVersion = TAVIO_VERSION;
inline constexpr std::string_view kIdentifier = "com.qorvent.coursemill";
inline constexpr std::string_view kUpdateBaseUrl = TAVIO_UPDATE_BASE_URL;

// The deep-link facility's schemes ("deep-link" > "desktop" > "schemes").
inline constexpr std::array<std::string_view, 1> kDeepLinkSchemes = {"tavio"};

// The page's own origin. Fixed: the page's web storage belongs to it.
inline constexpr std::string_view kPageScheme = "tavio-app";
inline constexpr std::string_view kPageHost = "main";
inline constexpr std::string_view kPageOrigin = "tavio-app://main";
inline constexpr std::string_view kPageStartUrl = "tavio-app://main/index.html";

// Inner size of window "main" (the web view's area), logical pixels.
inline constexpr int kWindowWidth = 1280;
inline constexpr int kWindowHeight = 820;
inline constexpr int kWindowMinWidth = 800;
inline constexpr int kWindowMinHeight = 560;

}  // namespace tavio::config
