// Statement texts of the menu documents, the user administration and the paged lists per database kind.
#include <gtest/gtest.h>

#include "data/uDBManager.h"
#include "provider/uQoProvider.h"

namespace {

// Builds n rows of page and head name. Pages are all different, while i % 7 yields only Head0 to
// Head6, so from 7 rows on the heads repeat. 2000 rows thus contain 2000 + 7 = 2007 different
// names.
std::vector<std::pair<std::string, std::string>> Grants(int n) {
    std::vector<std::pair<std::string, std::string>> rows;
    for (int i = 1; i <= n; ++i)
        rows.emplace_back("Page" + std::to_string(i), "Head" + std::to_string(i % 7));
    return rows;
}

// Counts names as commas plus one. This holds only for names without commas, and an empty text
// would count as 1.
int Names(const std::string& chunk) {
    int n = 1;
    for (char c : chunk)
        if (c == ',') ++n;
    return n;
}

// Oracle accepts at most 1000 expressions in one IN list, so the names must be split over several
// lists.
TEST(MenuChunks, TwoThousandGrantsComeInChunksOfAtMost999Names) {
    const std::vector<std::string> chunks = qosql::GrantChunks(Grants(2000));
    // Two chunks of 999 hold 1998 names, fewer than 2007, so at least three are needed. ASSERT
    // stops the test here, before chunks[0] is read from a list that might be empty.
    ASSERT_GE(chunks.size(), 3u);
    int total = 0;
    for (const std::string& c : chunks) {
        EXPECT_LE(Names(c), 999);
        // A comma at the end would leave the IN list built from the chunk with a missing value.
        EXPECT_NE(c.back(), ',');
        total += Names(c);
    }
    EXPECT_EQ(total, 2007);  // every page once, every head once
    // The first chunk closes as soon as it holds 998 names or more after a row.
    EXPECT_EQ(Names(chunks[0]), 998);
    // 'Page1' and 'Head1' take 7 characters each with their quotes, plus two commas: 16. The page
    // comes before its head.
    EXPECT_EQ(chunks[0].substr(0, 16), "'Page1','Head1',");
}

// The third row repeats the page P'1 and adds only H. The empty head of the first two rows is a
// name too and appears once as ''. Names keep the order in which they first occur.
TEST(MenuChunks, QuotesAreDoubledAndEachNameCountsOnce) {
    const std::vector<std::string> chunks = qosql::GrantChunks({{"P'1", ""}, {"P2", ""}, {"P'1", "H"}});
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0], "'P''1','','P2','H'");
    // Without grants there is no chunk at all, not one empty chunk, so no empty IN list can arise
    // from it.
    EXPECT_TRUE(qosql::GrantChunks({}).empty());
    // NameChunks takes items that already carry their quotes. It adds no quotes and keeps
    // duplicates: 2000 equal items are cut into 999, 999 and 2.
    const std::vector<std::string> quoted(2000, "'x'");
    const std::vector<std::string> cut = qosql::NameChunks(quoted);
    ASSERT_EQ(cut.size(), 3u);
    EXPECT_EQ(Names(cut[0]), 999);
    EXPECT_EQ(Names(cut[2]), 2);
}

// One row gives a kind, two switches and the complete menu statement for two chunks of names.
struct MenuSqlCase {
    const char* kind;
    // In the access row, arrange leaves out the webenable and pagetype conditions, so disabled
    // pages and stems are listed too. With language set, the statement joins qolanguage and falls
    // back to the page's own caption where no translation exists.
    bool arrange, language;
    const char* expected;
};

class MenuSqlTest : public ::testing::TestWithParam<MenuSqlCase> {};

