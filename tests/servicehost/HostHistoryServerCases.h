#pragma once
// A record's history, its attached files, the export and import of a form's list through the session's
// exchange folder and the memory-load variables, through the service host on a real server with the
// numbered invoice form. Answers are compared whole after the session key and the timing trailer;
// refusals leave every table as it was.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/Strings.h"
#include "tests/servicehost/HostFormDeleteServerCases.h"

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
}

}  // namespace hosthistorytest
