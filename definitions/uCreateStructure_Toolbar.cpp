// The toolbar of a form definition: the default buttons, or the stored buttons of the toolbar table with
// their folders, child buttons and API definitions; the Tasks button and heading of a read definition.
#include "definitions/uCreateStructure.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

#include "definitions/uCreateStructure_Nodes.h"
#include "foundation/DbKinds.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;
using formnodes::Col;

namespace {

// The toolbar's "key" column as the database kind reads it: MySQL, MariaDB and MS SQL reserve the word.
std::string KeyColumn(const std::string& kind) {
    if (IsMySqlDialect(kind)) return "`key`";
    if (kind == "ms sql") return "[key]";
    return "key";
}

// The four navigation tasks go under x__heading and the other tasks under x__toolbar. The
// comparison is exact, so a task stored as "GoFirst" would count as a toolbar task.
bool IsHeadingTask(const std::string& task) {
    return task == "gofirst" || task == "goprior" || task == "gonext" || task == "golast";
}

}  // namespace

// Only top-level rows are read here; rows with a parent are fetched level by level in
// AddChildButtons. With no rows the form gets the default buttons and readBack has no effect: the
// default set has a Tasks button of its own.
void TCreateStructure::AddToolbar(bool readBack) {
    const std::unique_ptr<TXDS> q = NewXDS();
    SetStatement(*q, "select title," + KeyColumn(DbKind()) +
                         ",folder,action,task,script,api,icon,parent,haschildren,ordno,footer,visible,"
                         "position from QoToolBar where name = " +
                         QuotedStr(FName) + " and stype = " + QuotedStr("tstruct") +
                         " and (parent is null or parent = '') order by ordno");
    q->open();
    int count = 0;
    // The walk leaves the dataset at its end, so each later pass has to start again with first().
    for (q->first(); !q->eof(); q->next()) ++count;
    if (count == 0) {
        AddDefaultButtons(cnode);
    } else {
        AddToolbarButtons(*q, cnode, std::to_string(count));
        if (readBack) {
            AddTasksButton(cnode);
            AddHeadingNode(cnode);
        }
    }
    q->close();
}

void TCreateStructure::AddDefaultButtons(TXMLNode comps) {
    // btn is the running button counter that AddDefaultButton reads and raises. A node without it
    // starts from 0, so the fourteen defaults become btn1 to btn14; a node that has one carries on
    // from its number.
    if (!comps.HasAttribute("btn")) comps.SetAttribute("btn", "0");
    struct Button {
        const char* image;
        const char* hint;
        const char* task;
        int left;
    };
    // The left values follow from the widths set in AddDefaultButton: toolbar buttons are 28 wide,
    // so New at 353 puts Save at 381, while List View is 75 wide and puts Tasks at 577 + 75 = 652.
    // Changing a width means moving the buttons after it.
    static const Button buttons[] = {
        {"gofirst.bmp", "First", "gofirst", 179}, {"goprior.bmp", "Previous", "goprior", 211},
        {"gonext.bmp", "Next", "gonext", 243},    {"golast.bmp", "Last", "golast", 275},
        {"new.bmp", "New", "new", 353},           {"save.bmp", "Save", "save", 381},
        {"search.bmp", "Search", "search", 409},  {"remove.bmp", "Remove", "remove", 437},
        {"print.bmp", "Print", "print", 465},     {"preview.bmp", "Preview", "preview", 493},
        {"attach.bmp", "Attach", "attach", 521},  {"pdf.bmp", "PDF", "pdf", 549},
        {"", "List View", "listview", 577},       {"tasks.bmp", "Tasks", "tasks", 652},
    };
    for (const Button& b : buttons) AddDefaultButton(b.image, b.hint, b.task, b.left);
}

