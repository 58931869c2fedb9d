// Template generation: a stored source template receives, from one configuration row of
// qo_configure_fast_prints, its data sources and detail table, the HTML of its bands, the pictures of its
// bands, its paper and view sizes and an application title block, and is stored under the target name in
// zantroreports and linked to the form in qofastlink. Objects the row does not address are written back as
// they were read.
#include "printing/uQofastRun.h"

#include <memory>

#include "data/uConnect.h"
#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "foundation/uCompress.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace {

// Builds a printable template from a stored one and one configuration row. DesignFastReport loads
// the row and the source template, binds the main and detail data, lets SetFRObjectProps walk the
// report objects to set texts, picture fields and sizes, and finally calls SaveDesignedTemplate to
// write the file, the database blob and the form link. The steps share frxReport, the report being
// edited, so the order matters: the template is read before binding, and the objects are changed
// before saving. designError_ and designStored_ carry the outcome to the engine's other code.
const char* const kNoRow = "QofastRun/ DesignFastReport / data not exists in qo_configure_fast_prints table.";

// The configuration column of an HTML view's band, by the band's class; "" for other bands.
std::string HtmlBandColumn(const std::string& bandClass) {
    // The returned name has two uses in SetFRObjectProps: it is the column holding the HTML, and
    // the prefix of the column holding the view's height, as in page_header and
    // page_header_height.
    if (bandClass == "TfrxReportTitle") return "report_title";
    if (bandClass == "TfrxPageHeader") return "page_header";
    if (bandClass == "TfrxMasterData") return "fr_body";
    if (bandClass == "TfrxReportSummary") return "report_summary";
    if (bandClass == "TfrxPageFooter") return "page_footer";
    return std::string();
}

// The configuration column of a picture, by its band's class and its alignment in the band.
std::string PictureColumn(const std::string& bandClass, const std::string& align) {
    // A left-aligned picture in the report title gives rt_image_left. Master data bands have no
    // prefix, and pictures with another alignment have no column, so both give an empty string and
    // the picture keeps its field and size.
    std::string prefix;
    if (bandClass == "TfrxReportTitle") prefix = "rt";
    if (bandClass == "TfrxPageHeader") prefix = "ph";
    if (bandClass == "TfrxReportSummary") prefix = "rs";
    if (bandClass == "TfrxPageFooter") prefix = "pf";
    if (prefix.empty()) return std::string();
    if (align == "baLeft") return prefix + "_image_left";
    if (align == "baRight") return prefix + "_image_right";
    return std::string();
}

// The Windows paper code of a paper size name (a4 and a5 below are paper sizes, not property codes); 0 for a
// name without one.
int PaperCode(const std::string& size) {
    static const std::pair<const char*, int> kCodes[] = {
        {"a4", 9}, {"a5", 11}, {"letter", 1}, {"legal", 5}, {"executive", 7}, {"ledger", 4}, {"custom", 256}};
    // The comparison is exact, so the size has to arrive in lower case, as setFrxPageProperties
    // passes it.
    for (const auto& [name, code] : kCodes)
        if (size == name) return code;
    return 0;
}

// Takes the direct parent only. A view nested inside another object gets that object instead of
// the band, and its class then matches none of the band names above.
report::TReportObject ParentBand(const report::TReportObject& view) {
    return report::TReportObject(view.Node().ParentNode());
}

}  // namespace

