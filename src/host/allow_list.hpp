#pragma once
// The permission list of the framework's plugin commands: which "plugin:" names the pages of the
// application may call, from which windows, and with which scopes.
#include <cstdint>
#include <string_view>

#include "framework/core/app_context.hpp"

namespace morvenline::host {

// Origins the HTTP plugin may fetch from. Deployment settings; the pages themselves reach the
// cloud service with the web view's own networking.
inline constexpr std::string_view kHttpTestingOrigin = "https://testing.morvenline.example";
inline constexpr std::string_view kHttpApiOrigin = "https://api.morvenpos.example";
inline constexpr std::string_view kHttpSecondApiOrigin = "https://api2.morvenpos.example";

// Numbers of the command scopes.
inline constexpr std::uint32_t kFsReadScope = 1;
inline constexpr std::uint32_t kFsWriteScope = 2;
inline constexpr std::uint32_t kHttpFetchScope = 3;
inline constexpr std::uint32_t kHttpFetchCancelScope = 4;
inline constexpr std::uint32_t kHttpFetchReadBodyScope = 5;
inline constexpr std::uint32_t kHttpFetchSendScope = 6;

// The 145 entries sorted by key, the six command scopes, the file plugin's global scope; no
// denials. Every grant covers the window patterns "*" and "main", local origin only.
framework::IpcAllowList build_allow_list();

}  // namespace morvenline::host
