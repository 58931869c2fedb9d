#include "definitions/uTasks.h"

#include <initializer_list>
#include <utility>

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace {

using LetterTable = std::initializer_list<std::pair<const char*, const char*>>;

// The letter of `task` in `table`: lower-cased, one leading "_" dropped, matched exactly.
std::string LetterOf(const std::string& task, LetterTable table) {
    std::string t = LowerCase(task);
    if (!t.empty() && t.front() == '_') t.erase(0, 1);
    for (const auto& [name, letter] : table)
        if (t == name) return letter;
    return std::string();
}

void Append(TStringList& list, std::initializer_list<const char*> entries) {
    for (const char* e : entries) list.Add(e);
}

std::string ChildText(const TXMLNode& parent, const char* name) {
    const TXMLNode n = parent ? parent.FindNode(name) : TXMLNode();
    return n ? n.InnerText() : std::string();
}

}  // namespace

TTasks::TTasks(TQoProvider* QoPro) : qop(QoPro) {}

std::string TTasks::TStructShortCutKey(const std::string& task) const {
    return LetterOf(task, {{"preview", "W"},
                           {"print", "P"},
                           {"remove", "D"},
                           {"search", "F"},
                           {"save", "S"},
                           {"new", "N"},
                           {"attach", "H"},
                           {"email", "E"},
                           {"pdf", "R"},
                           {"save as", "A"},
                           {"view history", "Y"}});
}

std::string TTasks::shortcutkey(const std::string& task) const {
    return LetterOf(task, {{"attach", "H"},
                           {"customize", "Z"},
                           {"cancel", "L"},
                           {"delete", "D"},
                           {"email", "E"},
                           {"find", "F"},
                           {"new", "N"},
                           {"print", "P"},
                           {"preview", "W"},
                           {"params", "M"},
                           {"preview form", "I"},
                           {"print form", "T"},
                           {"post", "O"},
                           {"refresh", "R"},
                           {"save as", "A"},
                           {"to xl", "X"},
                           {"view attachment", "B"},
                           {"pdf", "R"}});
}

void TTasks::DefualtIviewTasks(TStringList& tasks) {
    Append(tasks, {"", "tasks", "new", "delete", "find", "print", "preview", "dosprint", "params",
                   "select row", "tbmarking", "to xl", "view", "first", "prev", "next", "last",
                   "printersetting", "regenerate packets"});
}

void TTasks::DefaultTStructTasks(TStringList& tasks) {
    Append(tasks, {"", "new", "save", "search", "remove", "regenerate packets", "tasks", "view history"});
}

void TTasks::DefaultTStructBtnTasks(TStringList& tasks) {
    Append(tasks,
           {"", "new", "save", "search", "remove", "print", "preview", "attach", "pdf", "goprior", "gonext",
            "gofirst", "golast", "view history", "clear form", "regenerate packets", "tasks"});
}

void TTasks::RunTimeTasks(TStringList& tasks, const std::string& stype) {
    if (stype == "tstructrun")
        Append(tasks, {"Attach", "Print", "Preview", "PDF", "View History"});
    else if (stype == "iviewrun")
        Append(tasks, {"Find", "Print", "Preview", "Params", "Preview Form", "Print Form", "PDF", "Save As",
                       "To XL", "View Attachment"});
}

