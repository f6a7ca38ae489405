// keyword_manual_test.cpp - every keyword kerlo's configuration reader
// accepts is described in kerlo.cfg(5): a keyword added without its
// documentation fails here.

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "fetcher/kerlo_config.h"
#include "support/test_support.h"

namespace {

TEST(KeywordManual, EveryKerloKeywordIsDescribed) {
    std::string page = qvtest::ReadFile(std::string(QV_SOURCE_DIR) + "/doc/man/kerlo.cfg.5");
    ASSERT_FALSE(page.empty());
    std::vector<std::string> names = qv::kerlokeywords();
    EXPECT_GT(names.size(), 10u);
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        // An entry of the page's keyword lists: ".It Ic NAME ...".
        std::regex entry("\\n\\.It Ic ([A-Z]+ , Ic )*" + name + "[ \\n]");
        EXPECT_TRUE(std::regex_search(page, entry)) << name << " is not in kerlo.cfg.5";
    }
}

}  // namespace
