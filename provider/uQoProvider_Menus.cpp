// The nested menu documents of qopages, the menu arrangement, and the editing of the page tree.
#include "provider/uQoProvider.h"

#include <set>

#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "provider/uQoProvider_Internal.h"

using namespace platform;

// ---------------------------------------------------------------------------------------------------
// Statement texts

namespace qosql {

namespace {

// No name list holds more entries than this. GrantChunks and NameChunks cut at it, and Joined
// turns the pieces into one statement.
const int kChunkNames = 999;

// The role list goes into the text as it stands, so callers must pass names that are already
// quoted and separated by commas. The trailing blank lets a caller append its order clause
// directly.
std::string Grants(const std::string& inuserroles) {
    return "(SELECT SNAME FROM QOUSERACCESS WHERE RNAME IN (" + inuserroles +
           ") and stype = " + QuotedStr("p") + " ) ";
}

// N is the name of the database's null replacement function. A null webenable counts as 't' and a
// null pagetype as 's', so rows that never had these columns filled in pass the filter.
std::string WebFilter(const std::string& N) {
    return "lower(" + N + "(webenable,'t')) ='t' and " + "lower(" + N + "(pagetype,'s')) <> 'stem' ";
}

// Repeats the head before each chunk and puts the joiner only between them: chunks A and B with
// head H give "H ( A ) joiner H ( B )". A single chunk yields a plain select without any union. An
// empty list yields an empty text, which the statements built around it can't use.
std::string Joined(const std::vector<std::string>& chunks, const std::string& head,
                   const std::string& joiner) {
    std::string all;
    for (size_t i = 0; i < chunks.size(); ++i) {
        if (i) all += joiner;
        all += head + " ( " + chunks[i] + " ) ";
    }
    return all;
}

}  // namespace

// Collects page names and their parents as quoted, comma-separated lists. Parents are included so
// that a granted page brings along the entry it hangs under. No rows give no chunks, which
// NestedMenu takes as a user without roles.
std::vector<std::string> GrantChunks(const std::vector<std::pair<std::string, std::string>>& rows) {
    std::vector<std::string> chunks;
    std::set<std::string> seen;
    std::string chunk;
    // Counts one more than the names held. The check runs after each pair, so a chunk with 997
    // names may still take two and close at 999, while one with 998 is closed at once.
    int count = 1;
    auto add = [&](const std::string& name) {
        const std::string item = QuotedStr(name) + ",";
        // The set lives across all chunks, so a name stands in one chunk only. The "Union all"
        // branches rely on this to avoid returning the same page twice.
        if (!seen.insert(item).second) return;
        chunk += item;
        ++count;
    };
    auto close = [&] {
        // Drops the trailing comma. This needs a chunk that isn't empty: both calls ensure it, one
        // through the count and the other through its test.
        chunk.pop_back();
        chunks.push_back(chunk);
        chunk.clear();
        count = 1;
    };
    for (const auto& [name, parent] : rows) {
        add(name);
        add(parent);
        if (count >= kChunkNames) close();
    }
    if (!chunk.empty()) close();
    return chunks;
}

// Expects names that are already quoted and distinct, and cuts them in order: 1000 names give one
// chunk of 999 and one of 1. FilterMenuStatement uses the result, while the nested menu gets its
// chunks from GrantChunks.
std::vector<std::string> NameChunks(const std::vector<std::string>& quoted) {
    std::vector<std::string> chunks;
    for (size_t i = 0; i < quoted.size(); i += kChunkNames) {
        std::string chunk;
        for (size_t j = i; j < quoted.size() && j < i + kChunkNames; ++j)
            chunk += (j > i ? "," : "") + quoted[j];
        chunks.push_back(chunk);
    }
    return chunks;
}

// First of the two reads for a user without the default role: it finds the granted pages, whose
// names and parents then become the chunks of MenuStatement.
std::string MenuAccessStatement(const std::string& N, const std::string& inuserroles, bool arrange,
                                bool language) {
    const std::string head =
        "select name,caption,type,visible,img,parent,levelno,props,pagetype,intview,icon from qopages where "
        "blobno=1 and ";
    const std::string tail = "name in " + Grants(inuserroles) + "order by ordno ,levelno ";
    // Only arranging without a language sees disabled pages and stems. With a language the web
    // filter stays on even when arranging, as it does in both language forms of MenuStatement.
    if (arrange && !language) return head + tail;
    return head + WebFilter(N) + "and " + tail;
}

// Chooses among the forms by language, role and purpose. LANG must arrive lower-cased and quoted
// because it is compared with a lower-cased column. The chunks are ignored for the default role,
// which sees pages without a grant; for other users there must be at least one, or the union has
// no branch.
std::string MenuStatement(const std::string& N, const std::string& LOWER, const std::string& LANG,
                          bool arrange, bool defaultRole, const std::vector<std::string>& chunks) {
    if (LANG.empty()) {
        if (defaultRole) {
            if (arrange)
                return "select name,caption,type,visible,img,parent,levelno,props,pagetype,intview,icon from "
                       "qopages where blobno=1 order by ordno ,levelno ";
            return "select name,caption,type,visible,img,parent,levelno,props,pagetype,intview,icon from "
                   "qopages where blobno=1 and " +
                   WebFilter(N) + " order by ordno ,levelno ";
        }
        // The union branches also select ordno, since the outer select sorts by it and can only
        // see columns the branches deliver.
        if (arrange)
            return "select * from (" +
                   Joined(chunks,
                          " select "
                          "name,caption,type,visible,img,parent,ordno,levelno,props,pagetype,intview,icon "
                          "from qopages where blobno=1 and name in",
                          " Union all ") +
                   ") a " + " order by ordno, levelno ";
        // The names are joined with the page rows outside the union, so that no long text takes part in
        // it; the order is given to the outermost select, where every kind keeps it.
        return "select * from (" +
               std::string(
                   "select b.name,b.caption,b.type,b.visible,b.img,b.parent,b.ordno,b.levelno,b.props,"
                   "b.pagetype,b.intview,b.icon from ( ") +
               Joined(chunks,
                      "select name,caption,type,visible,img,parent,ordno,levelno,pagetype,intview,icon from "
                      "qopages where blobno=1 and " +
                          WebFilter(N) + "and name in",
                      " Union ") +
               ") a " + " , qopages b where a.name = b.name and b.blobno=1 ) c order by c.ordno, c.levelno";
    }
    // The outer join keeps pages that have no entry for this language, and the case expression
    // gives them their own caption as compcaption.
    if (defaultRole)
        return "select a.name,a.caption,a.type,a.visible,a.img,a.parent,a.levelno,a.props,a.pagetype, "
               "a.icon, " +
               std::string(
                   "(case when b.compcaption is null then a.caption else b.compcaption end) as "
                   "compcaption,a.intview from qopages a ") +
               "left outer join qolanguage b on " + LOWER + "(b.dispname) = " + LANG +
               " and lower(a.name) = lower(b.compname) " + "where a.blobno=1 and lower(" + N +
               "(webenable,'t')) ='t' and " + " lower(" + N +
               "(a.pagetype,'s')) <> 'stem' order by a.ordno ,a.levelno ";
    return "select * from (" +
           Joined(chunks,
                  " select "
                  "a.name,a.caption,a.type,a.visible,a.img,a.parent,a.ordno,a.levelno,a.props,a.pagetype,"
                  "a.icon , (case when b.compcaption is null then a.caption else b.compcaption end) as "
                  "compcaption,a.intview from qopages a left outer join qolanguage b on " +
                      LOWER + "(dispname) = " + LANG +
                      " and lower(a.name) = lower(b.compname) where a.blobno=1 and lower(" + N +
                      "(webenable,'t')) ='t' and " + "lower(" + N +
                      "(a.pagetype,'s')) <> 'stem' and name in ",
                  " Union all ") +
           ") a " + " order by a.ordno ,a.levelno ";
}

// Unlike MenuAccessStatement this one never looks at webenable, so the filter menu also lists
// pages that are switched off for the web. Only stems are left out.
std::string FilterMenuAccessStatement(const std::string& N, const std::string& inuserroles) {
    return "select name,caption,type,visible,img,parent,levelno,pagetype,props,category from qopages where "
           "blobno=1 and lower(" +
           N + "(pagetype,'s')) <> 'stem' and name in " + Grants(inuserroles) + "order by ordno ,levelno ";
}

// Needs at least one chunk. A single chunk is read directly, while several are joined by a union
// that carries ordno along for the outer sort.
std::string FilterMenuStatement(const std::string& N, const std::vector<std::string>& chunks) {
    if (chunks.size() == 1)
        return "select name,caption,type,visible,img,parent,levelno,pagetype,props,category from qopages "
               "where "
               "blobno=1 and lower(" +
               N + "(pagetype,'s')) <> 'stem' and name in ( " + chunks[0] + " ) order by ordno ,levelno ";
    return "select * from (" +
           Joined(chunks,
                  "select name,caption,type,visible,img,parent,ordno,levelno,pagetype,props,category from "
                  "qopages where blobno=1 and lower(" +
                      N + "(pagetype,'s')) <> 'stem' and name in",
                  " Union all ") +
           ") a  order by ordno ,levelno ";
}

}  // namespace qosql

