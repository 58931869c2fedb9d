#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/uGeneralFunctions.h"
#include "platform/Files.h"

using platform::TXMLDocument;
using platform::TXMLNode;

namespace {

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("gf_settings_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        folder_ = dir_.string() + "/";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
    std::string folder_;
};

TEST_F(SettingsTest, RegistryStoresLowerCaseNamesAndSaves) {
    TGeneralFunctions gf;
    EXPECT_EQ(gf.GetRegistry("x"), "");
    EXPECT_THROW(gf.SetRegistry("x", "1"), platform::Exception);
    gf.QoProps = TXMLDocument::FromXML("<root><a>1</a><dup>first</dup><dup>second</dup><n><m/></n></root>");
    gf.LocalProps = gf.QoProps.DocumentElement();
    gf.StartPath = folder_;
    EXPECT_EQ(gf.GetRegistry("a"), "1");
    EXPECT_EQ(gf.GetRegistry("A"), "");
    EXPECT_EQ(gf.GetRegistry("n"), "");
    gf.SetRegistry("OraDateString", "dd-mm-yyyy");
    EXPECT_EQ(gf.GetRegistry("OraDateString"), "");
    EXPECT_EQ(gf.GetRegistry("oradatestring"), "dd-mm-yyyy");
    gf.SetRegistry("dup", "changed");
    EXPECT_EQ(gf.LocalProps.ChildElements()[1].Text(), "changed");
    EXPECT_EQ(gf.LocalProps.ChildElements()[2].Text(), "second");
    const std::string saved = platform::ReadFileBytes(folder_ + "qoprops.xml");
    EXPECT_EQ(saved,
              "<root><a>1</a><dup>changed</dup><dup>second</dup><n><m/></n>"
              "<oradatestring>dd-mm-yyyy</oradatestring></root>");
}

TEST_F(SettingsTest, GlobalProperties) {
    TGeneralFunctions gf;
    EXPECT_EQ(gf.GetGlobalProperty("unicode"), "");
    gf.AppXML = TXMLDocument::FromXML("<app><props><unicode>yes</unicode><Cursep>.</Cursep></props></app>");
    gf.GlobalProps = gf.AppXML.DocumentElement().FindNode("props");
    EXPECT_EQ(gf.GetGlobalProperty("unicode"), "yes");
    EXPECT_EQ(gf.GetGlobalProperty("cursep"), "");
}

TEST_F(SettingsTest, IniFilesWriteAndRead) {
    TGeneralFunctions gf;
    gf.IniFolder = folder_;
    EXPECT_EQ(gf.IRead("app.ini", "main", "key"), "");
    gf.IWrite("app.ini", "main", "key", "v1");
    gf.IWrite("app.ini", "other", "x", "1");
    gf.IWrite("app.ini", "Main", "KEY", "v2");
    gf.IWrite("app.ini", "main", "second", "s");
    EXPECT_EQ(gf.IRead("app.ini", "MAIN", "key"), "v2");
    EXPECT_EQ(gf.IRead("app.ini", "main", "second"), "s");
    EXPECT_EQ(gf.IRead("app.ini", "other", "x"), "1");
    EXPECT_EQ(gf.IRead("app.ini", "other", "key"), "");
    EXPECT_EQ(platform::ReadFileBytes(folder_ + "app.ini"),
              "[main]\r\nKEY=v2\r\nsecond=s\r\n[other]\r\nx=1\r\n");
}

TEST_F(SettingsTest, ListFiles) {
    TGeneralFunctions gf;
    EXPECT_EQ(gf.ReadListFile(folder_ + "missing.txt", "a"), "");
    std::ofstream(folder_ + "list.txt") << "Alpha=1\r\nbeta=two words\r\nalpha=3\r\n";
    EXPECT_EQ(gf.ReadListFile(folder_ + "list.txt", "ALPHA"), "1");
    EXPECT_EQ(gf.ReadListFile(folder_ + "list.txt", "beta"), "two words");
    EXPECT_EQ(gf.ReadListFile(folder_ + "list.txt", "gamma"), "");
}

TEST(XmlNodes, WriteFindSeek) {
    TGeneralFunctions gf;
    TXMLDocument doc = TXMLDocument::FromXML(
        "<r><Mail host=\"a\">x</Mail><item id=\"1\">one</item><item>two</item><item "
        "id=\"2\">three</item></r>");
    TXMLNode root = doc.DocumentElement();
    EXPECT_EQ(gf.FindNode(root, "mail").Attribute("host"), "a");
    EXPECT_FALSE(gf.SeekNode(root, "mail", "host", "a"));
    EXPECT_TRUE(gf.SeekNode(root, "Mail", "host", "a"));
    EXPECT_EQ(gf.SeekNode(root, "item", "id", "2").Text(), "three");
    EXPECT_FALSE(gf.SeekNode(root, "item", "id", ""));
    EXPECT_EQ(gf.SeekNode(root, "item", "two").HasAttribute("id"), false);
    EXPECT_FALSE(gf.SeekNode(root, "item", "four"));
    EXPECT_FALSE(gf.FindNode(TXMLNode(), "x"));
    gf.writenode(root, "item", "changed");
    gf.writenode(root, "new", "v");
    EXPECT_EQ(
        doc.Xml(),
        "<r><Mail host=\"a\">x</Mail><item id=\"1\">changed</item><item>two</item><item id=\"2\">three</item>"
        "<new>v</new></r>");
}

}  // namespace
