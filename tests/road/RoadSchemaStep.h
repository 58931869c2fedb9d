#pragma once
// The road's first step: `qo_service update-schema` brings the deployment's empty schema to the program's
// version as a new deployment, and a second run finds nothing to do. Checked by SQL: every entry of the
// version list and the new deployment recorded done in the ledger, none failed, the version in the
// application properties, the first user admin.
//
// Members of D used: d.UpdateSchema() (exit status and console text), d.One(sql), d.project.
#include <gtest/gtest.h>

#include <string>

#include "schemaupdate/uUpdateMgrVerDetails.h"

namespace road {

// The entries of the program's version list.
inline int VersionListEntries() {
    TUpdateMgrVerDetails list(nullptr);
    list.addRecord();
    return static_cast<int>(list.tv.size());
}

template <class D>
void SchemaStep(D& d) {
    ASSERT_EQ(d.One("select count(*) from information_schema.tables where table_name = 'qoschemaupdates' and "
                    "table_schema = '" +
                    d.schema + "'"),
              "0")
        << "the schema is not empty";
    const auto [status, text] = d.UpdateSchema();
    ASSERT_EQ(status, 0) << text;
    EXPECT_NE(text.find(">> Updating version "), std::string::npos) << text;
    EXPECT_NE(text.find("Schema of " + d.project + " is at version " + TUpdateMgrVerDetails::LastVersion()),
              std::string::npos)
        << text;
    EXPECT_EQ(d.One("select count(*) from qoschemaupdates where status = 'D'"),
              std::to_string(VersionListEntries() + 1));
    EXPECT_EQ(d.One("select status from qoschemaupdates where stepname = 'newdeployment'"), "D");
    EXPECT_EQ(d.One("select pwdauth from qousers where username = 'admin'"), "T");
    EXPECT_EQ(d.One("select count(*) from qoschemaupdates where status <> 'D'"), "0");
    const std::string props = d.One("select props from qoprops where name = 'app'");
    EXPECT_NE(props.find("appverno=\"" + TUpdateMgrVerDetails::LastVersion() + "\""), std::string::npos)
        << props;

    // Nothing is due the second time: no step runs, the ledger and the properties stay as they were.
    const std::string ledger = d.One("select count(*) from qoschemaupdates");
    const auto [again, second] = d.UpdateSchema();
    EXPECT_EQ(again, 0) << second;
    EXPECT_EQ(second.find(">> Updating version "), std::string::npos) << second;
    EXPECT_EQ(d.One("select count(*) from qoschemaupdates"), ledger);
    EXPECT_EQ(d.One("select props from qoprops where name = 'app'"), props);
}

}  // namespace road