// ---------------------------------------------------------------------------------------------------
// The nested menu documents

namespace {

// Holds the columns of every menu statement together. A column that a statement doesn't select,
// such as category in the nested menu, simply stays empty.
struct MenuRow {
    std::string name, caption, type, visible, img, parent, props, pagetype, intview, icon, category;
    int level = 0;
};

// Looks the column up softly, so one reader serves statements with different column lists: an
// absent column reads as empty text.
std::string FieldText(TXDS& d, const char* name) {
    TXField* f = d.findfield(name);
    return f ? f->AsString() : std::string();
}

// Expects an open dataset, rewinds it first and leaves it open for the caller to close. The order
// of the rows is kept, and the nesting depends on it.
std::vector<MenuRow> ReadMenuRows(TXDS& d, bool language) {
    std::vector<MenuRow> rows;
    for (d.first(); !d.eof(); d.next()) {
        MenuRow r;
        r.name = FieldText(d, "name");
        r.caption = FieldText(d, "caption");
        if (language) {
            const std::string translated = FieldText(d, "compcaption");
            // The statement replaces only a null translation by the caption. A translation that is
            // present but empty is caught here, so the entry still keeps its caption.
            if (!translated.empty()) r.caption = translated;
        }
        r.type = FieldText(d, "type");
        r.visible = FieldText(d, "visible");
        r.img = FieldText(d, "img");
        r.parent = FieldText(d, "parent");
        r.props = FieldText(d, "props");
        r.pagetype = FieldText(d, "pagetype");
        r.intview = FieldText(d, "intview");
        r.icon = FieldText(d, "icon");
        r.category = FieldText(d, "category");
        // A missing or non-numeric level becomes 0, which puts the entry at the top of the menu.
        r.level = StrToIntDef(FieldText(d, "levelno"), 0);
        rows.push_back(std::move(r));
    }
    return rows;
}

// The level stack of a nested menu document: places each entry below the element of its parent depth.
class MenuNester {
public:
    // The last argument only adds step lines to the trace and has no influence on where entries
    // are placed.
    MenuNester(TXMLNode root, std::function<void(const std::string&)> trace, bool filterTraces)
        : root_(root), trace_(std::move(trace)), filter_(filterTraces) {}

