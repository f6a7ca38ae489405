// product_name.h - the fetcher's product string "Kerlo-<platform> v1.00".

#pragma once

#include <string>

namespace qv {

std::string FetcherProductName();

}  // namespace qv