void TCreateStructure::AddDefaultButton(const std::string& image, const std::string& hint,
                                        const std::string& task, int left) {
    const int n = G().strtointz(cnode.Attribute("btn")) + 1;
    TXMLNode b = cnode.AddChild("btn" + std::to_string(n));
    const bool listview = task == "listview";
    b.SetAttribute("cat", "btn");
    b.SetAttribute("parent", IsHeadingTask(task) ? "x__heading" : "x__toolbar");
    b.SetAttribute("caption", listview ? "List View" : "");
    // List View carries the plain form name here, while the other buttons put a "t" before it.
    b.SetAttribute("sname", listview ? FName : "t" + FName);
    b.SetAttribute("tlhw", "4," + std::to_string(left) + (listview ? ",26,75" : ",26,28"));
    b.SetAttribute("flat", "True");
    b.SetAttribute("img", image);
    b.SetAttribute("position", "");
    b.SetAttribute("container", "");
    b.SetAttribute("action", "");
    b.SetAttribute("hint", hint);
    b.SetAttribute("task", task);
    b.SetAttribute("scut", "Ctrl+" + Trim(tasks->TStructShortCutKey(task)));
    cnode.SetAttribute("btn", std::to_string(n));
    b.SetAttribute("def", "");
    b.SetAttribute("font", "Tahoma,8,clBlack,ffff");
}

// The counter is set to the row count up front, because each row falls into exactly one of the two
// passes and uses up one number. The first pass returns the next free number and the second goes
// on from there, so the passes cannot be swapped without renumbering the buttons.
void TCreateStructure::AddToolbarButtons(TXDS& rows, TXMLNode comps, const std::string& rowCount) {
    comps.SetAttribute("dwbtb", "true");
    comps.SetAttribute("btn", rowCount);
    rows.first();
    const int n = AddButtonRows(rows, 1, "default");
    AddButtonRows(rows, n, "userdefined");
}

int TCreateStructure::AddButtonRows(TXDS& rows, int n, const std::string& kind) {
    // Standard-task rows in one pass, rows without a task in the other, each from left 179.
    const bool userdefined = kind == "userdefined";
    int left = 179;
    for (rows.first(); !rows.eof(); rows.next()) {
        const std::string task = Col(rows, "task");
        // A row belongs to the pass when its task is empty and the pass is userdefined, or when it
        // has a task and the pass is the other one.
        if (task.empty() != userdefined) continue;
        const std::string key = Col(rows, "key");
        const std::string haschildren = Col(rows, "haschildren");
        // A user-defined row marked "f" or "F" as childless takes its key as element name; the
        // rest are named by number. The number is used up either way: after three standard rows,
        // such a row takes 4 without showing it and the next is btn5.
        const std::string name =
            userdefined && LowerCase(haschildren) == "f" ? key : "btn" + std::to_string(n);
        AddToolbarButton(name, Col(rows, "action"), Col(rows, "title"), task, Col(rows, "script"),
                         Col(rows, "api"), Col(rows, "icon"), key, haschildren, Col(rows, "footer"),
                         Col(rows, "visible"), Col(rows, "folder"), Col(rows, "position"), left);
        left += 35;
        ++n;
    }
    return n;
}

// The title serves as both caption and hint, and that is why AddTasksButton can recognise a stored
// Tasks button by its hint.
void TCreateStructure::AddToolbarButton(const std::string& name, const std::string& action,
                                        const std::string& title, const std::string& task,
                                        const std::string& script, const std::string& api,
                                        const std::string& icon, const std::string& key,
                                        const std::string& haschildren, const std::string& footer,
                                        const std::string& visible, const std::string& folder,
                                        const std::string& position, int left) {
    TXMLNode b = cnode.AddChild(name);
    b.SetAttribute("cat", "btn");
    b.SetAttribute("parent", IsHeadingTask(task) ? "x__heading" : "x__toolbar");
    SetButtonProperties(b, title, "", action, title, task, script, icon, key, footer, visible, position,
                        left);
    if (!api.empty()) {
        AddButtonApi(b, api);
    } else if (TXMLNode old = b.FindNode("api"); old && old.HasChildNodes()) {
        old.ClearChildNodes();
    }
    // The attribute keeps the name of the API even when AddButtonApi finds no definition and adds
    // no api element.
    b.SetAttribute("api", api);
    if (LowerCase(folder) == "true") b.SetAttribute("folder", "true");
    if (haschildren == "T") {
        // The chain starts with the button's own key, so a descendant that repeats it is caught at
        // any depth.
        std::vector<std::string> chain{key};
        AddChildButtons(b, key, chain);
    }
}

