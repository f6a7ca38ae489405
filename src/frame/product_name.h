// product_name.h - the gateway's product string "Quorvale-<platform> v1.05".

#pragma once

#include <string>

namespace qv {

const std::string &GatewayProductName();

}  // namespace qv