    // The element of an entry at depth `d`, or a null node when its parent has no element.
    TXMLNode Place(int d) {
        const std::string tag = d == 0 ? "parent" : "child";
        const size_t depth = static_cast<size_t>(d);
        // Deeper than the previous entry, so the previous entry is the parent. Before the first
        // entry c_ is -1 and the root takes that part, whatever level the first row has.
        if (d > c_) {
            if (filter_) trace_("Step1");
            TXMLNode parent;
            if (c_ == -1)
                parent = root_;
            else if (static_cast<size_t>(c_) < stack_.size())
                parent = stack_[c_];
            if (!parent) {
                trace_("Parent not found 1");
                return {};
            }
            TXMLNode e = parent.AddChild(tag);
            stack_.push_back(e);
            c_ = d;
            last_ = parent;
            return e;
        }
        if (d < c_) {
            if (filter_) trace_("Step2");
            // Forgets the elements deeper than this entry. With levels 0, 1, 2, 1 the stack
            // shrinks to two: index 0 is the parent and index 1 is about to be replaced by the new
            // element.
            if (stack_.size() > depth + 1) stack_.resize(depth + 1);
            if (filter_) trace_("Step22");
            c_ = d;
            TXMLNode parent;
            if (d == 0)
                parent = root_;
            else if (depth - 1 < stack_.size())
                parent = stack_[depth - 1];
            if (!parent) {
                trace_("Parent not found 2");
                return {};
            }
            return Keep(parent.AddChild(tag), depth, parent);
        }
        if (filter_) trace_("Step3");
        // Same depth as before, so the parent of the previous entry is used again. After levels 0
        // and 3 the stack holds only two elements, so a second entry at level 3 gets none.
        if (!last_ || stack_.size() < depth) {
            // The row jumped more than one level before: no element stands for its depth.
            trace_("Parent not found 3");
            return {};
        }
        return Keep(last_.AddChild(tag), depth, last_);
    }

private:
    // Records the element as the latest one at its depth, so that the next deeper entry hangs
    // below it, and remembers the parent for a following sibling.
    TXMLNode Keep(TXMLNode e, size_t depth, TXMLNode parent) {
        if (depth < stack_.size())
            stack_[depth] = e;
        else
            stack_.push_back(e);
        last_ = parent;
        return e;
    }

    // last_ is the parent of the entry placed last, not that entry itself.
    TXMLNode root_, last_;
    std::vector<TXMLNode> stack_;
    // The depth of the entry placed last, or -1 while nothing has been placed.
    int c_ = -1;
    std::function<void(const std::string&)> trace_;
    bool filter_;
};

}  // namespace

// Opens the statement and leaves the dataset open for the caller. If that fails because qopages
// has no webenable column, the column is created and the statement is tried once more; an error on
// that second try goes to the caller. The final flag only decides whether the first error is
// traced.
void TQoProvider::OpenMenuStatement(const std::string& sql, bool final) {
    x->close();
    SetStatement(*x, sql);
    std::string message;
    try {
        x->open();
    } catch (const std::exception& e) {
        message = e.what();
        if (final) Trace("Error : " + message);
    }
    if (message.empty()) return;
    x->close();
    // When the column is there, the failure had another cause, so the original message is passed
    // on instead of altering the table.
    if (FieldFound("webenable", "qopages")) throw Exception(message);
    CreateField("qopages", "webenable", "c", 1, 0);
    SetStatement(*x, sql);
    x->open();
}

