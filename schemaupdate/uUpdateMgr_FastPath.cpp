// The step of 9.7.0.0 that installs the server-side routines of the fast iview and service path on MS SQL
// Server and Oracle: the service-call logger SP_CreateLog, sp_getchoices (runs an SQL text and answers its
// rows as XML), sp_GetIviewStructure (whether an iview can take the fast path, and its definition with
// translated captions) and the paging query GetIview; on Oracle also the work table QOIVIEW_STRUCTURE.
//
// sp_getchoices runs the SQL text its caller hands it with the caller's rights (Oracle: invoker's rights;
// MS SQL: dynamic SQL under the caller's permissions): the callers that build the text check their input.
// Other kinds get no statement.
#include "schemaupdate/uUpdateMgr.h"

#include <string>
#include <vector>

#include "data/drivers/DbDriver.h"
#include "platform/Exception.h"
#include "platform/Strings.h"

namespace {

using Item = TupdateMgr::TStepItem;
using Plan = TupdateMgr::TStepPlan;

// The user name starts as '' and the SELECT assigns it when the session is found in connections,
// so a call from an unknown session is still logged, with an empty name. timetaken is the whole
// milliseconds from @Icalledon to the insert, while dbtimetaken is stored just as the caller
// measured it. The parameters are positional for sp_getchoices, so a change of their order must be
// made there too.
const char* const kMsCreateLog = R"(CREATE procedure [SP_CreateLog]
  @ISessionid varchar(30), @Iservicename varchar(50), @Icalledon datetime, @Istructname varchar(10),
  @Irecordid varchar(30), @Iserviceresult varchar(200), @Idbtimetaken varchar(100)
AS
BEGIN
  DECLARE @username varchar(50)
  SET @username = ''
  SELECT @username = username FROM connections WHERE sessionid = @ISessionid
  SET DATEFORMAT dmy
  INSERT INTO zantrolog (sessionid, username, calledon, callfinished, structname, recordid, servicename,
    serviceresult, timetaken, dbtimetaken)
  VALUES (@ISessionid, @username, @Icalledon, GETDATE(), @Istructname, @Irecordid, @Iservicename,
    @Iserviceresult, DATEDIFF(millisecond, @Icalledon, GETDATE()), @Idbtimetaken)
END)";

// A select is wrapped as a FOR XML subquery and its text comes back through the OUTPUT parameter:
// one row with a = 1 gives <sqlresultset><response><row><a>1</a></row></response></sqlresultset>.
// Other statements are run as they are and answer 'done'. The success log is written inside the
// transaction and commits with the work. On an error the rollback has to come before the log call,
// or it would take the log row with it. The message is cut to the 50 characters of @errmsg, and
// the time passed on is in whole seconds.
const char* const kMsGetChoices = R"(CREATE procedure [sp_getchoices]
  @Isql nvarchar(max), @IsessionID varchar(30)
AS
BEGIN
  DECLARE @starttime datetime, @endtime datetime, @timetaken varchar(100), @res nvarchar(max),
    @errmsg varchar(50), @xmlsql nvarchar(max)
  SET @starttime = GETDATE()
  BEGIN TRY
    BEGIN TRANSACTION
    IF LOWER(LEFT(LTRIM(@Isql), 6)) = 'select'
    BEGIN
      SET @xmlsql = N'SELECT @x = (' + @Isql + N' FOR XML PATH(''row''), ROOT(''response''), ELEMENTS)'
      EXEC sp_executesql @xmlsql, N'@x nvarchar(max) OUTPUT', @x = @res OUTPUT
      SET @res = '<sqlresultset>' + @res + '</sqlresultset>'
    END
    ELSE
    BEGIN
      EXEC sp_executesql @Isql
      SET @res = 'done'
    END
    SET @endtime = GETDATE()
    SET @timetaken = CAST(DATEDIFF(second, @starttime, @endtime) AS varchar(100))
    EXEC SP_CreateLog @IsessionID, 'Fetching SQL result', @endtime, '', '0', 'success', @timetaken
    COMMIT TRANSACTION
    SELECT @res AS res
  END TRY
  BEGIN CATCH
    SET @errmsg = ERROR_MESSAGE()
    SET @endtime = GETDATE()
    SET @timetaken = CAST(DATEDIFF(second, @starttime, @endtime) AS varchar(100))
    IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION
    EXEC SP_CreateLog @IsessionID, 'Fetching SQL result', @endtime, '', '0', @errmsg, @timetaken
    SELECT '<error>' + @errmsg + '</error>' AS res
  END CATCH
