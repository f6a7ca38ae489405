// background_remover_test.cpp - files handed to the remover are gone once
// it has finished, also over several rounds, with several threads and with
// paths that fail.

#include "common/background_remover.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace {

TEST(BackgroundRemover, RemovesEverythingHandedOverBeforeFinishReturns) {
    for (size_t threads : {1, 3}) {
        qvtest::TempDir dir;
        qv::BackgroundRemover remover(threads);
        for (int round = 0; round < 3; round++) {
            SCOPED_TRACE(testing::Message() << threads << " threads, round " << round);
            for (int i = 0; i < 50; i++) qvtest::WriteFile(dir / std::to_string(i), "x");
            qvtest::WriteFile(dir / "kept", "x");
            for (int i = 0; i < 50; i++) remover.Remove(dir / std::to_string(i));
            remover.Remove(dir / "never-there");  // fails quietly
            remover.Finish();
            for (int i = 0; i < 50; i++) EXPECT_FALSE(qvtest::FileExists(dir / std::to_string(i)));
            EXPECT_TRUE(qvtest::FileExists(dir / "kept"));
        }
    }
}

TEST(BackgroundRemover, DestructorWaitsForTheQueue) {
    qvtest::TempDir dir;
    {
        qv::BackgroundRemover remover;
        for (int i = 0; i < 20; i++) {
            qvtest::WriteFile(dir / std::to_string(i), "x");
            remover.Remove(dir / std::to_string(i));
        }
    }
    for (int i = 0; i < 20; i++) EXPECT_FALSE(qvtest::FileExists(dir / std::to_string(i)));
}

}  // namespace