void TQofastRunEngine::DesignFastReport(const std::string& pFormName, const std::string& pSourceTemplateName,
                                        const std::string& pTargetTemplateName) {
    // The engine object can be used for several designs, so the results of the previous one are
    // cleared before anything can fail.
    designError_.clear();
    designStored_ = false;
    primaryFields_.clear();
    Trace("DesignFastReport starts... ");
    try {
        std::unique_ptr<TXDS> row(Qopro1->dbm->GetXDS(nullptr));
        // Names are compared in lower case on both sides, so the caller's spelling may differ in
        // case. The later steps use the names as the row stores them, not as they were passed in.
        row->SetSqlText("select * from qo_configure_fast_prints where lower(form_name) = " +
                        QuotedStr(LowerCase(pFormName)) +
                        " and lower(form_template) = " + QuotedStr(LowerCase(pSourceTemplateName)) +
                        " and lower(template_name) = " + QuotedStr(LowerCase(pTargetTemplateName)));
        row->open();
        if (row->eof()) {
            Trace(kNoRow);
            designError_ = kNoRow;
            return;
        }
        const std::string sql = row->fieldbyname("sql_text").AsString();
        const std::string formName = row->fieldbyname("form_name").AsString();
        const std::string formTemplate = row->fieldbyname("form_template").AsString();
        const std::string templateName = row->fieldbyname("template_name").AsString();
        const std::string efont = "T";
        std::string outputFormat;
        // Reading this column has its own handler, so a failure leaves the format empty and the
        // design goes on; SaveDesignedTemplate then falls back to "pdf".
        try {
            outputFormat = row->fieldbyname("report_outputformat").AsString();
        } catch (const std::exception& e) {
            Trace(std::string("DesignFastReport/ Error ") + e.what());
        }
        TStringStream stm;
        // Empties the report first, so that objects of an earlier template do not end up in this
        // one.
        frxReport->Clear();
        ReadFastReport(formTemplate, stm);
        BindDataSource(sql);
        // A failing detail binding is traced only; the template is still designed and stored.
        try {
            BindDetailDataSource(*row);
        } catch (const std::exception& e) {
            Trace(std::string("DesignFastReport/ Error in BindDetailDataSource") + e.what());
        }
        SetFRObjectProps(*row);
        SaveDesignedTemplate(templateName, formName, outputFormat, efont);
        Trace("DesignFastReport ends. ");
    } catch (const std::exception& e) {
        const std::string message = std::string("Error in DesignFastReport ") + e.what();
        Trace(message);
        // Once the design blob is written the template counts as stored, so a later failure, such
        // as one in the link table, is traced but not reported as a design error.
        if (!designStored_) designError_ = message;
    }
}

// Works on the report objects in memory; nothing is stored until SaveDesignedTemplate runs. An
// exception that no inner handler takes is traced here and ends the walk, while DesignFastReport
// still goes on to save.
void TQofastRunEngine::SetFRObjectProps(TXDS& Row) {
    Trace("SetFRObjectProps starts... ");
    try {
        Row.fieldbyname("qo_configure_fast_printsid").AsString();
        report::TReportObject primary = FindReportObject(MsSql() ? "ADOQuery1" : "DBXQuery1");
        std::vector<report::TReportObject> objects = frxReport->AllObjects();
        // Only the first master data band is tied to the primary query, hence the break; further
        // master bands keep the data set they have. Without a primary query object no band is
        // changed.
        if (primary)
            for (report::TReportObject& o : objects)
                if (o.Is(report::kMasterDataClass)) {
                    o.SetProperty("DataSet", primary.Name());
                    break;
                }
        for (report::TReportObject& o : objects) {
            // prefix names the size columns of the object and stays empty when the row has none
            // for it, which skips the sizing at the end of the loop.
            std::string prefix;
            const bool picture = o.Is(report::kPictureViewClass);
            if (o.Is(report::kHtmlViewClass)) {
                const report::TReportObject band = ParentBand(o);
                const std::string column = HtmlBandColumn(band.ClassName());
                const std::string content =
                    column.empty() ? std::string() : Row.fieldbyname(column).AsString();
                // Fills the configured HTML using the primary query and its field list before the
                // text is set on the view.
                o.SetViewText(FillDynamicParamWithQueryColumn(content, primary, primaryFields_));
                // Has to follow SetViewText, because the title block is put in front of the text
                // the view holds at that moment.
                if (band.ClassName() == "TfrxReportTitle") SetFrxAppTitle(o, Row);
                prefix = column;
            } else if (picture) {
                const std::string column =
                    PictureColumn(ParentBand(o).ClassName(), Trim(o.Property("Align")));
                if (!column.empty()) {
                    try {
                        // The column holds a field name, not a picture. The name becomes
                        // DataField, which frxReport1BeforePrint later resolves to the actual
                        // picture.
                        const std::string name = Row.fieldbyname(column).AsString();
                        o.SetProperty("DataField", name);
                        // A picture's sizes are stored under the field name and not under the
                        // column name: if rt_image_left holds frximage_logo, the columns read are
                        // frximage_logo_height and frximage_logo_width.
                        prefix = name;
                    } catch (const std::exception& e) {
                        Trace("SetFRObjectProps/ Error while loading image/ " + column + " : " + e.what());
                    }
                }
            } else if (o.Is(report::kPageClass)) {
                setFrxPageProperties(Row, o);
            }
            if (!prefix.empty()) {
                // HTML views get only a height from the row and keep the template's width;
                // pictures get both.
                SetFrxViewHeight(Row, prefix, o);
                if (picture) SetFrxViewWidth(Row, prefix, o);
            }
        }
        Trace("SetFRObjectProps ends. ");
    } catch (const std::exception& e) {
        Trace(std::string("Error in SetFRObjectProps ") + e.what());
    }
}

