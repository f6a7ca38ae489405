// product_name.cpp - the fetcher's product string, as written into its
// banner, log header and the headers it sends.

#include "fetcher/product_name.h"

#include <cstdio>

#include "common/product.h"

namespace qv {

std::string FetcherProductName() {
    char buf[64];
    std::snprintf(buf, sizeof buf, kFetcherProductFormat, kPlatformName, kFetcherVersionMajor,
                  kFetcherVersionMinor);
    return buf;
}

}  // namespace qv
