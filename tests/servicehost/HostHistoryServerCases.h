#pragma once
// A record's history, its attached files, the export and import of a form's list through the session's
// exchange folder and the memory-load variables, through the service host on a real server with the
// numbered invoice form (changes a minute apart kept apart). Answers are compared whole after the session key
// and the timing trailer; refusals leave every table as it was.
#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/Strings.h"
#include "tests/servicehost/HostFormDeleteServerCases.h"
#include "tests/support/ServerCase.h"

namespace hosthistorytest {

using hostformdeletetest::SaveOne;
using hostformdeletetest::Tables;
using hostformsavetest::Clean;
using hostformsavetest::Data;
using hostformsavetest::Header;
using hostformsavetest::InvoiceHost;

// The invoice form with attachments kept, its history as rows per field (tchng "Y") or as one change
// list per record (tchng "N").
inline std::string AttachForm(const std::string& tchng = "Y") {
    std::string x = hostformsavetest::InvoiceForm();
    x = platform::StringReplace(x, "tchng=\"Y\"", "tchng=\"" + tchng + "\"");
    x.replace(x.find("<a2>Sales</a2>"), 14, "<a2>Sales</a2><a18>True</a18>");
    return x;
}

// Gives the session's user letter `letter` on records whose stored amount is above 50.
inline void LetterAbove50(InvoiceHost& h, const std::string& letter) {
    h.Exec("update qouseraccess set props = '<root><tc><c f=\"amount\" d=\"n\" op=\"gt\" a=\"" + letter +
           "\">50</c></tc></root>' where rname = 'r1'");
}

inline std::string SessionFolder(InvoiceHost& h) {
    return h.bed.Folder() + "/Zantro/" + h.id;
}

// Bytes of every value 0..255, `size` of them.
inline std::string Bytes(size_t size, unsigned seed) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 131 + seed) & 0xff);
    return s;
}

inline std::string Attach(InvoiceHost& h, const std::string& op, const std::string& rid,
                          const std::string& files) {
    return h.Call(op, "transid=\"sinv\" recordid=\"" + rid + "\" filename=\"" + files + "\"");
}

