// A run over a list of definition files, and the version rows that record what a run brought.
#include "definitions/import/uImportDiff.h"

#include <functional>
#include <tuple>

#include "data/uDBManager.h"
#include "definitions/import/uTolviCloudObj.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Concat.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace {

// Values up to this many characters go to the plain columns of a change-detail row.
constexpr int kShortValue = 200;
// The width of the status column of a change-detail row.
constexpr int kStatusWidth = 250;

bool IsShort(const std::string& v) {
    return Utf8Length(v) <= kShortValue;
}

std::string q(const std::string& v) {
    return QuotedStr(v);
}

}  // namespace

void TImportDiff::DoImportDiff() {
    ErrorMessage.clear();
    const int count = FFilestoImport ? FFilestoImport->Count() : 0;
    for (int i = 0; i < count; ++i) {
        const std::string entry = (*FFilestoImport)[i];
        const std::string result = IntToStr(i + 1) + ". " + ExtractFileName(entry);
        try {
            errmsg.clear();
            const std::string path = FromService ? FImpDir + entry : entry;
            // The form and iview roads read their document from FXML.
            const std::string ext = LowerCase(ExtractFileExt(path));
            if (ext == ".trn" || ext == ".ivw") FXML = TXMLDocument::FromXML(ReadDefinitionFile(path));
            StructureDiff(path);
            // A form that did not load was taken but not stored: it failed.
            if (selected_struct && ext == ".trn" && !ErrorMessage.empty()) throw Exception(ErrorMessage);
            if (selected_struct) {
                WriteImportLog(entry + " : Imported");
                if (!errmsg.empty()) {
                    WriteImportLog(errmsg);
                    WriteImportLog(
                        "Structure " + Caption + " [" + Transid +
                        "] imported with above mentioned errors, Needs to be taken care manually in "
                        "Zantro build mode.\r\n");
                }
                if (TolviCloudObj) TolviCloudObj->AddtoSuccessList(result);
            }
        } catch (const std::exception& e) {
            if (TolviCloudObj) TolviCloudObj->AddtoFailedList(result);
            WriteImportLog(entry + "Import Failed, Reason : " + e.what());
            Trace(std::string("Error: ") + e.what());
        }
    }
    if ((FromService || !CompareOnly) && pinfo) SetPageOrder();
    if (FromService && !IsQopDefStructure) {
        UpdateVersion();
        UpdateVersionChanges();
        UpdateVersionChangeDetails();
        ComparedTStructs.Clear();
        ComparedIViews.Clear();
        ImportedTStructs.Clear();
        ImportedIViews.Clear();
        ImportedPages.Clear();
    }
}

// ------------------------------------------------------------------------------------------ versions

void TImportDiff::ProbeVersionTable(const std::string& table, const std::string& createAs,
                                    const std::string& columns) {
    try {
        x1->close();
        SetStatement(*x1, "Select * from " + table + " where 1=2");
        x1->open();
        x1->close();
    } catch (const std::exception&) {
        x1->close();
        Qopro->CreateTable(createAs, columns);
    }
}

namespace {

// The column list of a version table from "name letter width" triples.
std::string Columns(TQoProvider& p, std::initializer_list<std::tuple<const char*, const char*, int>> cols) {
    std::string out;
    for (const auto& [name, letter, width] : cols)
        out += Concat(out.empty() ? "" : ",", p.GetJoinStr(name, letter, width, 0, false));
    return out;
}

}  // namespace

void TImportDiff::UpdateVersion() {
    ProbeVersionTable("qop_versions", "qop_versions",
                      Columns(*Qopro, {{"verno", "c", 50},
                                       {"domainname", "c", 50},
                                       {"servername", "c", 50},
                                       {"publishedon", "c", 50},
                                       {"publishedby", "c", 30},
                                       {"publishedfrom", "c", 20},
                                       {"comments", "T", 1},
                                       {"blobno", "n", 3}}));
    TGeneralFunctions& gf = *Qopro->dbm->gf;
    ResetRowWriter();
    const std::string cond = gf.SQLLower + "(verno)" + " = " + q(LowerCase(Verno));
    Cxds->Submit("verno", Verno, "c");
    Cxds->Submit("domainname", domain, "c");
    Cxds->Submit("servername", "", "c");
    Cxds->Submit("publishedon",
                 gf.ConvertToDBDateTime(Qopro->dbm->Connection->DbType, Qopro->dbm->GetServerDateTime()),
                 "c");
    Cxds->Submit("publishedby", Publishedby, "c");
    Cxds->Submit("publishedfrom", publishedfrom, "c");
    Cxds->AddOrEdit("qop_versions", cond);
    Qopro->dbm->WriteCLOB("comments", "qop_versions", cond, comments);
}