void TTasks::ZantroTaskList(TStringList& slist, const std::string& stype) {
    if (stype == "iview")
        Append(slist, {"Attach",
                       "Cancel Transaction",
                       "Close Window",
                       "Import Into Grid",
                       "CSV Import",
                       "Delete Transaction",
                       "EMail",
                       "Excel Import",
                       "Load Transaction",
                       "New",
                       "Open TStruct",
                       "Open Iview",
                       "Page Load",
                       "Page Open",
                       "Preview Form",
                       "Print Form",
                       "PDF",
                       "Post",
                       "Refresh",
                       "Regenerate Packets",
                       "Save",
                       "Select Row",
                       "Show Message",
                       "To XL",
                       "Scripts",
                       "XCall",
                       "XML Export",
                       "XML Import",
                       "View Attachment"});
    else if (stype == "iviewrun")
        Append(slist, {"_Delete", "Find", "_New", "Print", "Preview", "Params", "_Preview Form",
                       "_Print Form", "_PDF", "_Regenerate Packets", "Save As", "To XL", "View Attachment"});
    else if (stype == "tstructrun")
        Append(slist, {"_Attach", "New", "Remove", "_Print", "_Preview", "_PDF", "_Regenerate Packets",
                       "Save", "Search", "_View History"});
    else if (stype == "tstructweb")
        Append(slist, {"Set Value", "Field Access", "User Defined Task"});
    else if (stype == "tstruct")
        Append(slist, {"Attach",
                       "Cancel Transaction",
                       "Close Window",
                       "Clear Form",
                       "Import Into Grid",
                       "CSV Import",
                       "Delete Transaction",
                       "EMail",
                       "Excel Import",
                       "Field Access",
                       "Fill",
                       "Load Transaction",
                       "New",
                       "Open TStruct",
                       "Open Iview",
                       "Page Load",
                       "Page Open",
                       "Preview Form",
                       "Print Form",
                       "PDF",
                       "Resend",
                       "Save",
                       "Save As",
                       "Set Value",
                       "Show Message",
                       "Scripts",
                       "View Attachment"});
    else
        Append(slist, {"Attach",
                       "Cancel Transaction",
                       "Close Window",
                       "Clear Form",
                       "Import Into Grid",
                       "CSV Import",
                       "Delete Transaction",
                       "EMail",
                       "Excel Import",
                       "Field Access",
                       "Fill",
                       "Load Transaction",
                       "New",
                       "Open TStruct",
                       "Open Iview",
                       "Page Load",
                       "Page Open",
                       "Refresh",
                       "Preview Form",
                       "Print Form",
                       "PDF",
                       "Post",
                       "Regenerate Packets",
                       "Remote Save",
                       "Remote Del",
                       "Remote Load",
                       "Remote ExecSql",
                       "Save",
                       "Save As",
                       "Set Value",
                       "Select Row",
                       "Show Message",
                       "Post From Sql Result",
                       "To XL",
                       "Scripts",
                       "XCall",
                       "XML Export",
                       "XML Import",
                       "View Attachment"});
}

void TTasks::FillActionEvents(TTaskComboBox& cbEvent, const std::string& StructType) {
    TStringList& items = cbEvent.Items;
    auto fill = [&items](std::initializer_list<const char*> events) {
        items.Clear();
        items.Add("");
        Append(items, events);
    };
    if (StructType == "view" || StructType == "iview")
        fill({"Current Row", "Each Selected Rows", "All Selected Rows", "All Rows"});
    else if (StructType == "tstruct")
        fill({"Before save transaction",
              "After save transaction",
              "Before delete transaction",
              "After delete transaction",
              "Before cancel transaction",
              "After cancel transaction",
              "After DBLoad",
              "On post genmap",
              "On Row Enter",
              "On Row Exit",
              "On Delete row",
              "On Form Load",
              "On Data Load",
              "On Frame Enter",
              "On Frame Exit",
              "On Field Enter",
              "On Field Exit",
              "On Field Change",
              "On Click",
              "On ClearForm",
              "On Create",
              "On Approve",
              "On Every Approve",
              "On Return",
              "On Reject"});
    else if (StructType == "tstructweb")
        fill({"On Form Load", "On Data Load", "On Field Enter", "On Field Exit", "On Click"});
}

void TTasks::saveroworder(const TXMLNode&) {}

std::string TTasks::GetViewFlags(const TXMLNode& root) {
    auto on = [&root](const char* attribute) {
        const std::string v = root.Attribute(attribute);
        return v == "t" || v.empty();
    };
    std::string flags;
    if (on("pform")) flags += "P";
    if (on("attach")) flags += "A";
    if (on("track")) flags += "T";
    if (on("regen")) flags += "R";
    return flags;
}

std::string TTasks::GetCompCaption(const std::string& name) {
    if (!fontCDS) return std::string();
    for (fontCDS->first(); !fontCDS->eof(); fontCDS->next())
        if (SameText(fontCDS->fieldbyname("compname").AsString(), name))
            return fontCDS->fieldbyname("compcaption").AsString();
    return std::string();
}