TEST_P(MenuSqlTest, TwoChunks) {
    const MenuSqlCase& c = GetParam();
    // The dialect supplies the function names for replacing nulls and for lower case, such as
    // isnull on "ms sql" and coalesce on postgre. MenuStatement receives these two names, not the
    // kind.
    const TDbDialect d = DialectOf(c.kind);
    // The language is passed as a finished SQL literal, quotes included. An empty text selects the
    // form without the translation join.
    const std::string lang = c.language ? "'french'" : "";
    // The fifth argument, false here, is the switch for the default role; with it off, the chunks
    // limit the pages. Two chunks are the smallest input that forces a union of selects.
    EXPECT_EQ(qosql::MenuStatement(d.SqlNull, d.SQLLower, lang, c.arrange, false, {"'a','b'", "'c'"}),
              c.expected);
}

// The oracle, "ms sql" and postgre rows use Union, which compares whole rows to drop duplicates.
// The props column is therefore kept out of the inner selects and fetched by joining qopages again
// on the name. The access rows use Union all, which compares nothing, and select props directly.
// ordno is in the inner lists because the outer order by can use only columns they deliver.
INSTANTIATE_TEST_SUITE_P(
    Kinds, MenuSqlTest,
    ::testing::Values(
        MenuSqlCase{
            "oracle", false, false,
            "select * from (select b.name,b.caption,b.type,b.visible,b.img,b.parent,b.ordno,b.levelno,"
            "b.props,b.pagetype,b.intview,b.icon from ( select name,caption,type,visible,img,parent,ordno,"
            "levelno,pagetype,intview,icon from qopages where blobno=1 and lower(nvl(webenable,'t')) ='t' "
            "and lower(nvl(pagetype,'s')) <> 'stem' and name in ( 'a','b' )  Union select name,caption,"
            "type,visible,img,parent,ordno,levelno,pagetype,intview,icon from qopages where blobno=1 and "
            "lower(nvl(webenable,'t')) ='t' and lower(nvl(pagetype,'s')) <> 'stem' and name in ( 'c' ) ) a"
            "  , qopages b where a.name = b.name and b.blobno=1 ) c order by c.ordno, c.levelno"},
        MenuSqlCase{
            "ms sql", false, false,
            "select * from (select b.name,b.caption,b.type,b.visible,b.img,b.parent,b.ordno,b.levelno,"
            "b.props,b.pagetype,b.intview,b.icon from ( select name,caption,type,visible,img,parent,ordno,"
            "levelno,pagetype,intview,icon from qopages where blobno=1 and lower(isnull(webenable,'t')) "
            "='t' and lower(isnull(pagetype,'s')) <> 'stem' and name in ( 'a','b' )  Union select name,"
            "caption,type,visible,img,parent,ordno,levelno,pagetype,intview,icon from qopages where "
            "blobno=1 and lower(isnull(webenable,'t')) ='t' and lower(isnull(pagetype,'s')) <> 'stem' and "
            "name in ( 'c' ) ) a  , qopages b where a.name = b.name and b.blobno=1 ) c order by c.ordno, "
            "c.levelno"},
        MenuSqlCase{
            "access", true, false,
            "select * from ( select name,caption,type,visible,img,parent,ordno,levelno,props,pagetype,"
            "intview,icon from qopages where blobno=1 and name in ( 'a','b' )  Union all  select name,"
            "caption,type,visible,img,parent,ordno,levelno,props,pagetype,intview,icon from qopages where "
            "blobno=1 and name in ( 'c' ) ) a  order by ordno, levelno "},
        MenuSqlCase{
            "access", false, true,
            "select * from ( select a.name,a.caption,a.type,a.visible,a.img,a.parent,a.ordno,a.levelno,"
            "a.props,a.pagetype,a.icon , (case when b.compcaption is null then a.caption else "
            "b.compcaption end) as compcaption,a.intview from qopages a left outer join qolanguage b on "
            "lcase(dispname) = 'french' and lower(a.name) = lower(b.compname) where a.blobno=1 and "
            "lower(nvl(webenable,'t')) ='t' and lower(nvl(a.pagetype,'s')) <> 'stem' and name in  ( 'a','b'"
            " )  Union all  select a.name,a.caption,a.type,a.visible,a.img,a.parent,a.ordno,a.levelno,"
            "a.props,a.pagetype,a.icon , (case when b.compcaption is null then a.caption else "
            "b.compcaption end) as compcaption,a.intview from qopages a left outer join qolanguage b on "
            "lcase(dispname) = 'french' and lower(a.name) = lower(b.compname) where a.blobno=1 and "
            "lower(nvl(webenable,'t')) ='t' and lower(nvl(a.pagetype,'s')) <> 'stem' and name in  ( 'c' ) "
            ") a  order by a.ordno ,a.levelno "},
        MenuSqlCase{
            "postgre", false, false,
            "select * from (select b.name,b.caption,b.type,b.visible,b.img,b.parent,b.ordno,b.levelno,"
            "b.props,b.pagetype,b.intview,b.icon from ( select name,caption,type,visible,img,parent,ordno,"
            "levelno,pagetype,intview,icon from qopages where blobno=1 and lower(coalesce(webenable,'t')) "
            "='t' and lower(coalesce(pagetype,'s')) <> 'stem' and name in ( 'a','b' )  Union select name,"
            "caption,type,visible,img,parent,ordno,levelno,pagetype,intview,icon from qopages where "
            "blobno=1 and lower(coalesce(webenable,'t')) ='t' and lower(coalesce(pagetype,'s')) <> 'stem' "
            "and name in ( 'c' ) ) a  , qopages b where a.name = b.name and b.blobno=1 ) c order by "
            "c.ordno, c.levelno"}));