inline void Attachments(const testsupport::ServerSettings& s, const std::string& kind) {
    InvoiceHost h(s, kind, "", AttachForm());
    const std::string rid = SaveOne(h, "10", "INV/00001");
    ASSERT_FALSE(rid.empty());
    namespace fs = std::filesystem;
    const std::string folder = SessionFolder(h);
    fs::create_directories(folder);
    const std::string big = Bytes(70001, 7), small = Bytes(300, 1);
    platform::WriteFileBytes(folder + "/scan.bin", big);
    platform::WriteFileBytes(folder + "/note.txt", small);

    EXPECT_EQ(Attach(h, "SetAtachments", rid, "scan.bin,note.txt"), "{\"message\":[{\"msg\":\"done\"}]}");
    EXPECT_EQ(
        h.Column("select concat(recid, ' ', filename, ' ', blobno) from sinvattach order by recid, blobno"),
        (std::vector<std::string>{rid + "$note.txt note.txt 1", rid + "$scan.bin scan.bin 1",
                                  rid + "$scan.bin scan.bin 2", rid + "$scan.bin scan.bin 3"}));
    fs::remove(folder + "/scan.bin");
    fs::remove(folder + "/note.txt");
    EXPECT_EQ(Attach(h, "ViewAtachments", rid, "SCAN.bin"),
              "{\"command\":[{\"cmd\":\"openfile\",\"cmdval\":\"SCAN.bin\"}]}");
    EXPECT_EQ(platform::ReadFileBytes(folder + "/SCAN.bin"), big);
    EXPECT_EQ(Attach(h, "ViewAtachments", rid, "note.txt"),
              "{\"command\":[{\"cmd\":\"openfile\",\"cmdval\":\"note.txt\"}]}");
    EXPECT_EQ(platform::ReadFileBytes(folder + "/note.txt"), small);

    // Names that leave the session folder are refused before anything is touched.
    std::string before = Tables(h);
    for (const char* op : {"SetAtachments", "ViewAtachments", "RemoveAtachments"})
        EXPECT_EQ(Attach(h, op, rid, "../etc/passwd"),
                  "{\"error\":[{\"msg\":\"File name ../etc/passwd is not a plain file name\"}]}")
            << op;
    EXPECT_EQ(Attach(h, "SetAtachments", rid, "note.txt,/etc/passwd"),
              "{\"error\":[{\"msg\":\"File name /etc/passwd is not a plain file name\"}]}");
    EXPECT_FALSE(fs::exists(folder + "/../etc/passwd"));
    // A listed file that is not in the folder: the message tells, the files before it are stored.
    EXPECT_EQ(Attach(h, "SetAtachments", rid, "none.pdf"),
              "{\"message\":[{\"msg\":\"<error> File :" + folder + "/none.pdf does not exists.</error>\"}]}");
    EXPECT_EQ(Tables(h), before);

    // The letter on the stored record: "v" stores nothing, "e" removes nothing, "n" sees nothing.
    h.Exec("update sinv set amount = 80 where sinvid = " + rid);
    LetterAbove50(h, "v");
    before = Tables(h);
    EXPECT_EQ(Attach(h, "SetAtachments", rid, "note.txt"),
              "{\"error\":[{\"msg\":\"Access denied for attaching files to this transaction\"}]}");
    LetterAbove50(h, "e");
    EXPECT_EQ(Attach(h, "RemoveAtachments", rid, "note.txt"),
              "{\"error\":[{\"msg\":\"Access denied for removing attachments of this transaction\"}]}");
    LetterAbove50(h, "n");
    fs::remove(folder + "/note.txt");
    EXPECT_EQ(Attach(h, "ViewAtachments", rid, "note.txt"),
              "{\"error\":[{\"msg\":\"User does not have access to this structure...\"}]}");
    EXPECT_FALSE(fs::exists(folder + "/note.txt"));
    LetterAbove50(h, "e");
    EXPECT_EQ(Tables(h), before.replace(before.find("a=\"v\""), 5, "a=\"e\""));

    // Removal by a name in another letter case, with the letter "d".
    LetterAbove50(h, "d");
    EXPECT_EQ(Attach(h, "RemoveAtachments", rid, "NOTE.TXT"), "{\"message\":[{\"msg\":\"done\"}]}");
    EXPECT_EQ(h.Column("select distinct filename from sinvattach"), (std::vector<std::string>{"scan.bin"}));
    // A removed file is not opened from an earlier copy.
    platform::WriteFileBytes(folder + "/note.txt", small);
    EXPECT_EQ(Attach(h, "ViewAtachments", rid, "note.txt"),
              "{\"command\":[{\"cmd\":\"openfile\",\"cmdval\":\"File note.txt is not attached to this "
              "record\"}]}");
    EXPECT_FALSE(fs::exists(folder + "/note.txt"));
}

// The stored record rid edited: its amount and its date, from the old values the client had (`extra`: more
// of the request, after the data).
inline std::string Edit(InvoiceHost& h, const std::string& rid, const std::string& amounts,
                        const std::string& dates, const std::string& extra = "") {
    const std::vector<std::string> rows =
        h.Column("select sinvdetid from sinvdet where sinvid = " + rid + " order by sinvdetrow");
    const auto changed = [](const std::string& name, const std::string& oldAndNew) {
        const size_t bar = oldAndNew.find('|');
        return "<" + name + " ov=\"" + oldAndNew.substr(0, bar) + "\">" + oldAndNew.substr(bar + 1) + "</" +
               name + ">";
    };
    const std::string header = "<docno>INV/00001</docno>" + changed("docdate", dates) +
                               changed("amount", amounts) + "<customer id=\"55\">Acme</customer>";
    return h.Call(
        "SaveData", "",
        Data(header, {{"pen", "1", "1.00", "1.00", rows.at(0)}, {"ink", "2", "2.00", "4.00", rows.at(1)}},
             rid) +
            extra);
}

