// The transaction controller's data packets: one queued send-packet row written as a compressed XML file
// describing the operation and, for a save, the whole record with its row and record-id bookkeeping.
#include "transactions/uDbCall.h"

#include <cmath>
#include <cstdio>

#include "foundation/uCompress.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

// A number as plain decimal text: no exponent, no thousand separators, "." before any decimals.
std::string PlainNumber(double v) {
    if (std::trunc(v) == v) return RecordIdText(v);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6f", v);
    std::string s = buf;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

// The temporary packet file is named by a column value: it must stay a bare name in the start folder.
const std::string& BareName(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos ||
        name.find('\0') != std::string::npos)
        throw Exception("'" + name + "' is not a valid packet file name");
    return name;
}

}  // namespace

void TDbCall::Createpkt(TXDS& q, const std::string& pktfile) {
    TGeneralFunctions& g = G();
    TXMLDocument doc = TXMLDocument::FromXML("<root></root>");
    TXMLNode root = doc.DocumentElement();
    const std::string site = IntToStr(g.SiteNo);
    root.SetAttribute("transid", q.fieldbyname("totransid").AsString());
    root.SetAttribute("user", q.fieldbyname("username").AsString());
    root.SetAttribute("sessionid", site);
    root.SetAttribute("recordid", q.fieldbyname("recordid").AsString());
    root.SetAttribute("siteno", site);
    root.SetAttribute("pktid", q.fieldbyname("pktid").AsString());
    root.SetAttribute("detstruct", "f");
    root.SetAttribute("dettname", "");
    root.SetAttribute("mastrec", "0");
    root.SetAttribute("secrec", "0");

    const std::string action = q.fieldbyname("action").AsString();
    const double recordId = q.fieldbyname("recordid").AsFloat();
    if (action == "d") {
        root.SetAttribute("deltrans", "true");
    } else if (action == "c") {
        root.SetAttribute("cancel", "true");
    } else {
        Clear();
        root.SetAttribute("deltrans", "");
        root.SetAttribute("cancel", "");
        TStoreData& sd = *StoreData;
        sd.LoadTrans(recordId);
        for (const auto& rp : sd.FieldList) {
            const TFieldRec& r = *rp;
            if (Struct->GetFieldIndex(r.FieldName) < 0) continue;
            TXMLNode e = root.AddChild(r.FieldName);
            std::string value = r.Value;
            if (r.DataType == "d" && !value.empty())
                value = g.ConvertToDBDateTime(g.dbase, StrToDateTime(value, g.ShortDateFormat));
            e.SetText(value);
            e.SetAttribute("recordid", PlainNumber(r.RecordId));
            e.SetAttribute("rowno", IntToStr(r.RowNo));
            e.SetAttribute("idvalue", PlainNumber(r.IdValue));
            e.SetAttribute("fno", IntToStr(r.FrameNo));
            e.SetAttribute("tname", r.TableName);
            e.SetAttribute("oval", r.OldValue);
            e.SetAttribute("oidval", PlainNumber(r.OldIdValue));
            e.SetAttribute("orowno", IntToStr(r.OldRow));
        }
        TXMLNode ids = root.AddChild("rec___ids");
        const int width = g.MaxRecid;
        for (int i = 0; i < sd.RecordIdList.Count(); ++i) {
            const std::string& entry = sd.RecordIdList[i];
            TXMLNode l = ids.AddChild("l");
            l.SetAttribute("fno", Trim(Copy(entry, 1, 3)));
            l.SetAttribute("rno", Trim(Copy(entry, 4, 5)));
            l.SetAttribute("recid", Trim(Copy(entry, 9, width)));
            l.SetAttribute("tn", Trim(Copy(entry, 9 + width, 100)));
        }
        TXMLNode l = root.AddChild("def___flds").AddChild("l");
        l.SetAttribute("createdby", sd.CreatedBy);
        l.SetAttribute("createdon", sd.CreatedOn);
        l.SetAttribute("username", sd.SUserName);
        l.SetAttribute("modifiedon", sd.SModifiedOn);
        l.SetAttribute("siteno", sd.SSiteNo);
    }

    const std::string temp = g.StartPath + BareName(q.fieldbyname("pktdate").AsString()) + ".xml";
    if (doc.IsEmpty()) return;
    WriteFileBytes(NativePath(temp), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + doc.Xml());
    WriteFileBytes(NativePath(pktfile), TCompress::CompressBytes(ReadFileBytes(NativePath(temp))));
    DeleteFile(NativePath(temp));
}