// With the default role switch on, the chunk list may be empty: the statement has no condition on
// names and covers all pages that pass the other conditions.
TEST(MenuSql, DefaultRoleAndAccessStatements) {
    const TDbDialect ms = DialectOf("ms sql");
    EXPECT_EQ(
        qosql::MenuStatement(ms.SqlNull, ms.SQLLower, "", false, true, {}),
        "select name,caption,type,visible,img,parent,levelno,props,pagetype,intview,icon from qopages "
        "where blobno=1 and lower(isnull(webenable,'t')) ='t' and lower(isnull(pagetype,'s')) <> 'stem'  "
        "order by ordno ,levelno ");
    // The same call with arrange on: only blobno=1 remains of the where clause.
    EXPECT_EQ(qosql::MenuStatement(ms.SqlNull, ms.SQLLower, "", true, true, {}),
              "select name,caption,type,visible,img,parent,levelno,props,pagetype,intview,icon from qopages "
              "where blobno=1 order by ordno ,levelno ");
    const TDbDialect acc = DialectOf("access");
    EXPECT_EQ(
        qosql::MenuStatement(acc.SqlNull, acc.SQLLower, "'de'", true, true, {}),
        "select a.name,a.caption,a.type,a.visible,a.img,a.parent,a.levelno,a.props,a.pagetype, a.icon, "
        "(case when b.compcaption is null then a.caption else b.compcaption end) as compcaption,a.intview "
        "from qopages a left outer join qolanguage b on lcase(b.dispname) = 'de' and lower(a.name) = "
        "lower(b.compname) where a.blobno=1 and lower(nvl(webenable,'t')) ='t' and  "
        "lower(nvl(a.pagetype,'s')) <> 'stem' order by a.ordno ,a.levelno ");
    const TDbDialect ora = DialectOf("oracle");
    // The role list arrives quoted and escaped, so 'a''b' goes into the statement unchanged. A
    // subquery on QOUSERACCESS finds the page names here, which avoids long name lists and chunks
    // altogether.
    EXPECT_EQ(
        qosql::MenuAccessStatement(ora.SqlNull, "'clerk','a''b'", false, false),
        "select name,caption,type,visible,img,parent,levelno,props,pagetype,intview,icon from qopages "
        "where blobno=1 and lower(nvl(webenable,'t')) ='t' and lower(nvl(pagetype,'s')) <> 'stem' and "
        "name in (SELECT SNAME FROM QOUSERACCESS WHERE RNAME IN ('clerk','a''b') and stype = 'p' ) order "
        "by ordno ,levelno ");
    EXPECT_EQ(
        qosql::MenuAccessStatement(ora.SqlNull, "'clerk'", true, false),
        "select name,caption,type,visible,img,parent,levelno,props,pagetype,intview,icon from qopages "
        "where blobno=1 and name in (SELECT SNAME FROM QOUSERACCESS WHERE RNAME IN ('clerk') and stype = "
        "'p' ) order by ordno ,levelno ");
    // With the last argument true, arrange has no effect on this statement: the text equals the
    // one built with both switches off, including the webenable and pagetype conditions.
    EXPECT_EQ(qosql::MenuAccessStatement(ora.SqlNull, "'clerk'", true, true),
              qosql::MenuAccessStatement(ora.SqlNull, "'clerk'", false, false));
}