platform::TXMLDocument TQoProvider::NestedMenu(const std::string& headname, const std::string& headlevel,
                                               bool arrange) {
    // A given head level hands the whole job to another method. The head name matters only there,
    // and the arrange flag has no effect on that path.
    if (!headlevel.empty()) return GetMultiLevelMenuInfo(headname, headlevel);
    TXMLDocument doc = TXMLDocument::FromXML("<root></root>");
    const std::string N = G().SqlNull, LOWER = Lower();
    const bool language = !G().Applanguage.empty();
    const std::string LANG = language ? QuotedStr(LowerCase(G().Applanguage)) : std::string();
    const bool all = HasDefaultRole(G().userroles);
    std::string sql;
    if (all) {
        sql = qosql::MenuStatement(N, LOWER, LANG, arrange, true, {});
    } else {
        OpenMenuStatement(qosql::MenuAccessStatement(N, G().inuserroles, arrange, language), false);
        const std::vector<std::string> chunks = qosql::GrantChunks(qoprov::Pairs(*x, "name", "parent"));
        x->close();
        // No granted page at all ends here with an error, which also keeps MenuStatement from
        // being called without chunks.
        if (chunks.empty()) throw Exception("User Roles not defined for this user");
        sql = qosql::MenuStatement(N, LOWER, LANG, arrange, false, chunks);
    }
    OpenMenuStatement(sql, true);
    const std::vector<MenuRow> rows = ReadMenuRows(*x, language);
    x->close();

    TXMLNode root = doc.DocumentElement();
    MenuNester nest(
        root, [this](const std::string& line) { Trace(line); }, false);
    // hidden is the level of the hidden entry whose subtree is being skipped, or -1 when none is.
    // maxDepth stays -1, and is written like that, when no entry gets placed.
    int hidden = -1, maxDepth = -1;
    for (const MenuRow& r : rows) {
        if (r.name == "inbox") continue;
        Trace("Name : " + r.name);
        const int d = r.level;
        if (!arrange) {
            // Rows come parents first, so a subtree ends at the next row that isn't deeper. With a
            // hidden entry at level 1, a following level 2 is skipped and the next level 1 ends
            // the skipping. This test must come before the visibility test, because that next row
            // may be hidden itself.
            if (hidden != -1 && d <= hidden) hidden = -1;
            if (r.visible == "F") {
                if (hidden == -1) hidden = d;
                continue;
            }
            if (hidden != -1) continue;
        }
        TXMLNode e = nest.Place(d);
        if (!e) continue;
        if (d > maxDepth) maxDepth = d;
        // Only web pages carry an address in props; for other page types the url attribute stays
        // empty.
        const std::string link = r.pagetype == "web" ? r.props : std::string();
        e.SetAttribute("target", qoprov::MenuTarget(r.pagetype, link, true));
        e.SetAttribute("name", r.caption);
        e.SetAttribute("url", link);
        e.SetAttribute("level", IntToStr(d));
        e.SetAttribute("oname", r.name);
        e.SetAttribute("intview", r.intview);
        // Hidden entries appear in the document only when arranging, so only there does the
        // attribute say something.
        if (arrange) e.SetAttribute("visible", r.visible);
        e.SetAttribute("img", r.img);
        if (!r.icon.empty()) {
            TXMLNode icon = e.AddChild("icon");
            // The icon splits at the first bar: "a|b" becomes text "a" and class "b", and any
            // further bars stay in the class part. Without a bar the whole value is the text of
            // the icon element.
            const size_t bar = r.icon.find('|');
            if (bar == std::string::npos) {
                icon.SetText(r.icon);
            } else {
                icon.AddChild("text").SetText(r.icon.substr(0, bar));
                icon.AddChild("addClass").SetText(r.icon.substr(bar + 1));
            }
        }
    }
    root.SetAttribute("max", IntToStr(maxDepth));
    return doc;
}

platform::TXMLDocument TQoProvider::MultiLevelMenuXML(const std::string& headname,
                                                      const std::string& headlevel) {
    return NestedMenu(headname, headlevel, false);
}

platform::TXMLDocument TQoProvider::MenuXMLForArrangeMenu(const std::string& headname,
                                                          const std::string& headlevel) {
    return NestedMenu(headname, headlevel, true);
}