void TTasks::tasksPopup(TTaskMenu& tasks, const TXMLDocument& xml, const std::string& wType,
                        const std::string& associate, const void* taskimages, const TStringList& acsList,
                        std::vector<TTaskRec>& actlist) {
    if (!tasks.Items.empty()) return;
    const TXMLNode root = xml.DocumentElement();
    const bool view = wType == "iview" || wType == "lview";
    TStringList list;
    std::string letters;
    bool hasParams = false;
    if (wType == "tstruct") {
        ZantroTaskList(list, "tstructrun");
        letters = associate;
    } else if (view) {
        ZantroTaskList(list, "iviewrun");
        for (const TXMLNode& child : root.ChildElements())
            if (child.Attribute("cat") == "params") hasParams = true;
        if (wType == "lview") letters = GetViewFlags(root);
    }
    if (const TXMLNode actions = root.FindNode("actions"))
        for (const TXMLNode& a : actions.ChildElements())
            if (LowerCase(a.NodeName()) != "formcontrol") list.Add(a.NodeName());

    const std::string dtasks = ChildText(root, "dtasks");
    std::string leftOut = dtasks;
    if (const TXMLNode comps = root.FindNode("comps"))
        for (const TXMLNode& c : comps.ChildElements())
            if (ContainsStr(c.NodeName(), "btn")) leftOut += "," + c.Attribute("hint") + ",";
    leftOut = "," + LowerCase(leftOut) + ",";

    TGeneralFunctions& g = *qop->dbm->gf;
    tasks.Images = taskimages;
    int n = 1;
    for (int i = 0; i < list.Count(); ++i) {
        const std::string& entry = list[i];
        const bool marked = !entry.empty() && entry.front() == '_';
        std::string name = marked ? entry.substr(1) : entry;
        if (wType == "lview" && LowerCase(name) == "delete") name = "Remove";
        const std::string lname = LowerCase(name);
        if (ContainsStr(leftOut, "," + lname + ",")) continue;
        std::string access = acsList.Values(g.RemoveSpace(name));
        if (access.empty()) access = "e";
        if (access == "h") continue;

        TTaskMenuItem item;
        item.Name = "pop" + std::to_string(n);
        item.ImageIndex = g.GetDefaultImages(lname);
        item.Enabled = access != "d";
        if (view) {
            if (lname == "params" && !hasParams) item.Enabled = false;
            if (marked && associate.empty()) item.Enabled = false;
        }
        if (marked && (wType == "tstruct" || wType == "lview")) {
            char need = 0;
            if (StartsStr("print", lname) || StartsStr("preview", lname))
                need = 'P';
            else if (lname == "attach")
                need = 'A';
            else if (lname == "view history")
                need = 'T';
            else if (lname == "regenerate packets")
                need = 'R';
            if (need && letters.find(need) == std::string::npos) item.Enabled = false;
        }
        if (item.ImageIndex < 0) item.ImageIndex = g.GetDefaultImages("action");
        item.Caption = name;
        if (!g.IsService) item.OnClick = view ? TaskIview : TaskTStruct;
        const std::string letter = wType == "tstruct" ? TStructShortCutKey(name) : shortcutkey(name);
        if (!Trim(g.AppFontCharSet).empty()) {
            item.Hint = item.Caption;
            const std::string cap = GetCompCaption(wType == "lview" ? item.Name : "l" + item.Name);
            if (!cap.empty()) item.Caption = cap;
        }
        if (!letter.empty()) item.ShortCut = "Ctrl+" + letter;
        ++n;
        const bool shown = !ContainsStr(LowerCase(dtasks), LowerCase(item.Caption));
        TTaskMenuItem* placed = nullptr;
        if (shown) {
            tasks.Items.push_back(std::move(item));
            placed = &tasks.Items.back();
        }
        const TTaskMenuItem& made = placed ? *placed : item;
        if (wType == "tstruct" && made.Enabled) {
            TTaskRec rec;
            rec.Name = "act_______" + std::to_string(actlist.size());
            if (!letter.empty()) rec.Shortcut = static_cast<uint16_t>(static_cast<unsigned char>(letter[0]));
            rec.Caption = name;
            rec.Comp = placed;
            rec.CompName = made.Name;
            actlist.push_back(std::move(rec));
        }
    }
}
