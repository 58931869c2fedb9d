// The frame's rules of the pick-list searches: a close error never reaches their answer (other operations
// answer it), and only they carry the rules.
#include <gtest/gtest.h>

#include "services/uKMVTStructObj.h"

namespace {

TEST(SearchFrame, CloseErrorsNeverReachTheSearchAnswers) {
    for (const char* name : {"GetSearchResult", "AutoGetSearchResult", "AutoGetSearchResultNew",
                             "GetMultiSelectValues", "FastGetSearchResult"}) {
        const TOperationSpec* op = TKMVTStructObj::FindOperation(name);
        // A null here ends the whole test, before op is dereferenced below; the remaining names
        // are then not tried.
        ASSERT_NE(op, nullptr) << name;
        EXPECT_TRUE(op->searchRules) << name;
        EXPECT_EQ(TKMVTStructObj::FinishAnswer(*op, "{\"pickdata\":[]}", "", "close failed", ""),
                  "{\"pickdata\":[]}")
            << name;
        // With a key text in the last argument, the session key object and "#$#" go ahead of the
        // answer; the close error is still dropped.
        EXPECT_EQ(TKMVTStructObj::FinishAnswer(*op, "{\"pickdata\":[]}", "", "close failed", "K"),
                  "{\"appsessionkey\":[{\"value\":\"K\"}]}#$#{\"pickdata\":[]}")
            << name;
    }
    // The contrast: without the search rules the same close error replaces the whole answer, so
    // nothing of "<root/>" is left.
    const TOperationSpec* choices = TKMVTStructObj::FindOperation("GetFieldChoices");
    EXPECT_FALSE(choices->searchRules);
    EXPECT_EQ(TKMVTStructObj::FinishAnswer(*choices, "<root/>", "", "close failed", ""),
              "<error>close failed</error>");
    // Similar names do not bring the rules with them: GetSearchVal has none, though
    // GetSearchResult does.
    for (const char* name : {"GetSearchVal", "GetRecordId", "DoFillGridValues"})
        EXPECT_FALSE(TKMVTStructObj::FindOperation(name)->searchRules) << name;
}

}  // namespace