END)";

// The definition is joined from its props pieces in blobno order before it is parsed, since one
// piece alone need not be valid XML. The tests run in a fixed order and the first that matches
// gives the ErrorCode. For query columns the WHERE repeats the CASE conditions, so TOP 1 lands on
// a column that fails and @error stays '' when there is none; change both together. A missing a9
// or a12 reads as '' and so counts as a difference. Captions are looked up under 'i' plus the
// lower-case name, and a caption whose node is absent changes nothing.
const char* const kMsGetIviewStructure = R"(CREATE procedure [sp_GetIviewStructure]
  @Iiviewname varchar(10), @ILanguage varchar(50)
AS
BEGIN
  DECLARE @text nvarchar(max), @doc xml, @hasparam varchar(5), @error varchar(50)
  SET @text = ''
  SELECT @text = @text + CAST(props AS nvarchar(max)) FROM iviews WHERE name = @Iiviewname ORDER BY blobno
  SET @doc = CAST(@text AS xml)
  SET @hasparam = CASE WHEN @doc.exist('/root/*[@cat="params"]') = 1 THEN 'true' ELSE 'false' END
  SET @error = ''
  IF @doc.value('count(/root/*[@cat="sql"])', 'int') > 1 SET @error = 'Multiple SQL'
  ELSE IF @doc.exist('/root/pivot') = 1 OR @doc.exist('/root/pivotcol') = 1 SET @error = 'Pivot'
  ELSE IF @doc.exist('/root/*[@cat="column"]') = 1 SET @error = 'Non query column'
  ELSE
    SELECT TOP 1 @error = CASE
        WHEN ISNULL(c.value('(a6/text())[1]', 'nvarchar(max)'), '') <> '' THEN 'Field expression'
        WHEN ISNULL(c.value('(a9/text())[1]', 'nvarchar(200)'), '') <> '[Arial,8,clBlack,,False,False,False,False]'
          THEN 'Column font details'
        WHEN ISNULL(c.value('(a12/text())[1]', 'nvarchar(50)'), '') <> 'clWindow' THEN 'Font color'
        WHEN ISNULL(c.value('(a22/text())[1]', 'nvarchar(max)'), '') <> '' THEN 'Conditional formatting'
        ELSE '' END
    FROM @doc.nodes('/root/*[@cat="querycol"]') AS t(c)
    WHERE ISNULL(c.value('(a6/text())[1]', 'nvarchar(max)'), '') <> ''
       OR ISNULL(c.value('(a9/text())[1]', 'nvarchar(200)'), '') <> '[Arial,8,clBlack,,False,False,False,False]'
       OR ISNULL(c.value('(a12/text())[1]', 'nvarchar(50)'), '') <> 'clWindow'
       OR ISNULL(c.value('(a22/text())[1]', 'nvarchar(max)'), '') <> ''
  IF @error <> ''
  BEGIN
    SELECT 'false' AS Result, @hasparam AS HasParam, @error AS ErrorCode
    RETURN
  END
  DECLARE @comp varchar(100), @caption nvarchar(300), @hint nvarchar(300)
  DECLARE captions CURSOR LOCAL FOR
    SELECT compname, compcaption, comphint FROM qolanguage
    WHERE LOWER(sname) = 'i' + LOWER(@Iiviewname) AND LOWER(dispname) = LOWER(@ILanguage)
  OPEN captions
  FETCH NEXT FROM captions INTO @comp, @caption, @hint
  WHILE @@FETCH_STATUS = 0
  BEGIN
    SET @doc.modify('replace value of (/root/comps/*[local-name()=sql:variable("@comp")]/@caption)[1]
      with sql:variable("@caption")')
    SET @doc.modify('replace value of (/root/comps/*[local-name()=sql:variable("@comp")]/@hint)[1]
      with sql:variable("@hint")')
    SET @doc.modify('replace value of (/root/*[local-name()=sql:variable("@comp") and (@cat="querycol" or
      @cat="column")]/a3/text())[1] with sql:variable("@caption")')
    FETCH NEXT FROM captions INTO @comp, @caption, @hint
  END
  CLOSE captions
  DEALLOCATE captions
  SELECT CAST(@doc AS nvarchar(max)) AS Result, @hasparam AS HasParam, '' AS ErrorCode