void TImportDiff::UpdateVersionChanges() {
    if (ImportedTStructs.Count() > 0) UpdateVersionChangeList("tstructs", ImportedTStructs);
    if (ImportedIViews.Count() > 0) UpdateVersionChangeList("iviews", ImportedIViews);
    if (ImportedPages.Count() > 0) UpdateVersionChangeList("qopages", ImportedPages);
}

void TImportDiff::UpdateVersionChangeList(const std::string& table, const TStringList& names) {
    std::string quoted;
    for (int i = 0; i < names.Count(); ++i) quoted += Concat(i ? "," : "", LowerCase(q(names[i])));
    ProbeVersionTable("qop_versionchanges", "Qop_versionchanges",
                      Columns(*Qopro, {{"verno", "c", 50},
                                       {"stype", "c", 20},
                                       {"name", "c", 20},
                                       {"caption", "c", 50},
                                       {"createdby", "c", 25},
                                       {"createdon", "c", 25},
                                       {"updatedby", "c", 25},
                                       {"updatedon", "c", 25}}));
    const std::string stype = table == "tstructs" ? "tstruct" : table == "iviews" ? "iview" : "page";
    const std::string lower = Qopro->dbm->gf->SQLLower;
    x1->close();
    SetStatement(*x1, "Select name,caption,createdby,createdon,updatedby,updatedon from " + table +
                          " where " + lower + "(name) in (" + quoted + ")");
    x1->open();
    for (; !x1->eof(); x1->next()) {
        ResetRowWriter();
        const std::string name = x1->fieldbyname("name").AsString();
        Cxds->Submit("verno", Verno, "c");
        Cxds->Submit("stype", stype, "c");
        for (const char* column : {"name", "caption", "createdby", "createdon", "updatedby", "updatedon"})
            Cxds->Submit(column, x1->fieldbyname(column).AsString(), "c");
        Cxds->AddOrEdit("qop_versionchanges", lower + "(name)" + " = " + q(LowerCase(name)));
    }
    x1->close();
    ResetRowWriter();
}

