// The form definition built from designer rows and read back for the designer, on a scripted connection
// that answers from the designer fixture: the golden documents, and the rules of each node kind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "definitions/uCreateStructure.h"
#include "platform/Strings.h"
#include "platform/Xml.h"
#include "tests/definitions/FakeProviderSession.h"
#include "tests/definitions/FormDesignSupport.h"

namespace {

using formdesign::FakeDesigner;
using platform::TXMLDocument;
using platform::TXMLNode;

// A session of `kind` whose connection answers from the designer fixture (changed by `edit` first).
struct Designer {
    explicit Designer(const std::string& kind = "postgre", const std::string& lower = "lower")
        : session(kind, lower), rows(formdesign::LoadDesigner()) {
        session.fake->onQuery = [this](const std::string& sql, const db::Params& p) {
            return rows.Answer(sql, p);
        };
        session.dbm->gf->username = "admin";
    }
    // The definition SaveStructure builds without storing it.
    TXMLDocument Build(const std::string& form = "sord") {
        TCreateStructure b(session.provider.get());
        b.FName = form;
        b.servicename = "CreateStruct";
        b.bSkipSaveStructureToDB = true;
        b.SaveStructure(form);
        return b.fxml;
    }
    TXMLDocument Read(const std::string& form = "sord") {
        TCreateStructure b(session.provider.get());
        b.FName = form;
        b.servicename = "ReadTStructDef";
        b.ReadTStructDef(form);
        return b.fxml;
    }
    std::string BuildError(const std::string& form = "sord") {
        try {
            Build(form);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "<no error>";
    }
    deftest::FakeProviderSession session;
    FakeDesigner rows;
};

std::string Golden(const std::string& name) {
    return formdesign::ReadFile(formdesign::FixturePath(name));
}

}  // namespace

TEST(FormDesignBuild, BuildGivesTheGoldenDocument) {
    Designer d;
    const std::string xml = formdesign::WithoutTimeStamps(d.Build().Xml());
    if (std::getenv("QO_WRITE_GOLDEN")) {
        std::ofstream(formdesign::FixturePath("sord.xml"), std::ios::binary) << xml;
    }
    EXPECT_EQ(xml, Golden("sord.xml"));
}

TEST(FormDesignBuild, ReadGivesTheGoldenDocumentWithItsWorkingElement) {
    Designer d;
    const std::string xml = formdesign::WithoutTimeStamps(d.Read().Xml());
    if (std::getenv("QO_WRITE_GOLDEN")) {
        std::ofstream(formdesign::FixturePath("sord_read.xml"), std::ios::binary) << xml;
    }
    EXPECT_EQ(xml, Golden("sord_read.xml"));
}
