// The parts of print, PDF and report-template file names.
#include <gtest/gtest.h>

#include "definitions/import/uImportDiff.h"

namespace {

TEST(ImportFileNames, FormNameAndOutputComeFromTheFileName) {
    struct Case {
        const char* file;
        const char* transid;
        const char* name;
        const char* output;
    };
    const Case cases[] = {
        {"sales$Invoice$$pdf.fr3", "sales", "Invoice$$pdf", "pdf"},
        {"/rel/dir$x/ sales $Invoice.PRT", "sales", "Invoice", ""},  // the folder is never parsed
        {"c:\\rel\\dir$x\\po$Order.pdd", "po", "Order", ""},
        {"nodollar.pdd", "", "", ""},
        {"sales$Statement.fr3", "sales", "Statement", ""},
        {"a$b$c.prt", "a", "b$c", ""},
        {"a$.fr3", "a", "", ""},  // shorter than an extension after the dollar
        {"x$$$$.fr3", "x", "$$$", "$"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TImportDiff::GetTransidFromFileName(c.file), c.transid) << c.file;
        EXPECT_EQ(TImportDiff::GetNameFromFileName(c.file), c.name) << c.file;
        EXPECT_EQ(TImportDiff::GetOutputFromName(TImportDiff::GetNameFromFileName(c.file)), c.output)
            << c.file;
    }
}

}  // namespace