END)";

// SQL Server takes no plain ORDER BY inside a derived table, so the sort is cut off the text and
// moved into ROW_NUMBER. Each sort item loses what stands before its first dot, because outside
// the derived table just its output column names exist: "order by t.x desc, t.y" becomes "x desc,
// y". With 10 records a page, page 3 reads rows 10 * 2 + 1 = 21 to 30. The count is a second
// result set over the unsorted query, sent for page 1 or lower when asked for.
const char* const kMsGetIview = R"(CREATE procedure [GetIview]
  @ISql varchar(max), @INoofRec int, @IpageNo int, @ICountFlag int
AS
BEGIN
  DECLARE @from int, @orderat int, @query varchar(max), @order varchar(1000), @item varchar(1000),
    @items varchar(1000), @pos int, @sql varchar(max)
  SET @from = CHARINDEX('from', LOWER(@ISql))
  SET @orderat = CHARINDEX('order by', LOWER(@ISql), @from)
  IF @orderat > 0
  BEGIN
    SET @query = LEFT(@ISql, @orderat - 1)
    SET @order = LTRIM(RTRIM(SUBSTRING(@ISql, @orderat + 8, LEN(@ISql))))
  END
  ELSE
  BEGIN
    SET @query = @ISql
    SET @order = ''
  END
  SET @order = REPLACE(@order, ',', ', ')
  WHILE CHARINDEX('  ', @order) > 0 SET @order = REPLACE(@order, '  ', ' ')
  SET @items = ''
  WHILE LEN(@order) > 0
  BEGIN
    SET @pos = CHARINDEX(',', @order)
    IF @pos = 0 SET @pos = LEN(@order) + 1
    SET @item = LTRIM(RTRIM(LEFT(@order, @pos - 1)))
    SET @order = LTRIM(SUBSTRING(@order, @pos + 1, LEN(@order)))
    IF CHARINDEX('.', @item) > 0 SET @item = SUBSTRING(@item, CHARINDEX('.', @item) + 1, LEN(@item))
    IF @item <> '' SET @items = @items + CASE WHEN @items = '' THEN '' ELSE ', ' END + @item
  END
  IF @INoofRec > 0 OR @IpageNo > 0
    SET @sql = 'SELECT * FROM (SELECT ROW_NUMBER() OVER (ORDER BY ' + @items + ') AS rowno, '''' AS qorowtype, '
      + 'a.* FROM (' + @query + ') a) b WHERE rowno BETWEEN ' + CAST(@INoofRec * (@IpageNo - 1) + 1 AS varchar(20))
      + ' AND ' + CAST(@INoofRec * @IpageNo AS varchar(20)) + ' ORDER BY rowno'
  ELSE
    SET @sql = 'SELECT ROW_NUMBER() OVER (ORDER BY ' + @items + ') AS rowno, '''' AS qorowtype, a.* FROM ('
      + @query + ') a ORDER BY ' + @items
  EXEC (@sql)
  IF @ICountFlag = 1 AND @IpageNo <= 1
    EXEC ('SELECT COUNT(*) AS IviewCount FROM (' + @query + ') a')
END)";

// vfinished is read once so that callfinished and timetaken agree. Oracle subtracts dates in days,
// so timetaken is a fraction of a day here, not milliseconds as on MS SQL: 864 seconds are stored
// as .01. The procedure does not commit; that is left to its caller.
std::string OracleCreateLog(const std::string& p) {
    return "CREATE OR REPLACE procedure " + p + R"(.SP_CreateLog (ISessionid varchar2, Iservicename varchar2,
  Icalledon date, Istructname varchar2, Irecordid varchar2, Iserviceresult varchar2, Idbtimetaken varchar2)
AS
  vusername varchar2(50);
  vfinished date;
BEGIN
  SELECT username INTO vusername FROM connections WHERE sessionid = ISessionid;
  vfinished := sysdate;
  INSERT INTO zantrolog (sessionid, username, calledon, callfinished, structname, recordid, servicename,
    serviceresult, timetaken, dbtimetaken)
  VALUES (ISessionid, vusername, Icalledon, vfinished, Istructname, Irecordid, Iservicename,
    Iserviceresult, to_char(vfinished - Icalledon), Idbtimetaken);
