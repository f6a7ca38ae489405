// product_name.cpp - the gateway's product string, as written into banners,
// log headers, kludges and Internet headers.

#include "frame/product_name.h"

#include <cstdio>

#include "common/product.h"

namespace qv {

std::string GatewayProductName() {
    char buf[64];
    std::snprintf(buf, sizeof buf, kGatewayProductFormat, kPlatformName, kGatewayVersionMajor,
                  kGatewayVersionMinor);
    return buf;
}

}  // namespace qv