// Shared by toolbar buttons and the pop buttons below them, so a change here shows on both. The
// caller sets cat, parent and api itself where they apply.
void TCreateStructure::SetButtonProperties(TXMLNode b, const std::string& caption, const std::string& image,
                                           const std::string& action, const std::string& hint,
                                           const std::string& task, const std::string& script,
                                           const std::string& icon, const std::string& key,
                                           const std::string& footer, const std::string& visible,
                                           const std::string& position, int left) {
    b.SetAttribute("key", key);
    b.SetAttribute("caption", caption);
    b.SetAttribute("sname", "t" + FName);
    b.SetAttribute("tlhw", "4," + std::to_string(left) + ",26,28");
    b.SetAttribute("flat", "True");
    b.SetAttribute("img", image);
    b.SetAttribute("position", position);
    b.SetAttribute("container", "");
    b.SetAttribute("hint", hint);
    // An action wins over a script. A script alone is written into the action attribute too, and
    // script="true" tells the two apart.
    if (!action.empty()) {
        b.SetAttribute("action", action);
    } else if (!script.empty()) {
        b.SetAttribute("action", script);
        b.SetAttribute("script", "true");
    } else {
        b.SetAttribute("action", "");
    }
    b.SetAttribute("task", task);
    b.SetAttribute("scut", "Ctrl+" + Trim(tasks->TStructShortCutKey(b.Attribute("task"))));
    b.SetAttribute("def", "");
    b.SetAttribute("font", "Tahoma,8,clBlack,ffff");
    // Anything but "true" in some letter case, an empty value included, is written as "false".
    b.SetAttribute("footer", LowerCase(footer) == "true" ? "true" : "false");
    b.SetAttribute("visible", LowerCase(visible) == "true" ? "true" : "false");
    if (!icon.empty()) {
        TXMLNode i = b.AddChild("icon");
        // Pos counts from 1 and gives 0 when there is no bar. For "fact_check|material-icons" the
        // bar is at 11, so text gets the first 10 characters, "fact_check", and addClass gets the
        // rest from 12, "material-icons".
        const int bar = Pos('|', icon);
        if (bar == 0) {
            i.SetText(icon);
        } else {
            i.AddChild("text").SetText(Copy(icon, 1, bar - 1));
            i.AddChild("addClass").SetText(Copy(icon, bar + 1));
        }
    }
    // A Tasks button is marked as a folder whatever its row says.
    if (LowerCase(task) == "tasks") b.SetAttribute("folder", "true");
}

