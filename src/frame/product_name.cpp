// product_name.cpp - the gateway's product string, as written into banners,
// log headers, kludges and Internet headers.

#include "frame/product_name.h"

#include <cstdio>

#include "common/product.h"

namespace qv {

const std::string &GatewayProductName() {
    // Written into every imported message: formatted once.
    static const std::string name = [] {
        char buf[64];
        std::snprintf(buf, sizeof buf, kGatewayProductFormat, kPlatformName,
                      kGatewayVersionMajor, kGatewayVersionMinor);
        return std::string(buf);
    }();
    return name;
}

}  // namespace qv
