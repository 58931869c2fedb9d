// The task catalogue: shortcut letters, task lists, action events, list view permission letters and the
// task menu of forms, iviews and list views.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "definitions/uTasks.h"
#include "platform/StringList.h"
#include "platform/Xml.h"
#include "tests/definitions/FakeProviderSession.h"

// Parses the XML text and hands its root element on. The document is a temporary that lives until
// the end of the return statement, so the element is valid only during the call.
struct TTasksTestAccess {
    static std::string ViewFlags(TTasks& t, const std::string& xml) {
        return t.GetViewFlags(platform::TXMLDocument::FromXML(xml).DocumentElement());
    }
};

namespace {

// Copies the list into a vector, so that one comparison checks the entries, their order and their
// count.
std::vector<std::string> Lines(const platform::TStringList& l) {
    std::vector<std::string> out;
    for (int i = 0; i < l.Count(); ++i) out.push_back(l[i]);
    return out;
}

// A task caption with the letter expected from each of the two lookups; an empty string means that
// the lookup has no letter for it.
struct LetterCase {
    const char* task;
    const char* form;  // TStructShortCutKey
    const char* view;  // shortcutkey
};

// The form and the list view have separate letters: D belongs to "remove" in a form but to
// "delete" in a view. Case is ignored and a single leading underscore is skipped, so "_SAVE AS"
// gives A, while a second underscore, a leading space or a doubled inner space finds nothing. The
// lookups need no provider, hence the nullptr.
TEST(Tasks, ShortcutLetters) {
    TTasks t(nullptr);
    const LetterCase cases[] = {
        {"save as", "A", "A"},
        {"Save As", "A", "A"},
        {"_SAVE AS", "A", "A"},
        {"__save as", "", ""},
        {"save  as", "", ""},
        {" save as", "", ""},
        {"delete", "", "D"},
        {"remove", "D", ""},
        {"gofirst", "", ""},
        {"listview", "", ""},
        {"tasks", "", ""},
        {"preview", "W", "W"},
        {"print", "P", "P"},
        {"search", "F", ""},
        {"find", "", "F"},
        {"save", "S", ""},
        {"new", "N", "N"},
        {"_Attach", "H", "H"},
        {"email", "E", "E"},
        {"pdf", "R", "R"},
        {"refresh", "", "R"},
        {"view history", "Y", ""},
        {"customize", "", "Z"},
        {"cancel", "", "L"},
        {"params", "", "M"},
        {"preview form", "", "I"},
        {"print form", "", "T"},
        {"post", "", "O"},
        {"to xl", "", "X"},
        {"View Attachment", "", "B"},
        {"", "", ""},
        {"_", "", ""},
    };
    for (const LetterCase& c : cases) {
        EXPECT_EQ(t.TStructShortCutKey(c.task), c.form) << c.task;
        EXPECT_EQ(t.shortcutkey(c.task), c.view) << c.task;
    }
}

TEST(Tasks, TaskLists) {
    TTasks t(nullptr);
    platform::TStringList l;
    t.DefaultTStructTasks(l);
    EXPECT_EQ(Lines(l), (std::vector<std::string>{"", "new", "save", "search", "remove", "regenerate packets",
                                                  "tasks", "view history"}));
    l.Clear();
    // An entry put in beforehand shows that RunTimeTasks appends to the list and does not clear
    // it.
    l.Add("kept");
    t.RunTimeTasks(l, "tstructrun");
    EXPECT_EQ(Lines(l),
              (std::vector<std::string>{"kept", "Attach", "Print", "Preview", "PDF", "View History"}));
    l.Clear();
    // Unlike the shortcut lookups, the type is compared with its case: "TStructRun" is not
    // "tstructrun" and adds nothing.
    t.RunTimeTasks(l, "TStructRun");
    EXPECT_EQ(l.Count(), 0);

    struct Sized {
        const char* stype;
        int count;
        const char* first;
        const char* last;
    };
    // An unknown type such as "other" does not give an empty list but the longest one here, with
    // 39 entries.
    const Sized zantro[] = {
        {"iview", 29, "Attach", "View Attachment"},     {"iviewrun", 13, "_Delete", "View Attachment"},
        {"tstructrun", 10, "_Attach", "_View History"}, {"tstructweb", 3, "Set Value", "User Defined Task"},
        {"tstruct", 27, "Attach", "View Attachment"},   {"other", 39, "Attach", "View Attachment"}};
    for (const Sized& z : zantro) {
        l.Clear();
        t.ZantroTaskList(l, z.stype);
        // The count has to stop the test when it is wrong, because the next checks index the list
        // by its first and last entry.
        ASSERT_EQ(l.Count(), z.count) << z.stype;
        EXPECT_EQ(l[0], z.first) << z.stype;
        EXPECT_EQ(l[l.Count() - 1], z.last) << z.stype;
    }
    for (auto fill : {&TTasks::DefualtIviewTasks, &TTasks::DefaultTStructBtnTasks}) {
        l.Clear();
        (t.*fill)(l);
        EXPECT_EQ(l[0], "");
    }
    l.Clear();
    t.DefualtIviewTasks(l);
    EXPECT_EQ(l.Count(), 19);
    EXPECT_EQ(l[18], "regenerate packets");
    l.Clear();
    t.DefaultTStructBtnTasks(l);
    EXPECT_EQ(l.Count(), 17);
    EXPECT_EQ(l[16], "tasks");
}

// A known kind replaces what the combo box held, and its list begins with a blank entry. An
// unknown kind leaves the box alone, and since the kind is compared with its case, "IVIEW" is
// unknown too: its one item is still "old".
TEST(Tasks, ActionEvents) {
    TTasks t(nullptr);
    struct EventCase {
        const char* kind;
        int count;
        const char* last;
    };
    const EventCase cases[] = {{"iview", 5, "All Rows"},     {"view", 5, "All Rows"},
                               {"tstruct", 26, "On Reject"}, {"tstructweb", 6, "On Click"},
                               {"form", 1, "old"},           {"IVIEW", 1, "old"}};
    for (const EventCase& c : cases) {
        TTaskComboBox cb;
        cb.Items.Add("old");
        t.FillActionEvents(cb, c.kind);
        ASSERT_EQ(cb.Items.Count(), c.count) << c.kind;
        EXPECT_EQ(cb.Items[c.count - 1], c.last) << c.kind;
        if (c.count > 1) {
            EXPECT_EQ(cb.Items[0], "") << c.kind;
        }
    }
}

// Attributes take letters away: a root without any gives all four, and pform="f" removes just the
// P.
TEST(Tasks, ViewFlags) {
    TTasks t(nullptr);
    const std::pair<const char*, const char*> cases[] = {
        {"<root/>", "PATR"},
        {"<root pform=\"f\"/>", "ATR"},
        {"<root pform=\"t\" attach=\"T\" track=\"\" regen=\"f\"/>", "PT"},
    };
    for (const auto& [xml, flags] : cases) EXPECT_EQ(TTasksTestAccess::ViewFlags(t, xml), flags) << xml;
}

// Builds a form's menu from its document, the flag letters "PA" and the access list, then checks
// the items, the records made for them and the click handler.
TEST(Tasks, FormMenuTakesAccessDtasksAndLetters) {
    deftest::FakeProviderSession s("postgre", "lower");
    TTasks t(s.provider.get());
    int clicks = 0;
    t.TaskTStruct = [&clicks](const TTaskMenuItem&) { ++clicks; };
    // Handlers are bound only outside a service session; without this the click further down would
    // have nothing to call.
    s.dbm->gf->IsService = false;
    // "post" becomes an extra item after the standard tasks, while "FormControl" gives none. The
    // hint of btn3 hides PDF, but the same kind of hint on x__head does not hide New.
    const platform::TXMLDocument def = platform::TXMLDocument::FromXML(
        "<root><actions><post/><FormControl/></actions><dtasks>search</dtasks>"
        "<comps><btn3 hint=\"PDF\"/><x__head hint=\"New\"/></comps></root>");
    platform::TStringList access;
    // Access is keyed by the caption without its spaces: h hides the item and d shows it disabled.
    // The e for View History does not make up for its missing flag letter, so that item stays off.
    access.Add("Remove=h");
    access.Add("Save=d");
    access.Add("ViewHistory=e");
    std::vector<TTaskRec> recs;
    TTaskMenu menu;
    // Only the address matters: the menu must hand back the same pointer.
    const int images = 0;
    t.tasksPopup(menu, def, "tstruct", "PA", &images, access, recs);
    std::vector<std::string> shown;
    for (const TTaskMenuItem& i : menu.Items)
        shown.push_back(i.Name + ":" + i.Caption + ":" + (i.Enabled ? "on" : "off") + ":" + i.ShortCut);
    // Remove is hidden by its access, Search by "dtasks", PDF by a button's hint; View History and
    // Regenerate Packets need letters the form lacks.
    EXPECT_EQ(shown, (std::vector<std::string>{"pop1:Attach:on:Ctrl+H", "pop2:New:on:Ctrl+N",
                                               "pop3:Print:on:Ctrl+P", "pop4:Preview:on:Ctrl+W",
                                               "pop5:Regenerate Packets:off:", "pop6:Save:off:Ctrl+S",
                                               "pop7:View History:off:Ctrl+Y", "pop8:post:on:"}));
    EXPECT_EQ(menu.Images, &images);
    // The count matches the enabled items, not all eight: Attach, New, Print, Preview and post.
    // Records are numbered from 0 on their own, so recs[4] belongs to pop8.
    ASSERT_EQ(recs.size(), 5u);
    EXPECT_EQ(recs[0].Name, "act_______0");
    EXPECT_EQ(recs[0].Shortcut, 'H');
    EXPECT_EQ(recs[4].Name, "act_______4");
    EXPECT_EQ(recs[4].Caption, "post");
    EXPECT_EQ(recs[4].Shortcut, 0);
    // The record points at the item inside the menu, so items must not move once their records are
    // made.
    EXPECT_EQ(recs[4].Comp, &menu.Items.back());
    menu.Items[0].OnClick(menu.Items[0]);
    EXPECT_EQ(clicks, 1);

    // A menu with items is left as it is.
    t.tasksPopup(menu, def, "tstruct", "", &images, access, recs);
    EXPECT_EQ(menu.Items.size(), 8u);
}

// The session's service flag is left as the fake sets it, and the call gets no images and an empty
// access list.
TEST(Tasks, ListViewMenu) {
    deftest::FakeProviderSession s("postgre", "lower");
    TTasks t(s.provider.get());
    const platform::TXMLDocument def = platform::TXMLDocument::FromXML("<root pform=\"f\"/>");
    platform::TStringList access;
    std::vector<TTaskRec> recs;
    TTaskMenu menu;
    t.tasksPopup(menu, def, "lview", "", nullptr, access, recs);
    ASSERT_EQ(menu.Items.size(), 13u);
    EXPECT_EQ(menu.Items[0].Caption, "Remove");
    EXPECT_FALSE(menu.Items[0].Enabled);  // marked, no associated record
    // The list view's letters have none for "remove", only for "delete", so no shortcut is shown;
    // "find" has F.
    EXPECT_EQ(menu.Items[0].ShortCut, "");
    EXPECT_EQ(menu.Items[1].Caption, "Find");
    EXPECT_EQ(menu.Items[1].ShortCut, "Ctrl+F");
    EXPECT_EQ(menu.Items[5].Caption, "Params");
    EXPECT_FALSE(menu.Items[5].Enabled);  // the list view has no parameters
    EXPECT_FALSE(menu.Items[0].OnClick);  // a service session binds no handlers
    EXPECT_TRUE(recs.empty());
}

}  // namespace
