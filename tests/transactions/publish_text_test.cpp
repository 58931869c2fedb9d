// The publishing units' pure routines: reminder targets and delays, process time stamps, request
// cleaning, attachment lines and lists, names from record values, and the zip writer of the mail sender.
#include <gtest/gtest.h>
#include <zip.h>

#include <string>
#include <vector>

#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/Zip.h"
#include "tests/foundation/TempFolder.h"
#include "transactions/uDataExchQueue.h"
#include "transactions/uPublishToRMQ.h"
#include "transactions/uXSMTP.h"

namespace {

using platform::TJSONValue;

TEST(PublishText, TargetsAndDelays) {
    // Base of all cases: 5 March 2024, 10:15.
    const platform::TDateTime start = platform::EncodeDateTime(2024, 3, 5, 10, 15, 0, 0);
    struct Case {
        std::string when;
        int64_t days, hours, minutes;
        platform::TDateTime target;
    };
    // Words other than "before", in any case, add the offset, even an unknown one such as "later".
    // Hours may exceed a day: 49 hours from 5 March 10:15 is 7 March 11:15.
    const std::vector<Case> cases = {
        {"after", 1, 2, 30, platform::EncodeDateTime(2024, 3, 6, 12, 45, 0, 0)},
        {"BEFORE", 1, 2, 30, platform::EncodeDateTime(2024, 3, 4, 7, 45, 0, 0)},
        {"", 0, 0, 0, start},
        {"later", 0, 49, 0, platform::EncodeDateTime(2024, 3, 7, 11, 15, 0, 0)},
    };
    for (const Case& c : cases) {
        const platform::TDateTime t = CalculateTargetDateTime(start, c.when, c.days, c.hours, c.minutes);
        EXPECT_EQ(platform::MilliSecondsBetween(t, c.target), 0) << c.when;
    }
    // One day is 86400000 ms and two and a half hours are 9000000 ms, together 95400000. Equal
    // times give 0; a target before the start raises.
    EXPECT_EQ(CalculateTimeDifferenceInMilliseconds(start, cases[0].target), 95400000);
    EXPECT_EQ(CalculateTimeDifferenceInMilliseconds(start, start), 0);
    try {
        CalculateTimeDifferenceInMilliseconds(start, cases[1].target);
        FAIL();
    } catch (const platform::Exception& e) {
        EXPECT_STREQ(e.what(), "TargetDateTime cannot be less than CurrentDateTime");
    }
    // A stamp is 17 digits, the last three being milliseconds.
    EXPECT_EQ(platform::MilliSecondsBetween(StampToDateTime("20240305101500123"),
                                            platform::EncodeDateTime(2024, 3, 5, 10, 15, 0, 123)),
              0);
    // In turn: empty, one digit short, month 13, and the right length with a letter at the end.
    for (const char* bad : {"", "2024030510150012", "20241305101500123", "2024030510150012x"})
        EXPECT_THROW(StampToDateTime(bad), platform::Exception) << bad;
}

TEST(PublishText, RequestsAndAttachmentValues) {
    // A carriage return with line feed and a tab are removed, at any depth; a lone line feed or
    // carriage return stays, and so does the number.
    TJSONValue v =
        platform::ParseJSON("{\"a\":\"x\\r\\ny\\tz\\nw\\r\",\"b\":[\"\\t1\",{\"c\":\"q\\r\\n\"}],\"n\":5}");
    CleanRequestTexts(v);
    EXPECT_EQ(platform::JSONToString(v), "{\"a\":\"xyz\\nw\\r\",\"b\":[\"1\",{\"c\":\"q\"}],\"n\":5}");

    // No attachments still give an array with one empty object, not an empty array.
    EXPECT_EQ(AttachmentsToJSON({}), "[{}]");
    // Each line is split at " = " into name and content. A name without a dot gets an empty
    // extension, and empty content is kept.
    EXPECT_EQ(AttachmentsToJSON({"a.png = QUJD", "b = "}),
              "[{\"file1\":{\"filename\":\"a.png\",\"extension\":\".png\",\"fileasbase64\":\"QUJD\"},"
              "\"file2\":{\"filename\":\"b\",\"extension\":\"\",\"fileasbase64\":\"\"}}]");
    TJSONValue data = TJSONValue::object();
    // The first call creates the fastprints array, later ones append to it.
    AddFastPrint(data, "r1", "QQ==");
    AddFastPrint(data, "r2", "");
    EXPECT_EQ(platform::JSONToString(data),
              "{\"fastprints\":[{\"filename\":\"r1\",\"base64filedata\":\"QQ==\"},{\"filename\":\"r2\","
              "\"base64filedata\":\"\"}]}");
    EXPECT_EQ(RemoveLineBreaks("QU\r\nJ D\n"), "QUJD");
}

TEST(PublishText, ListsAndNames) {
    struct Case {
        std::string value, list;
        bool in;
    };
    // Items are compared whole and without regard to case, but not trimmed: "docno, qty" holds "
    // qty", so qty is not found. An empty value matches an empty item.
    for (const Case& c : std::vector<Case>{{"Qty", "docno,QTY", true},
                                           {"qty", "docno, qty", false},
                                           {"", "a,,b", true},
                                           {"b", "a,b", true},
                                           {"ab", "a,b", false}})
        EXPECT_EQ(IsInList(c.value, c.list), c.in) << c.value << " in " << c.list;
    // Items are trimmed, and the first empty one ends the list, so f__c is not read.
    EXPECT_EQ(AttachmentItems(" w__a ; p__b;;f__c"), (std::vector<std::string>{"w__a", "p__b"}));
    EXPECT_EQ(AttachmentItems(";w__a"), (std::vector<std::string>{}));
    // The name is what follows the last slash of either kind. Dots alone, a trailing slash or a
    // drive colon leave nothing.
    for (const auto& [name, base] :
         std::vector<std::pair<std::string, std::string>>{{"a.png", "a.png"},
                                                          {"..\\..\\b.txt", "b.txt"},
                                                          {"x/y/c", "c"},
                                                          {"..", ""},
                                                          {"d/", ""},
                                                          {"C:e", ""}})
        EXPECT_EQ(BareFileName(name), base) << name;
}

TEST(PublishText, ZipArchive) {
    TempFolder dir;
    platform::WriteFileBytes(dir / "one.txt", "first");
    // Repeated bytes shrink well, so a stored size under a tenth proves that the entry was
    // compressed.
    platform::WriteFileBytes(dir / "two.bin", std::string(100000, 'x'));
    const std::string archive = dir / "out.zip";
    platform::WriteZipArchive(archive, {{"f/one.txt", dir / "one.txt"}, {"two.bin", dir / "two.bin"}});
    int err = 0;
    zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY, &err);
    ASSERT_NE(za, nullptr);
    ASSERT_EQ(zip_get_num_entries(za, 0), 2);
    EXPECT_STREQ(zip_get_name(za, 0, 0), "f/one.txt");
    zip_stat_t st;
    ASSERT_EQ(zip_stat_index(za, 1, 0, &st), 0);
    EXPECT_EQ(st.size, 100000u);
    EXPECT_LT(st.comp_size, 10000u);
    zip_close(za);
    // A source file that cannot be read raises, and no partial archive is left behind.
    EXPECT_THROW(platform::WriteZipArchive(dir / "bad.zip", {{"x", dir / "missing"}}), platform::EInOutError);
    EXPECT_FALSE(platform::FileExists(dir / "bad.zip"));
}

}  // namespace