END;)";
}

// dbms_xmlgen names its elements ROWSET and ROW; they are renamed to response and row so that
// readers get the same shape as from MS SQL, and the XML declaration is removed because the text
// is nested inside sqlresultset. A query without rows answers one empty row element. The result
// passes through QOIVIEW_STRUCTURE under the session id: the first DELETE clears a leftover row,
// and the second may follow the OPEN because an Oracle cursor reads the data as of the moment it
// was opened.
std::string OracleGetChoices(const std::string& p) {
    // With invoker's rights the unqualified QOIVIEW_STRUCTURE in the SQL statements is resolved in
    // the schema of the caller, so the table must be reachable by that name from there.
    return "CREATE OR REPLACE PROCEDURE " + p + R"(.SP_GETCHOICES (Isql varchar2, IsessionID varchar2,
  p_return_cur OUT SYS_REFCURSOR) AUTHID CURRENT_USER
AS
  vstart date;
  vend date;
  vxml nclob;
  verr varchar2(1000);
BEGIN
  vstart := sysdate;
  IF lower(ltrim(Isql)) LIKE 'select%' THEN
    vxml := dbms_xmlgen.getxml(Isql);
    IF vxml IS NULL OR instr(vxml, '<ROW>') = 0 THEN
      vxml := '<response><row/></response>';
    ELSE
      vxml := replace(replace(replace(replace(vxml, '<ROWSET>', '<response>'), '</ROWSET>', '</response>'),
        '<ROW>', '<row>'), '</ROW>', '</row>');
      vxml := regexp_replace(vxml, '<\?xml[^>]*>', '');
    END IF;
    DELETE FROM QOIVIEW_STRUCTURE WHERE name = IsessionID;
    INSERT INTO QOIVIEW_STRUCTURE (name, xml) VALUES (IsessionID, vxml);
    COMMIT;
    OPEN p_return_cur FOR
      SELECT '<sqlresultset>' || xml || '</sqlresultset>' AS result FROM QOIVIEW_STRUCTURE WHERE name = IsessionID;
    DELETE FROM QOIVIEW_STRUCTURE WHERE name = IsessionID;
    COMMIT;
  ELSE
    EXECUTE IMMEDIATE Isql;
    OPEN p_return_cur FOR SELECT 'done' AS result FROM dual;
  END IF;
  vend := sysdate;
  SP_CreateLog(IsessionID, 'Fetching SQL result', vend, '', '0', 'success', to_char(vend - vstart));
  COMMIT;
EXCEPTION
  WHEN OTHERS THEN
    verr := substr(SQLERRM, 1, 1000);
    vend := sysdate;
    IF dbms_transaction.local_transaction_id IS NULL THEN
      ROLLBACK;
    END IF;
    SP_CreateLog(IsessionID, 'Fetching SQL result', vend, '', '0', verr, to_char(vend - vstart));
    OPEN p_return_cur FOR SELECT '<error>' || verr || '</error>' AS result FROM dual;
END;)";
}

// NAME holds a session id when SP_GETCHOICES writes the row and a lower-case iview name when
// sp_GetIviewStructure does. Both fill just NAME and XML, so DT takes its default, and both delete
// their row once the cursor is open; the table is a passage, not a store.
std::string OracleStructureTable(const std::string& p) {
    return "CREATE TABLE " + p + ".QOIVIEW_STRUCTURE (NAME VARCHAR2(50), XML NCLOB, DT DATE default sysdate)";
}

// Oracle treats an empty varchar2 as null, which is why the refusal reason is tested with IS NOT
// NULL. The column test is looser than on MS SQL: an absent a9 or a12 passes, and a12 may be
// clWindow or clWhite in either case. The loop leaves at the first column with a reason, so a
// later column cannot overwrite it. The name is lower-cased once and serves the iviews lookup, the
// caption key (Sales gives isales) and the work row, which is deleted after the cursor is opened,
// as in SP_GETCHOICES.
std::string OracleGetIviewStructure(const std::string& p) {
    return "CREATE OR REPLACE procedure " + p +
           R"(.sp_GetIviewStructure (Iiviewname varchar2, ILanguage varchar2,
  Ocur1 OUT SYS_REFCURSOR)