void TQofastRunEngine::setFrxPageProperties(TXDS& Row, report::TReportObject& Page) {
    Trace("setFrxPageProperties starts... ");
    try {
        const std::string size = LowerCase(Row.fieldbyname("Paper_Size").AsString());
        const std::string width = Row.fieldbyname("Paper_Width").AsString();
        const std::string height = Row.fieldbyname("Paper_Height").AsString();
        // The paper settings apply only when all three columns are filled; otherwise the page
        // keeps the template's size.
        if (!size.empty() && !width.empty() && !height.empty()) {
            // A name without a code leaves PaperSize as it was, but the width and height are still
            // set. "A4" with 210 and 297 sets code 9 and those two measures.
            if (const int code = PaperCode(size)) Page.SetProperty("PaperSize", std::to_string(code));
            Page.SetProperty("PaperWidth", FloatToStr(StrToFloat(width)));
            Page.SetProperty("PaperHeight", FloatToStr(StrToFloat(height)));
        }
    } catch (const std::exception& e) {
        Trace(std::string("Error in setFrxPageProperties : ") + e.what());
    }
    Trace("setFrxPageProperties ends. ");
}

// Shared by the height and width setters; the flag picks the column suffix, the property and the
// name used in the trace. Errors stay in here, so a bad size for one view does not stop the
// others.
void TQofastRunEngine::SetFrxViewSize(TXDS& Row, const std::string& Prefix, report::TReportObject& View,
                                      bool width) {
    const std::string routine = width ? "SetFrxViewWidth" : "SetFrxViewHeight";
    const std::string property = width ? "Width" : "Height";
    Trace(routine + " starts... ");
    try {
        // The size columns are optional, so the field is looked up with findfield and tested for
        // null; a missing column counts as no size.
        TXField* f = Row.findfield(Prefix + (width ? "_width" : "_height"));
        const std::string text = f ? f->AsString() : std::string();
        if (!text.empty()) {
            const double v = StrToFloat(text);
            // Zero and negative sizes are ignored, and the view keeps the size from the template.
            if (v > 0 && View) {
                View.SetProperty(property, FloatToStr(v));
                report::TReportObject band = ParentBand(View);
                // The band grows to hold the view but never shrinks, since other views may need
                // its room. A view height of 60 raises a band of 40 to 60 and leaves a band of 80
                // alone. A band without a readable size counts as 0 and is set.
                if (band && StrToFloatDef(band.Property(property), 0) < v)
                    band.SetProperty(property, FloatToStr(v));
            }
        }
    } catch (const std::exception& e) {
        Trace("Error in " + routine + " " + e.what());
    }
    Trace(routine + " ends. ");
}

void TQofastRunEngine::SetFrxViewHeight(TXDS& Row, const std::string& Prefix, report::TReportObject& View) {
    SetFrxViewSize(Row, Prefix, View, false);
}

void TQofastRunEngine::SetFrxViewWidth(TXDS& Row, const std::string& Prefix, report::TReportObject& View) {
    SetFrxViewSize(Row, Prefix, View, true);
}

