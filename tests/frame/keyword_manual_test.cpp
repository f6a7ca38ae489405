// keyword_manual_test.cpp - every keyword the gateway's configuration
// reader accepts is described in quorvale.cfg(5): a keyword added without
// its documentation fails here.

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "frame/config_keywords.h"
#include "support/test_support.h"

namespace {

TEST(KeywordManual, EveryGatewayKeywordIsDescribed) {
    std::string page = qvtest::ReadFile(std::string(QV_SOURCE_DIR) + "/doc/man/quorvale.cfg.5");
    ASSERT_FALSE(page.empty());
    int count = 0;
    for (const qv::ConfigKeyword *table : {qv::kSettingKeywords, qv::kTableKeywords}) {
        for (const qv::ConfigKeyword *k = table; k->name != nullptr; k++) {
            SCOPED_TRACE(k->name);
            count++;
            // An entry of the page's keyword lists: ".It Ic Name ...".
            std::regex entry("\\n\\.It Ic ([A-Za-z]+ , Ic )*" + std::string(k->name) + "[ \\n]");
            EXPECT_TRUE(std::regex_search(page, entry)) << k->name << " is not in quorvale.cfg.5";
        }
    }
    EXPECT_GT(count, 50);
}

}  // namespace
