#pragma once
// The suite's fixed ports, one place for all programs: each program moves them by
// TESSARY_PORT_OFFSET (web::port), and tests derive every port they use from these.

namespace tessary::web::baseport {

inline constexpr int kKeyShop = 47321;              // key shop desk (TessaryBitwell)
inline constexpr int kDispatch = 47322;             // dispatch desk (TessaryZuriredu)
inline constexpr int kDispatchRemote = 47323;       // dispatch over TLS for other computers
inline constexpr int kDispatchDeviceSetup = 47324;  // dispatch's device set-up page
inline constexpr int kKeyShopMobile = 47330;        // the key shop's mobile companion
inline constexpr int kField = 47340;                // field program (TessaryRovarin)
inline constexpr int kPortalPublic = 47360;         // customer portal, public side
inline constexpr int kPortalSetup = 47361;          // customer portal, set-up page
inline constexpr int kAccountingSync = 47390;      // accounting sync's page (Tessary_Accounting_Sync)
inline constexpr int kSetup = 47399;                // the set-up program's page

}  // namespace tessary::web::baseport