// Builds the reduced menu used for filtering by category. Its statements don't mention webenable,
// so they are opened directly, without the column repair of OpenMenuStatement.
platform::TXMLDocument TQoProvider::MultiLevelFilterMenuXML() {
    const std::string pageaccess = G().pageaccess;
    std::set<std::string> categories;
    if (!pageaccess.empty())
        for (const std::string& c : SplitString(pageaccess, ",")) categories.insert(LowerCase(c));
    Trace("Page Access Category : " + pageaccess);
    TXMLDocument doc = TXMLDocument::FromXML("<root></root>");
    const std::string N = G().SqlNull;
    std::vector<MenuRow> rows;
    x->close();
    if (HasDefaultRole(G().userroles)) {
        SetStatement(
            *x,
            "select name,caption,type,visible,img,parent,levelno,pagetype,props,category from qopages "
            "where blobno=1 order by ordno ,levelno ");
        x->open();
    } else {
        SetStatement(*x, qosql::FilterMenuAccessStatement(N, G().inuserroles));
        x->open();
        std::vector<std::string> list;
        std::set<std::string> seen;
        auto add = [&](const std::string& name) {
            std::string item = QuotedStr(name);
            if (seen.insert(item).second) list.push_back(std::move(item));
        };
        // The pairs are collected once from the grants and then extended below. If a page C with
        // parent B is granted, the first pass reads the row of B and adds its parent A, and the
        // next pass looks up A.
        for (const auto& [name, parent] : qoprov::Pairs(*x, "name", "parent")) {
            add(name);
            add(parent);
        }
        x->close();
        if (list.empty()) throw Exception("User Roles not defined for this user");
        // Every generation of missing ancestors costs one pass; the last pass adds nothing.
        for (;;) {
            const size_t before = list.size();
            x->close();
            SetStatement(*x, qosql::FilterMenuStatement(N, qosql::NameChunks(list)));
            x->open();
            for (const auto& [name, parent] : qoprov::Pairs(*x, "name", "parent")) {
                add(name);
                add(parent);
            }
            // Names are only ever added, so an unchanged size means the list is complete. The
            // dataset of this last pass is left open on purpose, since the menu rows are read from
            // it right after the loop.
            if (list.size() == before) break;
        }
    }
    rows = ReadMenuRows(*x, false);
    x->close();

    TXMLNode root = doc.DocumentElement();
    MenuNester nest(
        root, [this](const std::string& line) { Trace(line); }, true);
    int hidden = -1, maxDepth = -1;
    for (const MenuRow& r : rows) {
        const std::string cat = LowerCase(r.category);
        // An entry without a category is always kept, and an empty access list switches the filter
        // off. A row dropped here changes neither the hidden level nor the nesting state.
        if (!cat.empty() && !pageaccess.empty() && !categories.count(cat)) continue;
        if (r.name == "inbox") continue;
        Trace("Name : " + r.name);
        const int d = r.level;
        if (r.visible == "F") {
            // Only a hidden header takes its subtree with it, while a hidden entry of another type
            // is just left out itself. The smaller level wins, so a hidden header inside a skipped
            // subtree doesn't shorten the skipping.
            if (r.type == "h" && (hidden == -1 || d < hidden)) hidden = d;
            continue;
        }
        if (hidden != -1) {
            // Deeper rows still belong to the hidden header. The first visible row at its level or
            // above ends the skipping and is placed normally.
            if (d > hidden) continue;
            hidden = -1;
        }
        TXMLNode e = nest.Place(d);
        if (!e) continue;
        if (d > maxDepth) maxDepth = d;
        const std::string link = r.pagetype == "web" ? r.props : std::string();
        e.SetAttribute("target", qoprov::MenuTarget(r.pagetype, link, false));
        e.SetAttribute("name", r.caption);
        e.SetAttribute("url", link);
        e.SetAttribute("level", IntToStr(d));
        e.SetAttribute("oname", r.name);
    }
    root.SetAttribute("max", IntToStr(maxDepth));
    Trace("Step 4");
    return doc;
}

// ---------------------------------------------------------------------------------------------------
// Editing the page tree

namespace {

struct TreeRow {
    std::string name;
    int ordno = 0, level = 0;
};

// The statement must select name, ordno and levelno, and its order clause decides the order of the
// result. The rows are copies, so later updates leave their positions out of date until the tree
// is read again.
std::vector<TreeRow> ReadTree(TDBManager& dbm, const std::string& sql) {
    auto d = qoprov::Snapshot(dbm, sql);
    std::vector<TreeRow> rows;
    for (d->first(); !d->eof(); d->next()) {
        TreeRow r;
        r.name = d->fieldbyname("name").AsString();
        r.ordno = StrToIntDef(d->fieldbyname("ordno").AsString(), 0);
        r.level = StrToIntDef(d->fieldbyname("levelno").AsString(), 0);
        rows.push_back(std::move(r));
    }
    d->close();
    return rows;
}

// The entries read by the editing operations: the entry rows of the tree, in position order.
const char* const kTreeRows = "select name,ordno,levelno from qopages where blobno=1 ";

}  // namespace

