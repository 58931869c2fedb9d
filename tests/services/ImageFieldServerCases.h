#pragma once
// Image fields of the form-data JSON on a real server, written once and run on each kind: the sales order
// form with its photo, an image whose source is another form's record (getsourceimage), and a grid image
// filled by an image fill grid; pictures written from the database or copied from the image folder into
// the start folder, and names that are not plain names refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "formula/USorvoEVAL.h"
#include "models/uStructDef.h"
#include "platform/Files.h"
#include "platform/Strings.h"
#include "tests/foundation/TempFolder.h"
#include "tests/services/FormDataServerCases.h"
#include "tests/support/ServerCase.h"
#include "transactions/uDbCall.h"
#include "transactions/uStoreData.h"

namespace imagefieldservertest {

using formdataservertest::FormCall;

inline std::string ImageField(const std::string& name, int dc, const std::string& type,
                              const std::string& exp) {
    return "<" + name + " cat=\"field\" dcno=\"" + std::to_string(dc) + "\"><a1>" + name + "</a1><a2>" +
           name + "</a2><a3>" + type +
           "</a3><a4>40</a4><a5>0</a5><a6>Accept</a6><a7/><a9>True</a9><a12>True</a12>" +
           (exp.empty() ? "" : "<a13>" + exp + "</a13>") + "<a15>True</a15></" + name + ">";
}

inline std::string SalesOrderWithImages() {
    std::string xml = platform::ReadFileBytes(testsupport::FormFixture("sord.xml"));
    xml.insert(xml.find("<total "),
               ImageField("srcpic", 1, "Image", "getsourceimage(srctrans,{photo},srcid)"));
    xml.insert(xml.find("<designer"), ImageField("pic", 2, "Character", "") +
                                          ImageField("dc2_image_source_transid", 2, "Character", "") +
                                          ImageField("dc2_image_source_fldname", 2, "Character", "") +
                                          ImageField("dc2_image_source_recordid", 2, "Character", ""));
    return xml;
}

// The node of field `name` in the JSON of its DC, from its opening to the end.
inline std::string Node(const std::string& json, const std::string& name) {
    const size_t at = json.find("{\"n\":\"" + name + "\"");
    return at == std::string::npos ? std::string() : json.substr(at);
}

inline void ImageFieldsEndToEnd(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    storeservertest::MakeTables(db, kind, s.password, SalesOrderWithImages());
    FormCall c(db, kind, s.password);
    c.obj->CreateAndSetDbCall("sord", "", nullptr);
    TDbCall& call = *c.obj->DbCall;
    TStructDef& def = *call.Struct;
    TEVAL& parser = *call.Parser;
    const std::string start = c.gf().StartPath;
    platform::ForceDirectories(platform::NativePath(start));
    TempFolder images;

    // A picture stored in the database is written to the start folder under the field's name.
    platform::WriteFileBytes(platform::NativePath(start + "pic.png"), std::string("PNG\0\x01bytes", 10));
    ASSERT_TRUE(c.provider->SaveImage("sordphoto", "pic.png", 12));
    parser.RegisterVar("recordid", "n", "12");
    parser.RegisterVar("QopImagePath", "c", "");
    c.obj->ImageFieldToJSON(def.GetField("photo"), "", nullptr, "0");
    EXPECT_EQ(Node(def.frames[0]->jsonstr, "photo"),
              "{\"n\":\"photo\",\"v\":\"photo.png\",\"r\":\"0\",\"t\":\"s\"},");
    EXPECT_EQ(platform::ReadFileBytes(platform::NativePath(start + "photo.png")),
              std::string("PNG\0\x01bytes", 10));
    EXPECT_TRUE(c.Traced("Table Name : sordphoto"));

    // A new record's picture from its source record: the image folder's sales\photo\12.* copied to the
    // start folder's photo folder.
    platform::ForceDirectories(images / "sales/photo");
    platform::WriteFileBytes(images / "sales/photo/12.jpg", "JPEG12");
    parser.RegisterVar("recordid", "n", "0");
    parser.RegisterVar("QopImagePath", "c", images.path().string() + "\\");
    parser.RegisterVar("srctrans", "c", "sales");
    parser.RegisterVar("srcid", "c", "12");
    c.obj->ImageFieldToJSON(def.GetField("srcpic"), "", nullptr, "0");
    EXPECT_EQ(Node(def.frames[0]->jsonstr, "srcpic"),
              "{\"n\":\"srcpic\",\"v\":\"photo\\\\12.jpg\",\"r\":\"0\",\"t\":\"s\"},");
    EXPECT_EQ(platform::ReadFileBytes(platform::NativePath(start + "photo/12.jpg")), "JPEG12");
    // A source record id that is not a plain name copies nothing.
    def.frames[0]->jsonstr.clear();
    parser.RegisterVar("srcid", "c", "../12");
    c.obj->ImageFieldToJSON(def.GetField("srcpic"), "", nullptr, "0");
    EXPECT_EQ(Node(def.frames[0]->jsonstr, "srcpic"),
              "{\"n\":\"srcpic\",\"v\":\"\",\"r\":\"0\",\"t\":\"s\"},");
    EXPECT_TRUE(c.Traced("Refused file name ../12"));

    // Rows of an image fill grid: 7-p.png from the folders of the row's source copied as p.png; a row whose
    // image name is "../x.png" renders its name and no file.
    platform::WriteFileBytes(images / "sales/photo/7-p.png", "PNG7");
    call.dc_image_fillgrid = true;
    parser.RegisterVar("recordid", "n", "0");
    TStoreData& sd = c.sd();
    const auto set = [&](const std::string& f, int row, const std::string& v) {
        sd.SubmitValue(def.GetField(f), f, row, v, "", 0, 0, 0);
    };
    for (int row : {1, 2}) {
        set("dc2_image_source_transid", row, "sales");
        set("dc2_image_source_fldname", row, "photo");
        set("dc2_image_source_recordid", row, "7");
    }
    set("pic", 1, "p.png");
    set("pic", 2, "../x.png");
    c.obj->ImageFieldToJSON(def.GetField("pic"), "", sd.GetFieldRec("pic", 1), "1");
    EXPECT_EQ(Node(def.frames[1]->jsonstr, "pic"),
              "{\"n\":\"pic\",\"v\":\"p.png\",\"r\":\"1\",\"t\":\"s\"},");
    EXPECT_EQ(platform::ReadFileBytes(platform::NativePath(start + "p.png")), "PNG7");
    def.frames[1]->jsonstr.clear();
    c.obj->ImageFieldToJSON(def.GetField("pic"), "", sd.GetFieldRec("pic", 2), "2");
    EXPECT_EQ(Node(def.frames[1]->jsonstr, "pic"),
              "{\"n\":\"pic\",\"v\":\"../x.png\",\"r\":\"2\",\"t\":\"s\"},");
    EXPECT_TRUE(c.Traced("Refused file name 7-../x.png"));
    EXPECT_FALSE(
        std::filesystem::exists(std::filesystem::path(platform::NativePath(start)).parent_path() / "x.png"));

    // With an image folder and no fill grid, a grid value is only named ("No Attachments").
    call.dc_image_fillgrid = false;
    def.frames[1]->jsonstr.clear();
    c.obj->ImageFieldToJSON(def.GetField("pic"), "", sd.GetFieldRec("pic", 1), "1");
    EXPECT_EQ(Node(def.frames[1]->jsonstr, "pic"),
              "{\"n\":\"pic\",\"v\":\"p.png\",\"r\":\"1\",\"t\":\"s\"},");
    EXPECT_TRUE(c.Traced("No Attachments"));
    // Source details whose record id is not a number fail the rendering.
    EXPECT_THROW(c.obj->ImageFieldToJSON(def.GetField("photo"), "sordphoto,x1", nullptr, "0"),
                 std::exception);
}

}  // namespace imagefieldservertest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_IMAGE_FIELD_SERVER_CASES(Suite, server, kind) \
    QO_SERVER_CASES(Suite, server, kind, imagefieldservertest, ImageFieldsEndToEnd)