AS
  vtext clob;
  vdoc xmltype;
  vhasparam varchar2(5);
  verror varchar2(50);
  vname varchar2(50);
BEGIN
  vname := lower(Iiviewname);
  vtext := '';
  FOR r IN (SELECT props FROM iviews WHERE lower(name) = vname ORDER BY blobno) LOOP
    vtext := vtext || r.props;
  END LOOP;
  vdoc := xmltype(vtext);
  vhasparam := CASE WHEN vdoc.existsnode('/root/*[@cat="params"]') = 1 THEN 'true' ELSE 'false' END;
  verror := '';
  IF vdoc.extract('count(/root/*[@cat="sql"])') IS NOT NULL
     AND to_number(vdoc.extract('count(/root/*[@cat="sql"])').getstringval()) > 1 THEN
    verror := 'Multiple SQL';
  ELSIF vdoc.existsnode('/root/pivot') = 1 OR vdoc.existsnode('/root/pivotcol') = 1 THEN
    verror := 'Pivot';
  ELSIF vdoc.existsnode('/root/*[@cat="column"]') = 1 THEN
    verror := 'Non query column';
  ELSE
    FOR c IN (SELECT extractvalue(value(x), '/*/a6') a6, extractvalue(value(x), '/*/a9') a9,
                     extractvalue(value(x), '/*/a12') a12, extractvalue(value(x), '/*/a22') a22
              FROM table(xmlsequence(vdoc.extract('/root/*[@cat="querycol"]'))) x) LOOP
      IF c.a6 IS NOT NULL THEN verror := 'Field expression';
      ELSIF c.a9 IS NOT NULL AND c.a9 <> '[Arial,8,clBlack,,False,False,False,False]' THEN
        verror := 'Column font details';
      ELSIF c.a12 IS NOT NULL AND lower(c.a12) NOT IN ('clwindow', 'clwhite') THEN verror := 'Font color';
      ELSIF c.a22 IS NOT NULL THEN verror := 'Conditional formatting';
      END IF;
      EXIT WHEN verror IS NOT NULL;
    END LOOP;
  END IF;
  IF verror IS NOT NULL THEN
    OPEN Ocur1 FOR SELECT 'false' AS Result, vhasparam AS HasParam, verror AS ErrorCode FROM dual;
    RETURN;
  END IF;
  FOR l IN (SELECT compname, compcaption, comphint FROM qolanguage
            WHERE lower(sname) = 'i' || vname AND lower(dispname) = lower(ILanguage)) LOOP
    SELECT updatexml(vdoc, '/root/comps/' || l.compname || '/@caption', l.compcaption,
                     '/root/comps/' || l.compname || '/@hint', l.comphint) INTO vdoc FROM dual;
    IF vdoc.existsnode('/root/' || l.compname || '[@cat="querycol" or @cat="column"]/a3') = 1 THEN
      SELECT updatexml(vdoc, '/root/' || l.compname || '/a3/text()', l.compcaption) INTO vdoc FROM dual;
    END IF;
  END LOOP;
  DELETE FROM QOIVIEW_STRUCTURE WHERE name = vname;
  INSERT INTO QOIVIEW_STRUCTURE (name, xml) VALUES (vname, vdoc.getclobval());
  COMMIT;
  OPEN Ocur1 FOR SELECT xml AS Result, vhasparam AS HasParam, '' AS ErrorCode FROM QOIVIEW_STRUCTURE
    WHERE name = vname;
  DELETE FROM QOIVIEW_STRUCTURE WHERE name = vname;
  COMMIT;
END;)";
}

// The sort stays inside the caller's text, and rownum is given one level above it, so the numbers
// follow the sorted order. The page filter needs a further level, because a rownum can be compared
// with a lower bound only after it has been assigned. With 25 records a page, page 2 keeps Rowno >
// 25 and <= 50. Both cursors are opened on each path, so the caller can fetch from OIviewCount
// even when no count was asked for; it then reads 0. The text must fit the 31000 bytes of vsql.
std::string OracleGetIview(const std::string& p) {
    return "CREATE OR REPLACE procedure " + p + R"(.GetIview (ISql varchar2, INoofRec number, IpageNo number,
  ICountFlag number, OResult OUT SYS_REFCURSOR, OIviewCount OUT SYS_REFCURSOR)
AS
  vsql varchar2(31000);