// Brings the children of one entry into line with the given element in three passes: delete what
// the element no longer lists, add its children without a name, then reorder if asked. The order
// matters, as the reordering compares the element with rows that must already match it in content.
void TQoProvider::AlterMenu(platform::TXMLNode xml) {
    qoprov::InTransaction(*dbm, [&] {
        const std::string P = xml.Attribute("name");
        Trace("parent=" + P);
        // The name zantroroot stands for the top of the tree, where the parent column may be
        // either null or empty.
        const std::string cond =
            P == "zantroroot" ? std::string("(parent is null or parent = '')") : "parent=" + QuotedStr(P);
        const std::vector<TXMLNode> children = xml.ChildElements();

        for (const TreeRow& r : ReadTree(*dbm, std::string(kTreeRows) + "and " + cond + " order by ordno")) {
            if (r.name == "inbox") continue;
            Trace("Checking " + r.name);
            bool kept = false;
            for (const TXMLNode& c : children)
                if (SameText(c.Attribute("name"), r.name)) kept = true;
            // Each deletion renumbers the rows behind it, so only the name is taken from the list
            // read before; DeleteMenu looks the position up afresh.
            if (!kept) DeleteMenu(r.name);
        }

        for (size_t i = 0; i < children.size(); ++i) {
            if (!children[i].Attribute("name").empty()) continue;
            // Finds the nearest later child that already has a name. Two new children before B are
            // both inserted in front of B, the second after the first, so they keep their order.
            // With no named child behind it, the new entry goes to the end of the parent.
            std::string next;
            for (size_t j = i + 1; j < children.size() && next.empty(); ++j)
                next = children[j].Attribute("name");
            // The caption of a new entry comes from the target attribute, and its url decides
            // whether it becomes a page or a header.
            AddMenu(P, next, children[i].Attribute("target"), children[i].Attribute("url"));
        }

        // Leaves only the lambda, so the deletions and additions made so far end as a normal
        // transaction body.
        if (xml.Attribute("move") != "True") return;
        const std::string sql =
            std::string(kTreeRows) + "and " + cond + " and name <> 'inbox' order by ordno";
        std::vector<TreeRow> rows = ReadTree(*dbm, sql);
        size_t at = 0;
        // Walks the element and the stored rows side by side. With rows A, B, C and the wanted
        // order C, A, B, entry C is moved to the position of A, after which A and B already match.
        for (const TXMLNode& c : children) {
            if (at >= rows.size()) break;
            const std::string N = c.Attribute("name");
            if (SameText(N, "inbox")) continue;  // never moved, and not among the rows
            Trace("Checking " + N);
            // A child without a name was added in the pass before and already sits in its place,
            // so it just uses up one row.
            if (N.empty() || SameText(rows[at].name, N)) {
                ++at;
                continue;
            }
            Trace("Calling movemenu for  " + N);
            movemenu(N, rows[at].ordno);
            Trace("movemenu for  " + N + "Completed");
            // The move changed the positions of other rows, so they are read again, and the walk
            // continues behind the entry just moved.
            rows = ReadTree(*dbm, sql);
            at = rows.size();
            for (size_t k = 0; k < rows.size(); ++k)
                if (SameText(rows[k].name, N)) at = k;
            ++at;
        }
    });
}

// Removes an entry with its whole subtree and closes the gap. In position order the subtree is the
// run of following rows with a deeper level; an unknown name changes nothing.
void TQoProvider::DeleteMenu(const std::string& name) {
    Trace("deleting " + name);
    const std::vector<TreeRow> rows = ReadTree(*dbm, std::string(kTreeRows) + "order by ordno");
    size_t i = 0;
    while (i < rows.size() && !SameText(rows[i].name, name)) ++i;
    if (i == rows.size()) return;
    const int S = rows[i].ordno, L = rows[i].level;
    Trace("sord=" + IntToStr(S) + " eord=" + IntToStr(S));
    int E = S, C = 1;
    // With positions 4 to 7 at levels 1, 2, 2, 1, deleting the row at 4 gives an end of 6 and a
    // count of 3, so the row at 7 moves to 4.
    for (size_t j = i + 1; j < rows.size() && rows[j].level > L; ++j) {
        E = rows[j].ordno;
        ++C;
    }
    Trace("sord=" + IntToStr(S) + " eord=" + IntToStr(E) + " cnt=" + IntToStr(C));
    qoprov::InTransaction(*dbm, [&] {
        qoprov::Run(*dbm, "delete from qopages where ordno>=" + IntToStr(S) + " and ordno<=" + IntToStr(E));
        // Comparing with the start position is enough because the subtree is already gone. Run
        // before the deletion, this would shift the subtree's own rows out of the range to delete.
        qoprov::Run(*dbm, "update qopages set ordno=ordno-" + IntToStr(C) + " where ordno>" + IntToStr(S));
    });
}

void TQoProvider::AddMenu(const std::string& parentIn, const std::string& nextSibling,
                          const std::string& caption, const std::string& link) {
    const std::string parent = parentIn == "zantroroot" ? std::string() : parentIn;
    Trace("adding " + caption + " under " + parent + " at " + nextSibling);
    const std::vector<TreeRow> rows =
        ReadTree(*dbm, std::string(kTreeRows) + "and name <> 'inbox' order by ordno");
    // O is the position and A the level of the new entry. An empty tree starts at position 1,
    // level 0.
    int O = 1, A = 0;
    if (!rows.empty()) {
        // From here on -1 means that the parent hasn't been met yet.
        A = -1;
        bool stopped = false;
        auto trace = [&](const TreeRow& row) {
            Trace("posn=" + nextSibling + " level " + IntToStr(A) + " ono " + IntToStr(O) + row.name +
                  " parent=" + parent);
        };
        for (const TreeRow& r : rows) {
            trace(r);
            // Without a next sibling the new entry goes behind the last descendant of its parent.
            // With the parent at position 3, level 1, its child at 4 and another level 1 entry at
            // 5, the new entry takes position 5 at level 2.
            if (nextSibling.empty() && A != -1 && r.level <= A) {
                O = r.ordno;
                A = A + 1;
                stopped = true;
                break;
            }
            // A given sibling decides both position and level, so the new entry lands directly in
            // front of it.
            if (!nextSibling.empty() && SameText(r.name, nextSibling)) {
                A = r.level;
                O = r.ordno;
                stopped = true;
                break;
            }
            // Stands after the test for the end of the subtree; set earlier, the level would make
            // the parent's own row end the search.
            if (!parent.empty() && SameText(r.name, parent)) A = r.level;
        }
        trace(rows.back());
        if (!stopped) {
            // Neither sibling nor parent was met, as for a new last entry at the top, so it goes
            // behind all rows at level 0. Otherwise the parent's subtree reaches the end of the
            // tree, and the entry follows the last row one level below the parent.
            if (A == -1) {
                O = static_cast<int>(rows.size()) + 1;
                A = 0;
            } else {
                Trace(rows.back().name + "level = " + IntToStr(A));
                O = rows.back().ordno + 1;
                A = A + 1;
            }
        }
    }
    Trace("level=" + IntToStr(A) + " ordno=" + IntToStr(O));
    // An entry with a link is a page and one without is a header. This sets both the name prefix
    // and the type column.
    const bool page = !link.empty();
    const std::string name = (page ? "Page" : "Head") + IntToStr(NextMenuNo());
    const std::string updatedon = G().ConvertToDBDateTime(Kind(), dbm->GetServerDateTime());
    qoprov::InTransaction(*dbm, [&] {
        // Makes room before the insert; done afterwards, it would push the new row along as well.
        qoprov::Run(*dbm, "update qopages set ordno=ordno+1 where ordno>=" + IntToStr(O));
        qoprov::Run(*dbm,
                    "insert into qopages (name, caption, levelno, blobno, visible,pagetype, type, parent, "
                    "ordno, updatedon, props) values (" +
                        QuotedStr(name) + "," + QuotedStr(caption) + "," + IntToStr(A) + ",1," + "'T'" + "," +
                        "'web'" + "," + QuotedStr(page ? "p" : "h") + "," +
                        (parent.empty() ? std::string("null") : QuotedStr(parent)) + "," + IntToStr(O) + "," +
                        QuotedStr(updatedon) + "," + QuotedStr(link) + ")");
        AddMenuAccess(name);
    });
}