TEST(MenuSql, FilterClosureIsOneStatementOrChunksJoined) {
    const TDbDialect ms = DialectOf("ms sql");
    // One chunk needs no union. The order by then works on qopages itself, so ordno can sort the
    // rows without being in the select list.
    EXPECT_EQ(
        qosql::FilterMenuStatement(ms.SqlNull, {"'a','b'"}),
        "select name,caption,type,visible,img,parent,levelno,pagetype,props,category from qopages where "
        "blobno=1 and lower(isnull(pagetype,'s')) <> 'stem' and name in ( 'a','b' ) order by ordno "
        ",levelno ");
    // With two chunks the selects become a derived table, and the outer order by sees only its
    // columns. That is why ordno joins the select list here but is absent from the single form.
    // Code reading the result should go by column name, since positions differ between the two
    // forms.
    EXPECT_EQ(
        qosql::FilterMenuStatement("nvl", {"'a'", "'b'"}),
        "select * from (select name,caption,type,visible,img,parent,ordno,levelno,pagetype,props,category "
        "from qopages where blobno=1 and lower(nvl(pagetype,'s')) <> 'stem' and name in ( 'a' )  Union all "
        "select name,caption,type,visible,img,parent,ordno,levelno,pagetype,props,category from qopages "
        "where blobno=1 and lower(nvl(pagetype,'s')) <> 'stem' and name in ( 'b' ) ) a  order by ordno "
        ",levelno ");
    // The variant by role keeps the column list of the single form and replaces the chunk with the
    // QOUSERACCESS subquery.
    EXPECT_EQ(
        qosql::FilterMenuAccessStatement("nvl", "'r'"),
        "select name,caption,type,visible,img,parent,levelno,pagetype,props,category from qopages where "
        "blobno=1 and lower(nvl(pagetype,'s')) <> 'stem' and name in (SELECT SNAME FROM QOUSERACCESS WHERE "
        "RNAME IN ('r') and stype = 'p' ) order by ordno ,levelno ");
}

}  // namespace

namespace {

// Both the stored list and the wanted role are wrapped in commas, so only a whole item matches:
// ',a,o'x,' contains ',o'x,', whereas a longer role name ending in o'x does not. The quote in the
// role is doubled for the literal. mysql and mariadb need CONCAT because || means a logical OR
// there by default, and "ms sql" joins texts with +.
TEST(UserSql, RoleListConcatenationPerKind) {
    const std::pair<const char*, const char*> cases[] = {
        {"oracle", "select groupname from qousergroups where (',' || userroles || ',') like '%,o''x,%'"},
        {"postgre", "select groupname from qousergroups where (',' || userroles || ',') like '%,o''x,%'"},
        {"access", "select groupname from qousergroups where (',' || userroles || ',') like '%,o''x,%'"},
        {"ms sql", "select groupname from qousergroups where (',' + userroles + ',') like '%,o''x,%'"},
        {"mysql", "select groupname from qousergroups where CONCAT(',', userroles, ',') like '%,o''x,%'"},
        {"mariadb", "select groupname from qousergroups where CONCAT(',', userroles, ',') like '%,o''x,%'"},
    };
    for (const auto& [kind, expected] : cases)
        EXPECT_EQ(qosql::RoleHeldStatement(kind, "o'x"), expected) << kind;
}

}  // namespace