void TImportDiff::UpdateVersionChangeDetails() {
    ProbeVersionTable("qop_versionchangedetails", "qop_versionchangedetails",
                      Columns(*Qopro, {{"verno", "c", 50},
                                       {"transid", "c", 50},
                                       {"name", "c", 200},
                                       {"stype", "c", 100},
                                       {"status", "c", 250},
                                       {"property", "c", 100},
                                       {"oldvalue", "c", 250},
                                       {"newvalue", "c", 250},
                                       {"blobno", "n", 3},
                                       {"oldvalueclob", "T", 1},
                                       {"newvalueclob", "T", 1}}));
    const std::string lower = Qopro->dbm->gf->SQLLower;
    const std::string table = "qop_versionchangedetails";
    // The working values of the row being written; a failed row's trace shows what they hold.
    std::string transid, name, status, property, oldvalue, newvalue;
    auto detailLine = [&] {
        return " Transid :" + transid + " Name :" + name + " Status :" + status + " Property :" + property +
               " Oldvalue :" + oldvalue + " Newvalue :" + newvalue;
    };
    auto guarded = [&](const std::string& listText, const std::function<void()>& write) {
        try {
            write();
        } catch (const std::exception& e) {
            ResetRowWriter();
            Trace(" Exception in updating Qop_versionchangedetails " + listText + " :" + e.what());
            Trace(detailLine());
        }
    };
    auto submitRow = [&](const std::string& stype) {
        ResetRowWriter();
        Cxds->Submit("verno", Verno, "c");
        Cxds->Submit("transid", transid, "c");
        Cxds->Submit("name", name, "c");
        Cxds->Submit("stype", stype, "c");
        Cxds->Submit("status", status, "c");
        Cxds->Submit("property", property, "c");
    };
    for (const auto& record : StructDiffList) {
        try {
            transid = record->Transid;
            const std::string kind = record->SType;
            if (!FromService) {
                if (kind == "TStruct" && !(SelectedTStruct && SelectedTStruct->IndexOf(transid) >= 0))
                    continue;
                if (kind == "IView" && !(SelectedIview && SelectedIview->IndexOf(transid) >= 0)) continue;
            }
            const std::string base = lower + "(verno) = " + q(LowerCase(Trim(Verno))) + " and " + lower +
                                     "(transid) = " + q(LowerCase(Trim(transid)));
            // A row is found again by its status too, so that a failed attempt and a later one of the same
            // form keep rows of their own.
            auto statusIs = [&] { return " and " + lower + "(status) = " + q(LowerCase(Trim(status))); };
            if (!Trim(record->ErrorMsg).empty()) {
                guarded("by ErrorMsgList", [&] {
                    name = transid;
                    status = Utf8LeftStr("Failed due to exception - " + record->ErrorMsg, kStatusWidth);
                    property.clear();
                    oldvalue.clear();
                    newvalue.clear();
                    submitRow("TStruct");
                    Cxds->Submit("oldvalue", "", "c");
                    Cxds->Submit("newvalue", "", "c");
                    Cxds->AddOrEdit(
                        table, base + " and " + lower + "(name) = " + q(LowerCase(Trim(name))) + statusIs());
                    ResetRowWriter();
                });
                continue;
            }
            auto newOrDeleted = [&](const std::string& listText, const std::string& st,
                                    const std::string& sname, const std::string& stype) {
                guarded(listText, [&] {
                    name = sname;
                    status = st;
                    property.clear();
                    oldvalue.clear();
                    newvalue.clear();
                    submitRow(stype);
                    Cxds->Submit("oldvalue", "", "c");
                    Cxds->Submit("newvalue", "", "c");
                    Cxds->AddOrEdit(
                        table, base + " and " + lower + "(name) = " + q(LowerCase(Trim(sname))) + statusIs());
                    ResetRowWriter();
                });
            };
            for (const auto& d : record->CreatedDetailList)
                newOrDeleted("by CreatedDetailList", "New", d->SName, d->SType);
            for (const auto& d : record->DeletedDetailList)
                newOrDeleted(" by DeletedDetailList", "Deleted", d->SName, d->SType);
            auto propertyCondition = [&](const std::string& sname, const std::string& sproperty) {
                return base + " and " + lower + "(name) = " + q(LowerCase(Trim(sname))) + " and " + lower +
                       "(property) = " + q(LowerCase(Trim(sproperty)));
            };
            for (const auto& d : record->UnModifiedDetailList)
                guarded(" by UnModifiedDetailList", [&] {
                    name = d->SName;
                    status = "Same";
                    property = d->SProperty;
                    oldvalue = d->SValue;
                    newvalue.clear();
                    const std::string cond = propertyCondition(d->SName, d->SProperty);
                    submitRow(d->SType);
                    const bool shortValue = IsShort(d->SValue);
                    if (shortValue) {
                        Cxds->Submit("oldvalue", d->SValue, "c");
                        Cxds->Submit("newvalue", "", "c");
                    }
                    Cxds->AddOrEdit(table, cond);
                    ResetRowWriter();
                    if (!shortValue) Qopro->dbm->WriteCLOB("oldvalueclob", table, cond, d->SValue);
                });
            for (const auto& d : record->ModifiedDetailList)
                guarded(" by ModifiedDetailList", [&] {
                    name = d->SName;
                    status = "Modified";
                    property = d->SProperty;
                    oldvalue = d->OldValue;
                    newvalue = d->NewValue;
                    const std::string cond = propertyCondition(d->SName, d->SProperty);
                    submitRow(d->SType);
                    const bool shortValues = IsShort(d->OldValue) && IsShort(d->NewValue);
                    if (shortValues) {
                        Cxds->Submit("oldvalue", d->OldValue, "c");
                        Cxds->Submit("newvalue", d->NewValue, "c");
                    }
                    Cxds->AddOrEdit(table, cond);
                    ResetRowWriter();
                    if (!shortValues) {
                        Qopro->dbm->WriteCLOB("oldvalueclob", table, cond, d->OldValue);
                        Qopro->dbm->WriteCLOB("newvalueclob", table, cond, d->NewValue);
                    }
                });
        } catch (const std::exception& e) {
            ResetRowWriter();
            Trace(std::string(" Exception in updating Qop_versionchangedetails :") + e.what());
            Trace(detailLine());
        }
    }
}