// Pages and headers share one number sequence, so Page12 and Head7 give 13. The prefix is compared
// without regard to case, names whose rest isn't a positive number are passed over, and a table
// without such names gives 1.
int TQoProvider::NextMenuNo() {
    auto d = qoprov::Snapshot(*dbm, "select name,caption from qopages");
    int best = 0;
    for (d->first(); !d->eof(); d->next()) {
        const std::string n = d->fieldbyname("name").AsString();
        const std::string prefix = Trim(LowerCase(Copy(n, 1, 4)));
        if (prefix != "head" && prefix != "page") continue;
        int v = 0;
        if (TryStrToInt(Trim(Copy(n, 5)), v) && v > 0 && v > best) best = v;
    }
    d->close();
    return best + 1;
}

// Grants the new entry to the roles of the current user, so that the menu statements, which select
// by grant, can show it to them.
void TQoProvider::AddMenuAccess(const std::string& name) {
    const TDefinitionWrite definitionWrite(dbm);
    for (int n = 1;; ++n) {
        const std::string role = G().GetNthString(G().userroles, n);
        // Roles are counted from 1, and the first empty one ends the list.
        if (role.empty()) break;
        // The default role needs no grant, because the menus read the pages for it without looking
        // at the access table.
        if (role == "default") continue;
        const std::string sql = "insert into qouseraccess(rname,sname,stype,blobno) values (" +
                                QuotedStr(role) + "," + QuotedStr(Trim(name)) + "," + "'p'" + "," + "'1'" +
                                ")";
        try {
            qoprov::Run(*dbm, sql);
            Trace("Firing SQL " + sql + " <OK>");
        } catch (const std::exception& e) {
            Trace("Firing SQL " + sql + " <error> " + e.what());
        }
    }
}

// Moves an entry together with its subtree so that it starts at position T. An unknown name is
// ignored. AlterMenu passes the position of the row that stands where the entry should be.
void TQoProvider::movemenu(const std::string& name, int T) {
    const std::vector<TreeRow> self =
        ReadTree(*dbm, std::string(kTreeRows) + "and " + Lower() + "(name) = " + QuotedStr(LowerCase(name)));
    if (self.empty()) return;
    const int S = self[0].ordno, L = self[0].level;
    Trace("Parent LevelNo  " + IntToStr(L));
    Trace("Parent Ordno  " + IntToStr(S));
    auto m = qoprov::Snapshot(*dbm, "select min(ordno) mno from qopages where (levelno <= " + IntToStr(L) +
                                        ") and (ordno > " + IntToStr(S) + ")");
    // The next row at the same or a higher level marks the end of the subtree and doesn't belong
    // to it. If there is none, the minimum is null and reads as 0.
    int E = m->isempty() ? 0 : StrToIntDef(m->fieldbyname("mno").AsString(), 0);
    m->close();
    // Stands for an open end: the subtree then runs to the last row, provided that positions stay
    // below this value.
    if (E == 0) E = 100000;
    Trace("Next Sible  " + IntToStr(E));
    const std::vector<TreeRow> subtree =
        ReadTree(*dbm, std::string(kTreeRows) + "and (ordno >= " + IntToStr(S) + ") and (ordno < " +
                           IntToStr(E) + ")  order by ordno");
    if (subtree.empty()) return;
    qoprov::InTransaction(*dbm, [&] {
        if (T < S) {
            // The subtree moves up to T in three statements, as the row-by-row moves would place it: its
            // rows take T, T+1, ... (marked negative meanwhile) and the rows from T up to it move down.
            const std::string cnt = IntToStr(static_cast<int64_t>(subtree.size()));
            // Moving positions 5 and 6 to 2 turns them into 3 - 5 = -2 and 3 - 6 = -3. Being
            // negative, they can't be caught by the shift that follows.
            qoprov::Run(*dbm, "update qopages set ordno = " + IntToStr(S - T) + " - ordno where ordno >= " +
                                  IntToStr(S) + " and ordno <= " + IntToStr(subtree.back().ordno));
            // In the same example, positions 2 to 4 become 4 to 6, which leaves 2 and 3 free for
            // the marked rows. Turning the signs back has to come last.
            qoprov::Run(*dbm, "update qopages set ordno = ordno + " + cnt + " where ordno >= " + IntToStr(T) +
                                  " and ordno < " + IntToStr(S));
            qoprov::Run(*dbm, "update qopages set ordno = 0 - ordno where ordno < 0");
            return;
        }
        for (const TreeRow& r : subtree) {
            const std::string D = QuotedStr(IntToStr(r.ordno));
            qoprov::Run(*dbm, "update qopages set ordno=0 where ordno=" + D);
            qoprov::Run(*dbm, "update qopages set ordno=ordno-1 where ordno >=" + D);
            qoprov::Run(*dbm, "update qopages set ordno=ordno+1 where ordno >=" + QuotedStr(IntToStr(T)));
            qoprov::Run(*dbm, "update qopages set ordno= " + QuotedStr(IntToStr(T)) + " where ordno = 0");
            ++T;
        }
    });
}