BEGIN
  vsql := ISql;
  IF ICountFlag = 1 AND IpageNo = 1 THEN
    OPEN OIviewCount FOR 'SELECT count(*) AS IviewCount FROM (' || vsql || ')';
  ELSE
    OPEN OIviewCount FOR SELECT 0 AS IviewCount FROM dual;
  END IF;
  IF INoofRec > 0 AND IpageNo > 0 THEN
    OPEN OResult FOR 'SELECT * FROM (SELECT rownum AS Rowno, '''' AS qorowtype, a.* FROM (' || vsql
      || ') a) WHERE Rowno > ' || to_char(INoofRec * (IpageNo - 1)) || ' AND Rowno <= ' || to_char(INoofRec * IpageNo);
  ELSE
    OPEN OResult FOR 'SELECT rownum AS Rowno, '''' AS qorowtype, a.* FROM (' || vsql || ') a';
  END IF;
END;)";
}

}  // namespace

// Builds the statements without running them, so the plan can be looked at without a connection.
// The kind is compared exactly, in lower case; a kind that matches neither branch gets an empty
// plan, and the step then does nothing.
TupdateMgr::TStepPlan TupdateMgr::FastPathStepPlan(const std::string& kind, const std::string& project) {
    Plan plan;
    const auto logged = [&](const std::string& sql) { plan.push_back({Item::Logged, sql, ""}); };
    if (kind == "ms sql") {
        // The logger comes first because sp_getchoices executes it. These texts carry no schema,
        // so project is not used here and the routines land in the default schema of the
        // connection. They are plain CREATE statements: where a routine already exists, the
        // statement fails and the existing one stays.
        for (const char* sql : {kMsCreateLog, kMsGetChoices, kMsGetIviewStructure, kMsGetIview}) logged(sql);
    } else if (kind == "oracle") {
        logged(OracleCreateLog(project));
        // This text names QOIVIEW_STRUCTURE, which is created by the next item. Oracle stores a
        // procedure with an unresolved name as invalid and compiles it again when it is next used,
        // by which time the table is there.
        logged(OracleGetChoices(project));
        // Unlike the CREATE OR REPLACE routines around it, this statement fails when the table
        // exists, which leaves the present table untouched and does not keep the later items from
        // running.
        logged(OracleStructureTable(project));
        logged(OracleGetIviewStructure(project));
        logged(OracleGetIview(project));
    }
    return plan;
}

// Chooses the channel for a statement in AddStructureForPerfIViewChanges. "CREATE OR REPLACE
// procedure ..." answers true; "CREATE TABLE ... QOIVIEW_STRUCTURE ..." answers false, as the word
// procedure is not in it. The word counts wherever it stands in the text, so a table or column
// name containing it would also answer true.
bool TupdateMgr::IsProcedureText(const std::string& sql) {
    // The trimmed, lower-case copy serves the test alone; the caller sends the original text,
    // whose literals must keep their case.
    const std::string text = platform::LowerCase(platform::Trim(sql));
    // rfind with position 0 can match at the start only, so it is a prefix test. The trailing
    // space is part of the prefix: a line break straight after "create" would not match.
    return (text.rfind("create ", 0) == 0 || text.rfind("declare ", 0) == 0) &&
           text.find("procedure") != std::string::npos;
}

// Runs the plan item by item using just the text of each; the Logged mark and the empty third
// field play no part here.
void TupdateMgr::AddStructureForPerfIViewChanges() {
    const TStepPlan plan = FastPathStepPlan(StepKind(true), Facts().project);
    for (const TStepItem& item : plan) {
        // The try stands inside the loop so that a statement the database refuses does not stop
        // those after it, as happens when the step is run again over existing objects. An
        // exception other than db::DbError leaves the method and ends the step.
        try {
            // A routine's text goes to the driver as it is (its semicolons and line breaks are its own);
            // any other statement through the provider channel.
            if (IsProcedureText(item.text))
                Conn().ExecuteDirect(item.text);
            else
                Exec(item.text);
            // Reached only when the statement went through, so a text traced between two empty
            // lines is one that was carried out.
            Trace("");
            Trace(item.text);
            Trace("");
        } catch (const db::DbError& e) {
            // An error with an empty message leaves no trace at all, and the loop goes on with the
            // next item.
            if (*e.what()) Trace("Firing SQL " + item.text + " <error> " + e.what());
        }
    }
}
