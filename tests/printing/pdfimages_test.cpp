// Pictures of PDF print formats without a server: the conversion of picture files, the names a reference
// may use before any query runs, and the files a record value may name.
#include <gtest/gtest.h>

#include "foundation/uGeneralFunctions.h"
#include "platform/Files.h"
#include "platform/Strings.h"
#include "tests/printing/PdfStoreRender.h"

using namespace platform;

namespace {

struct PictureRender : pdftest::StoreRender {
    PictureRender() { p.PDFXML = TXMLDocument::FromXML("<pdf name=\"pics\"/>"); }
    std::string ErrorLog() const {
        return FileExists(s.dir / "error.log") ? ReadFileBytes(s.dir / "error.log") : std::string();
    }
};

}  // namespace

TEST(PdfImages, ConversionsDecodeOrConvertAndLogTheirFailures) {
    PictureRender r;
    const std::string jpeg = r.s.dir / "photo.jpg", bad = r.s.dir / "bad.jpg", emf = r.s.dir / "sign.emf";
    WriteFileBytes(jpeg, pdftest::SolidJpeg(8, 8, 1, 2, 3));
    WriteFileBytes(bad, "not a picture");
    WriteFileBytes(emf, ReadFileBytes(pdftest::Fixture("blue.emf")));
    const struct {
        std::string path, ftype, result;
    } cases[] = {
        {jpeg, "jpg", jpeg},    // drawn as it is: the JPEG is embedded unchanged
        {jpeg, "png", "kept"},  // other types are not converted
        {bad, "jpeg", ""},
    };
    for (const auto& c : cases) {
        std::string result = "kept";
        r.p.ConvertToBMP(result, c.path, c.ftype);
        EXPECT_EQ(result, c.result) << c.path << " " << c.ftype;
    }
    // A converter that cannot run: no picture, and the error log tells why.
    r.p.MetafileConverter.Program = r.s.dir / "no-such-converter";
    std::string result = emf;
    r.p.ConvertToBMP(result, emf, "emf");
    EXPECT_EQ(result, "");
    const std::string log = r.ErrorLog();
    EXPECT_NE(log.find("LOG\\uPDFPrint\\ConvertToBMP - The picture file is of no known kind"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("LOG\\uPDFPrint\\ConvertToBMP - LibreOffice is not installed or cannot be started"),
              std::string::npos)
        << log;
}

TEST(PdfImages, ReferencesWithOddNamesRunNoQuery) {
    PictureRender r;
    const struct {
        const char *transid, *field, *recordid;
    } cases[] = {{"sinv x", "photo", "1"},
                 {"sinv", "photo'--", "1"},
                 {"sinv", "photo", "1 or 1=1"},
                 {"", "photo", "1"},
                 {"sinv", "photo", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(r.p.GetTransFieldImage(c.transid, c.field, c.recordid), "") << c.field;
    EXPECT_EQ(r.p.GetFieldImage("photo;drop"), "");
    EXPECT_EQ(r.p.GetImage("../logo"), "");
    EXPECT_EQ(r.s.Sql(), std::vector<std::string>{});
}

TEST(PdfImages, RecordValuesNameFilesBelowTheImageFoldersOnly) {
    PictureRender r;
    const std::string images = r.s.dir / "img";
    ForceDirectories(images);
    WriteFileBytes(images + "/in.png", "x");
    WriteFileBytes(r.s.dir / "out.png", "x");
    r.st.sd.QopImagePath = images;
    const struct {
        std::string value, result;
    } cases[] = {
        {images + "/in.png", images + "/in.png"}, {r.s.dir / "out.png", ""},     {images + "/../out.png", ""},
        {images + "\\..\\out.png", ""},           {images + "/missing.png", ""}, {"", ""}};
    for (const auto& c : cases) {
        r.st.Put("docno", 1, c.value);
        EXPECT_EQ(r.p.GetSourceImage(":docno"), c.result) << c.value;
    }
    // The format's own path is its designer's choice.
    EXPECT_EQ(r.p.GetSourceImage(" " + (r.s.dir / "out.png") + " "), r.s.dir / "out.png");
    int refused = 0;
    for (const std::string& l : r.s.trace) refused += StartsStr("The picture file ", l);
    EXPECT_EQ(refused, 3);
}