namespace {

struct PageCase {
    const char* kind;
    const char* sql;
    // Page number, counted from 1, and rows per page. Page 2 with 10 rows covers rows 11 to 20.
    int p, n;
    const char* expected;
};

TEST(PaginateSql, PerKind) {
    // The table below keeps only the pointer from c_str(), so this string must stay alive and
    // unchanged until the loop has finished.
    const std::string users =
        "select username,email,actflag from qousers  where lower(username) <> 'admin' order by "
        "lower(username)";
    // Oracle numbers the sorted rows, stops at 2 * 10 = 20 and then keeps those from 11 on. mysql
    // page 3 skips (3 - 1) * 10 = 20 rows, and postgre page 1 needs no OFFSET. The text comes back
    // unchanged for access, for page 0, and on "ms sql" without an order by. On "ms sql" the order
    // moves into row_number(); a sort column missing from the select list, such as b.x or zz, is
    // added to it, and the outer level names it without its table prefix.
    const PageCase cases[] = {
        {"oracle", "select a from t order by a", 2, 10,
         "select  *  from (select  a.* , rownum qornum  from ( select a from t order by a )a  where rownum "
         "<= 20 ) "
         "where qornum  >= 11"},
        {"postgre", "select a from t order by a", 1, 10, "select a from t order by a LIMIT 10"},
        {"mysql", "select a from t order by a", 3, 10, "select a from t order by a LIMIT 10 OFFSET 20"},
        {"mariadb", "select a from t order by a", 2, 5, "select a from t order by a LIMIT 5 OFFSET 5"},
        {"access", "select a from t order by a", 2, 5, "select a from t order by a"},
        {"oracle", "select a from t", 0, 5, "select a from t"},
        {"ms sql", "select distinct rname from qouseraccess where (x)", 2, 5,
         "select distinct rname from qouseraccess where (x)"},
        {"ms sql", users.c_str(), 2, 10,
         "select * from (select row_number() over (  order by lower(username)  ) as qornum, * from ( select "
         "username,email,actflag from qousers  where lower(username) <> 'admin' ) as abc  ) xy  where qornum "
         "between "
         "11 and 20 order by qornum"},
        {"ms sql", "Select A.Name from T a order by b.x desc", 1, 5,
         "select * from (select row_number() over (  order by x  desc ) as qornum, * from ( select a.name "
         ",b.x  from t "
         "a ) as abc  ) xy  where qornum between 1 and 5 order by qornum"},
        {"ms sql", "select distinct rname from qouseraccess order by rname", 1, 5,
         "select * from (select row_number() over (  order by rname  ) as qornum, * from ( select distinct "
         "rname from "
         "qouseraccess ) as abc  ) xy  where qornum between 1 and 5 order by qornum"},
        {"ms sql", "select a,b from t order by a, zz desc", 1, 5,
         "select * from (select row_number() over (  order by a, zz desc ) as qornum, * from ( select a,b "
         ",zz  "
         "from t ) as abc  ) xy  where qornum between 1 and 5 order by qornum"},
    };
    // The message adds kind and input text, as one failing row could not otherwise be told from
    // the others in this loop.
    for (const PageCase& c : cases)
        EXPECT_EQ(qosql::PaginateSql(c.kind, c.sql, c.p, c.n), c.expected) << c.kind << ": " << c.sql;
}

}  // namespace

