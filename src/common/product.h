// product.h - program names, platform name and versions as shown in
// banners, log headers and the headers and kludges the programs write.

#pragma once

namespace qv {

inline constexpr const char *kPlatformName = "Linux";

inline constexpr int kGatewayVersionMajor = 1;
inline constexpr int kGatewayVersionMinor = 5;
inline constexpr int kFetcherVersionMajor = 1;
inline constexpr int kFetcherVersionMinor = 0;

// The gateway always names itself "Quorvale-%s v%d.%02d" (platform, version).
inline constexpr const char *kGatewayProductFormat = "Quorvale-%s v%d.%02d";
// The fetcher names itself "Kerlo-%s v%d.%02d".
inline constexpr const char *kFetcherProductFormat = "Kerlo-%s v%d.%02d";

}  // namespace qv
