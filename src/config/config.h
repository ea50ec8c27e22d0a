// The configuration compiled into the program.
#pragma once

namespace pallimo::config {

inline constexpr const char* kProductName = "팔리모";
inline constexpr const char* kExecutableName = "Pallimo";
inline constexpr const char* kVersion = "0.1.0";
inline constexpr const char* kIdentifier = "kr.velmora.pallimo";
inline constexpr const char* kDescription = "톨베인 — 모바일 보기가 기본값인 보조 브라우저";
inline constexpr const char* kPackageName = "tolvane";
inline constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; img-src 'self' data: https:; style-src 'self' 'unsafe-inline'";

// Our own pages are served under this scheme and host, so relative links
// resolve and the policy's 'self' is our origin alone.
inline constexpr const char* kAppScheme = "pallimo";
inline constexpr const char* kAppOrigin = "pallimo://app";

}  // namespace pallimo::config