namespace {

// The first argument switches between ADO and the other drivers, and the last one is a quoted list
// of output formats. The transaction id is lowered and its quote doubled, so "SALES" is compared
// as 'sales'.
TEST(PrintSql, ReportDesignerFormsPerDriver) {
    // Forms without an output print as PDF: an empty text through ADO, a null one through the others.
    EXPECT_EQ(qosql::FastLinkStatement(true, "lower", "SALES", "'pdf'"),
              "select distinct caption,output from qofastlink where lower(transid) = 'sales' and "
              "(lower(output) in ('pdf') or output = '') order by caption");
    EXPECT_EQ(qosql::FastLinkStatement(false, "lower", "o'x", "'pdf'"),
              "select distinct caption,output from qofastlink where lower(transid) = 'o''x' and "
              "(lower(output) in ('pdf') or output is null) order by caption");
    // The extra condition for forms without an output depends on 'pdf' being in the list. Here it
    // is not, so the plain IN condition stands alone and such forms stay out.
    EXPECT_EQ(qosql::FastLinkStatement(false, "lcase", "s", "'msword','html','docx','xls','xlsx'"),
              "select distinct caption,output from qofastlink where lcase(transid) = 's' and "
              "lcase(output) in ('msword','html','docx','xls','xlsx') order by caption");
}

// The second argument is a comma list of file names. Each is cut at its extension, lowered, quoted
// and placed in the IN list, so "Invoice.fr3,Receipt" asks for 'invoice' and 'receipt'.
TEST(PrintSql, StoredTemplatesByNameWithoutExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"oracle",
         "select distinct caption from zantroreports where lower(caption) in ('invoice','receipt') "
         "order by caption"},
        {"ms sql",
         "select distinct caption from zantroreports where lower(caption) in ('invoice','receipt') "
         "order by caption"},
        {"access",
         "select distinct caption from zantroreports where lcase(caption) in ('invoice','receipt') "
         "order by caption"},
    };
    for (const auto& [kind, expected] : cases)
        EXPECT_EQ(qosql::ReportTemplateStatement(DialectOf(kind).SQLLower, "Invoice.fr3,Receipt"), expected)
            << kind;
    // The folder part stays, along with its dot, while the file part loses both ".b" and ".fr3":
    // r.x\A.b.fr3 becomes 'r.x\a'. The quote in O'x is doubled.
    EXPECT_EQ(qosql::ReportTemplateStatement("lower", "r.x\\A.b.fr3,O'x"),
              "select distinct caption from zantroreports where lower(caption) in ('r.x\\a','o''x') order by "
              "caption");
}

// Only the last extension is removed, so "a.b.fr3" keeps "a.b". A dot before the last separator
// belongs to a folder and is no extension, for backslash and slash alike. A name without an
// extension and an empty text come back as they are.
TEST(PrintSql, FileNameWithoutExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"r\\Invoice.fr3", "r\\Invoice"}, {"Invoice", "Invoice"},     {"a.b.fr3", "a.b"},
        {"r.d\\Invoice", "r.d\\Invoice"}, {"r/x.y/Inv", "r/x.y/Inv"}, {"", ""}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(TQoProvider::ExtractFilenameWithoutExtension(in), out) << in;
}

}  // namespace