inline std::string History(InvoiceHost& h, const std::string& rid, const std::string& sxml = "") {
    return Clean(h.Raw("GetHistoryData",
                       "<root " + h.Session() + " transid=\"sinv\" recordid=\"" + rid + "\"/>", sxml),
                 &h.key);
}

// The session key attribute an XML answer carries, taken off (the key is kept for the next call).
inline std::string WithoutKey(InvoiceHost& h, const std::string& answer) {
    std::smatch m;
    static const std::regex key(R"re( appsessionkey="([^"]+)")re");
    if (!std::regex_search(answer, m, key)) return answer;
    h.key = m[1].str();
    return m.prefix().str() + m.suffix().str();
}

// The history kept as rows per changed field: newest first, one change per save; the client's structure
// XML has no say in where the history is read from.
inline void HistoryOfRows(const testsupport::ServerSettings& s, const std::string& kind) {
    InvoiceHost h(s, kind, "", AttachForm("Y"));
    const std::string rid = SaveOne(h, "10", "INV/00001");
    ASSERT_FALSE(rid.empty());
    h.Exec("update sinvhistory set modifieddate = '2024-03-01' where recordid = " + rid);
    EXPECT_NE(Edit(h, rid, "10|20", "05/03/2024|05/03/2024").find("Saved"), std::string::npos);
    h.Exec("update sinvhistory set modifieddate = '2024-03-02' where modifieddate <> '2024-03-01'");
    EXPECT_NE(Edit(h, rid, "20|20", "05/03/2024|06/03/2024").find("Saved"), std::string::npos);
    h.Exec(
        "update sinvhistory set modifieddate = '2024-03-03' where modifieddate > '2024-03-02' or "
        "modifieddate < '2024-03-01'");
    const std::string answer = WithoutKey(h, History(h, rid));
    EXPECT_EQ(
        answer,
        "<root><change1 modifieddate=\"03/03/2024\" username=\"ann\" newtrans=\"no\"><field "
        "caption=\"docdate\" rowno=\"0\" delflag=\"f\" parent_caption=\"\"><oldvalue><l1>05/03/2024</l1>"
        "</oldvalue><newvalue><l1>06/03/2024</l1></newvalue></field></change1><change2 "
        "modifieddate=\"02/03/2024\" username=\"ann\" newtrans=\"no\"><field caption=\"amount\" "
        "rowno=\"0\" delflag=\"f\" parent_caption=\"\"><oldvalue><l1>10</l1></oldvalue><newvalue>"
        "<l1>20.00</l1></newvalue></field></change2><change3 modifieddate=\"01/03/2024\" "
        "username=\"ann\" newtrans=\"yes\"/></root>");
    // Another schema and the other history source in the client's structure change nothing.
    std::string other = AttachForm("N");
    other.replace(other.find("<a2>Sales</a2>"), 14, "<a2>Sales</a2><a24>elsewhere</a24>");
    EXPECT_EQ(WithoutKey(h, History(h, rid, other)), answer);

    // A user who may not see the record sees none of its history.
    h.Exec("update sinv set amount = 80 where sinvid = " + rid);
    LetterAbove50(h, "n");
    const std::string before = Tables(h);
    EXPECT_EQ(History(h, rid), "<error>User does not have access to this structure...</error>");
    EXPECT_EQ(Tables(h), before);
}

// Two changes of a record a minute apart (the session's clock put on by a minute, then two, through the
// request's time difference) stay two changes of its history, each with its time of day.
inline void ChangesAMinuteApart(const testsupport::ServerSettings& s, const std::string& kind) {
    InvoiceHost h(s, kind, "", AttachForm("Y"));
    const std::string rid = SaveOne(h, "10", "INV/00001");
    ASSERT_FALSE(rid.empty());
    const auto later = [](int minutes) {
        return "<globalvars><timediff>" + std::to_string(minutes) + "</timediff></globalvars>";
    };
    EXPECT_NE(Edit(h, rid, "10|20", "05/03/2024|05/03/2024", later(1)).find("Saved"), std::string::npos);
    EXPECT_NE(Edit(h, rid, "20|30", "05/03/2024|05/03/2024", later(2)).find("Saved"), std::string::npos);
    EXPECT_EQ(h.One("select count(distinct modifieddate) from sinvhistory where recordid = " + rid), "3");
    const std::string answer = WithoutKey(h, History(h, rid));
    static const std::regex date(R"re(modifieddate="([^"]*)")re");
    std::set<std::string> times;
    for (auto m = std::sregex_iterator(answer.begin(), answer.end(), date); m != std::sregex_iterator();
         ++m) {
        EXPECT_TRUE(std::regex_match((*m)[1].str(), std::regex("[0-9/]{10} [0-9]{2}:[0-9]{2}:[0-9]{2}")))
            << (*m)[1].str();
        times.insert((*m)[1].str());
    }
    EXPECT_EQ(times.size(), 3u) << answer;
    EXPECT_EQ(
        std::regex_replace(answer, date, "modifieddate=\"D\""),
        "<root><change1 modifieddate=\"D\" username=\"ann\" newtrans=\"no\"><field caption=\"amount\" "
        "rowno=\"0\" delflag=\"f\" parent_caption=\"\"><oldvalue><l1>20</l1></oldvalue><newvalue><l1>30.00"
        "</l1></newvalue></field></change1><change2 modifieddate=\"D\" username=\"ann\" newtrans=\"no\">"
        "<field caption=\"amount\" rowno=\"0\" delflag=\"f\" parent_caption=\"\"><oldvalue><l1>10</l1>"
        "</oldvalue><newvalue><l1>20.00</l1></newvalue></field></change2><change3 modifieddate=\"D\" "
        "username=\"ann\" newtrans=\"yes\"/></root>");
}

// The history kept as one change list per record.
inline void HistoryOfTheChangeList(const testsupport::ServerSettings& s, const std::string& kind) {
    InvoiceHost h(s, kind, "", AttachForm("N"));
    const std::string rid = SaveOne(h, "10", "INV/00001");
    ASSERT_FALSE(rid.empty());
    EXPECT_NE(Edit(h, rid, "10|20", "05/03/2024|05/03/2024").find("Saved"), std::string::npos);
    EXPECT_NE(Edit(h, rid, "20|20", "05/03/2024|06/03/2024").find("Saved"), std::string::npos);
    static const std::regex date(R"re(modifieddate="[^"]*")re");
    const std::string answer = std::regex_replace(WithoutKey(h, History(h, rid)), date, "modifieddate=\"D\"");
    EXPECT_EQ(
        answer,
        "<root><change1 modifieddate=\"D\" username=\"ann\" newtrans=\"no\"><field caption=\"Date\" "
        "rowno=\"0\" delflag=\"f\" parent_caption=\"\"><oldvalue><l1>05/03/2024</l1></oldvalue>"
        "<newvalue><l1>06/03/2024</l1></newvalue></field></change1><change2 modifieddate=\"D\" "
        "username=\"ann\" newtrans=\"no\"><field caption=\"Amount*\" rowno=\"0\" delflag=\"f\" "
        "parent_caption=\"\"><oldvalue><l1>10</l1></oldvalue><newvalue><l1>20.00</l1></newvalue></field>"
        "</change2><change3 modifieddate=\"D\" username=\"ann\" newtrans=\"yes\"/></root>");
    EXPECT_EQ(std::regex_replace(WithoutKey(h, History(h, rid, hostformsavetest::InvoiceForm())), date,
                                 "modifieddate=\"D\""),
              answer);
    // A record that is not stored is read as a load reads it.
    EXPECT_EQ(History(h, "1" + rid),
              "<error>Data stored in sinv is improper. Cannot load transaction</error>");
}

inline std::string Exchange(InvoiceHost& h, const std::string& op, const std::string& attrs,
                            const std::string& body = "") {
    return h.Call(op, "transid=\"sinv\" " + attrs, body);
}

// A form's list exported to a delimited file and a workbook of the exchange folder, and read back into
// new records; names outside the folder refused.
inline void ExportAndImport(const testsupport::ServerSettings& s, const std::string& kind) {
    InvoiceHost h(s, kind);
    for (const char* amount : {"10", "25"})
        h.Call("SaveData", "", Data(Header(amount), {{"pen", "1", "1.00", "1.00"}}));
    // The list comes newest first.
    h.Exec("update sinv set modifiedon = '2024-03-01' where docno = 'INV/00001'");
    h.Exec("update sinv set modifiedon = '2024-03-02' where docno = 'INV/00002'");
    const std::string folder = h.bed.Folder() + "/zantro/" + h.id;
    const std::string map = "<map>Number(docno),Amount(amount),Item(item)</map>";
    const auto answer = [&](const std::string& file, const std::string& count) {
        return "<result><filename>" + file + "</filename><filepath>" + folder + "/</filepath>" +
               (count.empty() ? std::string() : "<expcount>" + count + "</expcount>") + "</result>";
    };
    EXPECT_EQ(WithoutKey(
                  h, Exchange(h, "ExportData", "type=\"csv\" withheader=\"TRUE\" filename=\"inv.csv\"", map)),
              answer("inv.csv", "2"));
    EXPECT_EQ(platform::ReadFileBytes(folder + "/inv.csv"),
              "docno,amount,item\r\nINV/00002,25,pen\r\nINV/00001,10,pen\r\n");
    EXPECT_EQ(WithoutKey(h, Exchange(h, "ExportData",
                                     "type=\".xlsx\" withheader=\"true\" filename=\"inv.xlsx\"", map)),
              answer("inv.xlsx", "2"));
    EXPECT_TRUE(platform::FileExists(folder + "/inv.xlsx"));

    std::string before = Tables(h);
    EXPECT_EQ(Exchange(h, "ExportData", "type=\"csv\" filename=\"a/b.csv\"", map),
              "<result><experr>File name a/b.csv is not a plain file name</experr></result>");
    EXPECT_EQ(Exchange(h, "ImportData", "type=\"csv\" sep=\",\" filename=\"../inv.csv\"", map),
              "<result><imperr>File name ../inv.csv is not a plain file name</imperr></result>");
    EXPECT_EQ(Exchange(h, "ImportData", "type=\"csv\" qcsv=\"yes\" filename=\"inv.csv\"", map),
              "<result><imperr>If the file contains data within quotes means it should have comma(,) as "
              "separator.</imperr></result>");
    EXPECT_EQ(Tables(h), before);

    h.Exec("delete from sinvdet");
    h.Exec("delete from sinv");
    EXPECT_EQ(WithoutKey(h, Exchange(h, "ImportData",
                                     "type=\"csv\" sep=\",\" mapinfile=\"true\" filename=\"inv.csv\"", map)),
              answer("sinv_result.txt", ""));
    const std::vector<std::string> imported{"INV/00001 10.00", "INV/00002 25.00"};
    // The two readers count in their own words.
    const auto report = [](const std::string& what) {
        return "Summary\r\n---------------\r\nNo of " + what + " from File : 2\r\nNo of " + what +
               " imported : 2\r\nNo of " + what + " Updated : 0\r\nNo of " + what + " not imported : 0\r\n";
    };
    const std::string records = "select concat(docno, ' ', amount) from sinv order by docno";
    EXPECT_EQ(h.Column(records), imported);
    EXPECT_EQ(platform::ReadFileBytes(folder + "/sinv_result.txt"), report("Records"));
    h.Exec("delete from sinvdet");
    h.Exec("delete from sinv");
    EXPECT_EQ(WithoutKey(h, Exchange(h, "ImportData",
                                     "type=\"excel\" mapinfile=\"true\" filename=\"inv.xlsx\"", map)),
              answer("sinv_result.txt", ""));
    EXPECT_EQ(h.Column(records), imported);
    EXPECT_EQ(platform::ReadFileBytes(folder + "/sinv_result.txt"), report("Transactions"));

    // The exchange folder and its files are the session's alone, as its session folder and the user's
    // trace folder are.
    const std::vector<std::pair<std::string, unsigned>> modes{{folder, 0700},
                                                              {folder + "/inv.csv", 0600},
                                                              {folder + "/inv.xlsx", 0600},
                                                              {folder + "/sinv_result.txt", 0600},
                                                              {SessionFolder(h), 0700},
                                                              {h.bed.Folder() + "/Zantro/ann", 0700}};
    for (const auto& [path, mode] : modes) {
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0) << path;
        EXPECT_EQ(st.st_mode & 07777, mode) << path;
    }
}

// The form's DB-variable functions run with the client's values; their texts follow the trailer, joined by
// "*#*". A name the server keeps for itself is not taken from the client.
inline void MemoryLoadVariables(const testsupport::ServerSettings& s, const std::string& kind) {
    InvoiceHost h(s, kind);
    appvarstest::MakeMemFunctions(h.bed, kind);
    for (const char* row :
         {"'memone', 'qty', 'sinv'", "'memtwo', 'g1', 'sinv'", "'memone', 'recordid', 'sinv'"})
        h.Exec(
            "insert into qopdef_qovars (db_function, db_function_params, forms_transid, event_onformload) "
            "values (" +
            std::string(row) + ", 'T')");
    const std::string body =
        "<globalvars><g1>G</g1></globalvars><data><qty t=\"n\">5</qty><recordid>99</recordid></data>";
    bool trailer = false;
    EXPECT_EQ(h.Call("GetQoMemLoadVars", "transid=\"sinv\"", body, &trailer),
              "*#*[{\"memonec\":\"5R1\"}]*#*[{\"memtwoc\":\"GR2\"}]*#*[{\"memonec\":\"0R1\"}]");
    EXPECT_TRUE(trailer);
    // A form without DB variables: the trailer alone.
    EXPECT_EQ(h.Call("GetQoMemLoadVars", "transid=\"cust\"", body, &trailer), "");
    EXPECT_TRUE(trailer);
    EXPECT_EQ(
        Clean(h.Raw("GetQoMemLoadVars", "")),
        "{\"error\":[{\"msg\":\"Input Data not available to execute GetQoMemLoadVars web service...\"}]}");
}

// A save that leaves out the id of a pick-list field, and the history of a form whose history table is
// gone: the messages name the field and the form, and no text of the database server reaches the client.
inline void MessagesNameTheFieldAndTheForm(const testsupport::ServerSettings& s, const std::string& kind) {
    InvoiceHost h(s, kind);
    const std::string before = Tables(h);
    EXPECT_EQ(
        h.Call("SaveData", "",
               Data(platform::StringReplace(Header("10"), " id=\"55\"", ""), {{"pen", "1", "1.00", "1.00"}})),
        "{\"error\":[{\"msg\":\"Invalid selection ^^dqAcme^^dq in Customer^^dq , ^^dqerrfld^^dq : "
        "^^dqcustomer,1\"}]}*$*{\"result\":[{\"save\": \"failure\"}]}");
    EXPECT_EQ(Tables(h), before);
    const std::string rid = SaveOne(h, "10", "INV/00001");
    ASSERT_FALSE(rid.empty());
    h.Exec("drop table sinvhistory");
    EXPECT_EQ(WithoutKey(h, History(h, rid, hostformsavetest::InvoiceForm())),
              "<error>Form sinv keeps no history</error>");
    EXPECT_NE(
        platform::ReadFileBytes(h.LogFile()).find("GetHistoryData: reading the history of sinv failed: "),
        std::string::npos);
}

}  // namespace hosthistorytest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_HOST_HISTORY_SERVER_CASES(Suite, server, kind)                                                  \
    QO_SERVER_CASES(Suite, server, kind, hosthistorytest, Attachments, HistoryOfRows, ChangesAMinuteApart, \
                    HistoryOfTheChangeList, ExportAndImport, MemoryLoadVariables,                          \
                    MessagesNameTheFieldAndTheForm)