// Registers an HTML page as a menu entry or updates its caption. Errors are traced and logged but
// not passed on, so a caller can't tell from the call whether the row was written.
void TQoProvider::UpdateQopagesTableforHTMLPage(const std::string& pHTMLPageNo,
                                                const std::string& pHTMLPagecaption,
                                                const std::string& transid, bool pIsNewPage,
                                                TDBManager* targetDBM) {
    Trace("UpdateQopagesTableforHTMLPage method starts.");
    TDBManager* target = targetDBM ? targetDBM : dbm;
    if (pHTMLPageNo.empty()) {
        Trace("Invalid HTML page name...");
        return;
    }
    try {
        std::string name, link, subtype;
        // The kind decides prefix, link and subtype: page number 12 is stored as HP12 or SP12. Any
        // other kind leaves the name empty, and then nothing is written.
        if (transid == "sect") {
            name = "HP" + pHTMLPageNo;
            link = "htmlPages.aspx?load=" + pHTMLPageNo;
            subtype = "htmlpage";
        } else if (transid == "ad_sp") {
            name = "SP" + pHTMLPageNo;
            link = "standardPage.aspx?pageid=" + pHTMLPageNo;
            subtype = "standardpage";
        }
        if (!name.empty()) {
            const std::string now = DateTimeToStr(target->GetServerDateTime());
            std::string sql;
            if (pIsNewPage) {
                // A new page goes behind all entries of the target database at level 0. Its parent
                // column isn't set.
                const std::string O = GetHTMLOrdNo(target);
                StrToInt(O);  // a position, or the conversion error
                // The user is taken from the target connection, as are the time and the position,
                // so the whole row fits the database it is written to.
                const std::string user = target->gf->username;
                sql =
                    "insert into qopages (name, caption, props, blobno, visible, type, ordno, levelno, "
                    "updatedon, "
                    "createdon, createdby, updatedby, pagetype, websubtype) values (" +
                    QuotedStr(name) + "," + QuotedStr(pHTMLPagecaption) + "," + QuotedStr(link) +
                    ", 1, 'T', 'p'," + O + ",0," + QuotedStr(now) + "," + QuotedStr(now) + "," +
                    QuotedStr(user) + "," + QuotedStr(user) + ",'web','" + subtype + "')";
            } else {
                // Only the caption and the change time are touched. The page keeps its position
                // and link, and a name that isn't stored changes no row.
                sql = "update qopages set caption = " + QuotedStr(pHTMLPagecaption) + "," +
                      "updatedon = " + QuotedStr(now) + " where name = " + QuotedStr(name);
            }
            ExecuteSQL(sql, target);
        }
    } catch (const std::exception& e) {
        Trace(std::string("Error in UpdateQopagesTableforHTMLPage :") + e.what());
        Log("UpdateQopagesTableforHTMLPage", e.what());
    }
    Trace("UpdateQopagesTableforHTMLPage method ends.");
}

// Returns the position behind the last entry as text, ready for the insert statement. The result
// is 1 when the read fails, which is only traced.
std::string TQoProvider::GetHTMLOrdNo(TDBManager* targetDBM) {
    std::string result = "1";
    try {
        auto d = qoprov::Snapshot(targetDBM ? *targetDBM : *dbm, "select max(ordno)+1 nextno from qopages");
        if (!d->isempty()) {
            d->first();
            const std::string v = d->fieldbyname("nextno").AsString();
            // On an empty table the maximum is null, and null plus one is still null, so the text
            // is empty and the preset 1 stands.
            if (!v.empty()) result = v;
        }
        d->close();
    } catch (const std::exception& e) {
        Trace(std::string("Error in GetHTMLOrdNo :") + e.what());
    }
    return result;
}