namespace {

// Column list for messages to one recipient. It must match the list for group messages in number
// and order, because the two are combined by union.
const char* const kCols = "msgid,groupid,fromwhom,towhom,fromstatus,tostatus,readstatus,message,upddatetime";
// Group messages hold their recipients in towhoms. The alias gives that column the name towhom, so
// a reader of the result finds the recipients under one name for both sorts of message.
const char* const kGroupCols =
    "msgid,groupid,fromwhom,towhoms as towhom,fromstatus,tostatus,readstatus,message,upddatetime";

TEST(MessageSql, ListsPerKind) {
    for (const char* kind : {"oracle", "ms sql", "access"}) {
        SCOPED_TRACE(kind);
        const std::string L = DialectOf(kind).SQLLower;
        // The user name is lowered and its quote doubled once for both conditions: "O'x" and "o'x"
        // must lead to the same text.
        const std::string from = L + "(fromwhom) = 'o''x'", to = L + "(towhom) = 'o''x'";
        const std::string like = " AND " + L + "(message) like '%50%%'";
        // "R" lists received messages. It needs one select, since each row is found by its own
        // towhom, and tostatus = 0 keeps out those that the "D" list shows with status 1.
        EXPECT_EQ(qosql::MessageListStatement(L, "R", "O'x", "50%"),
                  std::string("select ") + kCols + " from qomessage where " + to + " and tostatus = 0" +
                      like + " order by upddatetime desc");
        // "S" lists sent messages in two parts. A group message is taken from rows with a groupid
        // above 0 and towhoms filled, a single message from rows with groupid 0. The order by
        // stands once at the end, where it sorts the whole union.
        EXPECT_EQ(qosql::MessageListStatement(L, "S", "o'x", ""),
                  std::string("select ") + kGroupCols + " from qomessage where " + from +
                      " and fromstatus = 0 and groupid > 0 and towhoms is not null union select " + kCols +
                      " from qomessage where " + from +
                      " and fromstatus = 0 and groupid = 0 order by upddatetime "
                      "desc");
        // "D" joins three parts: group and single messages the user sent with fromstatus 1, and
        // received ones with tostatus 1. The search text must be repeated in each part, because a
        // where clause reaches only its own select. It is lowered like the column, so "A" searches
        // for 'a'.
        EXPECT_EQ(qosql::MessageListStatement(L, "D", "o'x", "A"),
                  std::string("select ") + kGroupCols + " from qomessage where " + from +
                      " and fromstatus = 1 and groupid > 0 and towhoms is not null AND " + L +
                      "(message) like '%a%' union select " + kCols + " from qomessage where " + from +
                      " and fromstatus = 1 AND " + L + "(message) like '%a%' union select " + kCols +
                      " from qomessage where " + to + " and tostatus = 1 AND " + L +
                      "(message) like '%a%' order by upddatetime desc");
        // The list letter is matched exactly: a small "r" is no known list and gives an empty text
        // instead of a statement.
        EXPECT_EQ(qosql::MessageListStatement(L, "r", "x", ""), "");
        // The recipients by CASE on every kind; only the sender's or a recipient's message.
        EXPECT_EQ(qosql::MessageStatement(L, "17", "Bob"),
                  "select fromwhom,case when towhoms is null or towhoms = '' then towhom else towhoms end as "
                  "recipients,message from qomessage where msgid = 17 and (" +
                      L + "(fromwhom) = 'bob' or " + L + "(towhom) = 'bob')");
    }
}

// Runs the real message list through the paging, so a change to the columns or the order by in
// MessageListStatement is tested against the rewriting in PaginateSql as well.
TEST(MessageSql, PagedReceivedList) {
    const std::string sql = qosql::MessageListStatement("lower", "R", "bob", "");
    // Oracle wraps the complete statement, order by included, because rownum must be assigned
    // after sorting.
    EXPECT_EQ(qosql::PaginateSql("oracle", sql, 2, 10),
              "select  *  from (select  a.* , rownum qornum  from ( " + sql +
                  " )a  where rownum <= 20 ) where qornum  >= 11");
    // On "ms sql" the order by is cut from the inner select and moved into row_number().
    // upddatetime is already in the column list, so no sort column is added, unlike b.x in the
    // paging cases above.
    EXPECT_EQ(
        qosql::PaginateSql("ms sql", sql, 1, 10),
        std::string("select * from (select row_number() over (  order by upddatetime  desc ) as qornum, * "
                    "from ( select ") +
            kCols +
            " from qomessage where lower(towhom) = 'bob' and tostatus = 0 ) as abc  ) xy  where "
            "qornum between 1 and 10 order by qornum");
}

}  // namespace