// Calls itself for each child that has children, with one query per level. `chain` holds the keys
// from the toolbar button down to `button` and is the same on return as on entry.
void TCreateStructure::AddChildButtons(TXMLNode button, const std::string& key,
                                       std::vector<std::string>& chain) {
    // Each level needs its own dataset, since the parent level is still in the middle of walking
    // its rows.
    const std::unique_ptr<TXDS> d = NewXDS();
    SetStatement(*d, "select title," + KeyColumn(DbKind()) +
                         ",folder,action,task,script,icon,parent,haschildren,ordno,footer,visible,"
                         "position from QoToolBar where name = " +
                         QuotedStr(FName) + " and stype = " + QuotedStr("tstruct") +
                         "and parent = " + QuotedStr(key) + "order by ordno");
    d->open();
    int i = 1;
    // Numbering starts at pop1 under each parent. The counter moves in the loop header, so a child
    // left by `continue` still keeps its number to itself.
    for (d->first(); !d->eof(); d->next(), ++i) {
        TXMLNode pop = button.AddChild("pop" + std::to_string(i));
        const std::string title = Col(*d, "title");
        const std::string childKey = Col(*d, "key");
        SetButtonProperties(pop, title, "", Col(*d, "action"), title, Col(*d, "task"), Col(*d, "script"),
                            Col(*d, "icon"), childKey, Col(*d, "footer"), Col(*d, "visible"),
                            Col(*d, "position"), 0);
        if (LowerCase(Col(*d, "folder")) == "true") pop.SetAttribute("folder", "true");
        if (Col(*d, "haschildren") != "T") continue;
        // A key met again on its own parent chain would nest without end.
        if (std::find(chain.begin(), chain.end(), childKey) != chain.end()) {
            DebugMsg(G().Qop_logstr + "\\uCreateStructure\\AddChildButtons - toolbar key " + childKey +
                     " repeats under itself; its child buttons are skipped");
            continue;
        }
        // The key is on the chain only while its own subtree is built, so the same key may expand
        // under two separate branches. With a above b above a, the inner a still gets its button,
        // just no children.
        chain.push_back(childKey);
        AddChildButtons(pop, childKey, chain);
        chain.pop_back();
    }
    d->close();
}

// The name is compared in lower case on both sides. Without a match the button gets no api
// element, and of several matches only the first row is used.
void TCreateStructure::AddButtonApi(TXMLNode button, const std::string& api) {
    const std::unique_ptr<TXDS> d = NewXDS();
    SetStatement(*d, "select * from executeapidef where " + G().SQLLower + "(execapidefname)=:apiname ");
    d->AssignParam(0, LowerCase(api), "c");
    d->open();
    if (!d->isempty()) {
        d->first();
        TXMLNode a = button.AddChild("api");
        for (const auto& [child, column] : {std::pair{"url", "execapiurl"},
                                            {"paramstr", "execapiparameterstring"},
                                            {"headerstr", "execapiheaderstring"},
                                            {"reqstr", "execapirequeststring"},
                                            {"restype", "apiresponsetype"},
                                            {"resformat", "apiresponseformat"},
                                            {"category", "apicategory"},
                                            {"method", "execapimethod"}})
            a.AddChild(child).SetText(Col(*d, column));
    }
    d->close();
}

// Does nothing when a direct child already has "tasks" as hint or task in any letter case, so a
// stored Tasks button is not doubled. Pop buttons further down are not looked at.
void TCreateStructure::AddTasksButton(TXMLNode comps) {
    if (!comps) return;
    for (const TXMLNode& b : comps.ChildElements())
        if (LowerCase(b.Attribute("hint")) == "tasks" || LowerCase(b.Attribute("task")) == "tasks") return;
    const std::string btn = comps.Attribute("btn");
    // The new button takes the number after the stored ones: with btn at 4 it becomes btn5 at left
    // 5 * 35 + 179 = 354. The raised counter is written back below.
    const int n = btn.empty() ? 1 : StrToInt(btn) + 1;
    AddToolbarButton("btn" + std::to_string(n), "", "Tasks", "tasks", "", "", "fact_check|material-icons",
                     "tasks", "F", "", "true", "true", "Default", n * 35 + 179);
    comps.SetAttribute("btn", std::to_string(n));
}

// Adds the element that the four navigation buttons name as their parent.
void TCreateStructure::AddHeadingNode(TXMLNode comps) {
    TXMLNode h = comps.AddChild("x__heading");
    h.SetAttribute("t", "head");
    h.SetAttribute("tlhw", "0,0,32,1108");
    h.SetAttribute("color", "00F2F0F0");
    h.SetAttribute("font", ",,,");
}