void TQofastRunEngine::SetFrxAppTitle(report::TReportObject& View, TXDS& Row) {
    Trace("SetFrxAppTitle starts... ");
    if (View) {
        // A flag is on only for the single letter "t" in either case; "true" or "1" count as off.
        auto on = [&](const char* column) { return LowerCase(Row.fieldbyname(column).AsString()) == "t"; };
        const bool title = on("print_app_title"), subtitle = on("print_app_subtitle"),
                   logo = on("print_app_logo");
        std::string block;
        if (logo)
            block +=
                "<div style=\"text-align: center;\"><img src=\"{AppLogo [AppLogo]}\" style=\"display: block; "
                "margin: 0 auto; height: 75px; width: 75px;\" alt=\"Logo\"></div>";
        // The subtitle depends on the title: with the title flag off it is left out even if its
        // own flag is on. The logo stands apart and comes first.
        if (title) {
            block +=
                "<h1 style=\"font-family:verdana; font-size: 24px; text-align: center;\">{AppTitle "
                "[AppTitle]}</h1>";
            if (subtitle)
                block +=
                    "<h2 style=\"font-family:verdana; font-size: 20px; text-align: center;\">{AppSubTitle "
                    "[AppSubTitle]}</h2>";
        }
        // The block goes in front of the existing text, so the configured title HTML is kept. With
        // the three flags off the block is empty and the text stays the same.
        View.SetViewText(block + View.ViewText());
    }
    Trace("SetFrxAppTitle ends. ");
}

// Makes sure a row with this caption exists before the design is written, because the blob write
// selects its row by the caption.
void TQofastRunEngine::InsertTemplateCaption(const std::string& Caption) {
    std::unique_ptr<TXDS> d(Qopro1->dbm->GetXDS(nullptr));
    d->SetSqlText("select count(*) as n from zantroreports where caption = :caption");
    d->parambyname("caption").SetAsString(Caption);
    d->open();
    // The count is read as text and converted; a text that is no number becomes 0, which leads to
    // the insert.
    const bool exists = StrToFloatDef(d->fieldbyname("n").AsString(), 0) > 0;
    d->close();
    if (exists) return;  // one caption row: the design is written into every row of the caption
    d->SetSqlText("insert into zantroreports (caption) values (:caption)");
    d->parambyname("caption").SetAsString(Caption);
    d->execsql();
}

void TQofastRunEngine::SaveDesignedTemplate(const std::string& Caption, const std::string& FormName,
                                            std::string OutputFormat, std::string EFont) {
    // Comes first because WriteBlob below needs the caption's row to be there.
    InsertTemplateCaption(Caption);
    const TGeneralFunctions& g = G();
    const std::string project =
        Qopro1->dbm->Connection ? Qopro1->dbm->Connection->ProjectName : std::string();
    // Also changes state used elsewhere: UnderImageRoots accepts pictures below fastpath, so after
    // this call the project's report folder is one of its roots.
    fastpath = g.StartPath + "\\fastreports\\" + project + "\\";
    if (!DirectoryExists(NativePath(fastpath))) ForceDirectories(NativePath(fastpath));
    const std::string temp = g.StartPath + "\\temp\\frxtemp\\";
    if (!DirectoryExists(NativePath(temp))) ForceDirectories(NativePath(temp));
    // The file name in lower case; the folders as they are (this file system tells letter cases apart).
    const std::string saved = NativePath(fastpath + LowerCase(Caption) + ".fr3");
    WriteFileBytes(saved, frxReport->SaveToString());
    const std::string compressed = NativePath(temp + Caption + ".WTDB");
    // Removes the file of an earlier run for the same caption, so the blob cannot be taken from an
    // old compressed template.
    if (FileExists(compressed)) DeleteFile(compressed);
    TCompress().CompressFile(saved, compressed);
    // The database receives the compressed file, while the .fr3 file on disk stays uncompressed.
    Qopro1->dbm->WriteBlob("design", "zantroreports", " caption = " + QuotedStr(Caption), compressed, true);
    // Set directly after the blob write, so that DesignFastReport can tell a failure before this
    // point from one in the link statements below.
    designStored_ = true;
    std::unique_ptr<TXDS> d(Qopro1->dbm->GetXDS(nullptr));
    // Old links are removed by caption alone, whatever form they belong to, and one new row
    // follows. Repeating a design therefore does not pile up links, and a caption linked to
    // another form moves to this one.
    d->SetSqlText("delete from qofastlink where caption = " + QuotedStr(Caption));
    d->execsql();
    // Defaults for the link row. DesignFastReport passes "T" as EFont, so "F" applies only to a
    // call with an empty value.
    if (OutputFormat.empty()) OutputFormat = "pdf";
    if (EFont.empty()) EFont = "F";
    d->SetSqlText("insert into qofastlink (caption, transid, output, efont) values (" + QuotedStr(Caption) +
                  ", " + QuotedStr(FormName) + ", " + QuotedStr(OutputFormat) + ", " + QuotedStr(EFont) +
                  ")");
    d->execsql();
}
