#pragma once
// Per-session settings and helper object. Every database session owns one (or adopts one handed to it);
// engine objects keep a plain pointer to it under the name gf. The object never talks to a database itself:
// the session fills the connection and dialect fields when it connects, the engines fill and read the rest.
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/uDoDebug.h"
#include "platform/Colors.h"
#include "platform/DateTime.h"
#include "platform/FieldType.h"
#include "platform/FormatSettings.h"
#include "platform/StringList.h"
#include "platform/Xml.h"

namespace platform {
class TClientDataSet;
class TStringGrid;
}  // namespace platform

using platform::TDateTime;

// How typed text is matched in pick lists.
enum TPickListMode { plmStartwith, plmAnywhere, plmEndsWith, plmNone };

// One pending auto-generated field value of the open transaction. AutoGenData owns its records.
struct TAutoGenRec {
    std::string Transid;
    std::string FieldName;
    std::string Prefix;
    std::string Schema;
    std::string TableName;
    std::string RType;  // "auto" from a sequence; "mod" survives ClearAutoGenData(false)
    std::string Expression;
    std::string SQLString;
    std::string MemNo;
    std::string ParentTransid;
    std::string ParentFldName;
    std::string Value;
    std::string PrefixField;
    std::string SeqTable;  // the form's sequence table the number comes from
    double RecordId = 0;
    int Rowno = 0;
    std::unique_ptr<platform::TStringList> ParentList;
    bool Active = false;
    bool RecordidUpdated = false;
};
using pAutoGenRec = TAutoGenRec*;
using TAutoGenList = std::vector<std::unique_ptr<TAutoGenRec>>;

// Column description of an iview as the iview query engine keeps it.
struct TColData {
    std::string columnname, datatype, ctype, alignment, ColumnHeading, colour, fontname, fontcolor, click,
        dblclick, beforefill, font, color, langcaption;
    int displayexprn = 0, width = 0, columnno = 0, exprid = 0, decimals = 0, QIndex = 0, VIndex = 0,
        fontsize = 0, groupno = 0, HlinkColNo = 0, pvcolno = 0;
    bool RunningTotal = false, ComputePost = false, ZeroOff = false, SetFactor = false, norepeat = false,
         hidden = false, displaytotal = false, applycomma = false, fontbold = false, fontstrike = false,
         fontunderline = false, fontitalic = false, colseperator = false, encrypted = false,
         freezecol = false;
    std::string QuerySQLName, Expr, DisplayExpr, tablename, searchname, groupheading, actname, maskchar,
        maskroles, masking, firstcharmask, lastcharmask, negativerep;
    std::string calculatetime;
    platform::TXMLNode cellFont, hlinknode;
};
using pColData = TColData*;

// One toolbar task of the form definition builder.
struct TTaskRec {
    std::string Name;
    uint16_t Shortcut = 0;
    std::string Caption;
    void* Comp = nullptr;
    std::function<void()> OnExecute;
    std::string CompName;
    std::string ScutComb;
};

// One language and code-page pair of a version resource's translation table.
struct TTransRec {
    uint16_t Lang = 0;
    uint16_t CharSet = 0;
};

// A number as the digits of its shortest decimal text: |number| = digits x 10^scale, the digits without
// trailing zeros (0 for zero).
struct TShortestDecimal {
    uint64_t digits = 0;
    int scale = 0;
};

class TGeneralFunctions {
public:
    TGeneralFunctions();
    ~TGeneralFunctions();
    TGeneralFunctions(const TGeneralFunctions&) = delete;
    TGeneralFunctions& operator=(const TGeneralFunctions&) = delete;

    // ---- owned objects and lists
    std::unique_ptr<TDoDebug> DoDebug;
    std::unique_ptr<platform::TStringList> SQLValuePair;
    std::unique_ptr<platform::TStringList> AppVars;
    std::unique_ptr<platform::TStringList> UserVars;
    std::unique_ptr<TAutoGenList> AutoGenData;
    std::unique_ptr<platform::TStringList> GlobalVarsInSqlParams;
    std::unique_ptr<platform::TStringList> srlKeyWords;
    std::unique_ptr<platform::TStringList> Registered, BtnActions;
    platform::TClientDataSet* AppfontCDS = nullptr;  // not owned
    std::unique_ptr<platform::TFont> AppTitleFont, Toplinkfont, Titlefont, ToolbarFont, Textfont, RibbonFont,
        Gridfont;

    // ---- user and login
    std::string username, usergroup, userroles, inuserroles, usergroupno, pageaccess, usercategory,
        userdepartment, companyname, UserType, proj_usergroup_cond, Applanguage, SessionId, d_sessionid,
        ClientIP, execActName;
    std::string actionName;
    std::string RecordLockedBy;
    int userid = 0, usercategoryid = 0;
    std::string team;
    int LoginLevel = 0;
    std::string lastlogintime, WinUserName;
    int UserLevel = 0;
    std::string LoginSysIP;
    bool ShowChangePwd = false;

    // ---- connection and SQL dialect
    std::string connectionname, AppName, projectname, dbase, schemaname, remotedbType, SQLLower, forupdate,
        SqlNull, nullcds, dbdateformat, DbDateString, currencytable;
    std::string datemode = "8909mode";
    std::string MsSql_Unicode_Char, postgre_search_path;
    bool lowercase_tablenames = false;
    std::string dbmflag;
    int defaultdbtimeout = 30;
    bool ReConnectDB = true;
    bool ServiceReconnected = false;
    bool RaiseErrOnDBReconnect = false;
    bool Db_Conn_Lost = false;
    bool ConnectRestDll = false;
    int dbconnectiontime = 0;
    int dbtimetaken = 0;
    int sqltimetaken = 0;
    std::string sql_query;
    bool QoConstraintExist = false;
    double OraErrFrom = 0, OraErrTo = 0;

    // ---- record ids and session-unique numbers
    int SiteNo = 0;
    int SesCount = 0;
    int MaxSiteNo = 999;
    int LenMaxSiteNo = 0;
    double MaxConnectNo = 9999;
    double MaxLastNo = 999999999;
    int MaxRecid = 0;
    bool NewGen = false;
    double GlobalSerialNo = 0;
    int nownum = 0;
    std::string lastnowstring;
    int AutoMemNo = 0;
    double LastConnectNo = 0;
    int remoteConnectNo = 0;

    // ---- locale, currency and calendar
    std::string LocDecimalSeparator = ".";
    std::string LocThousandSeparator = ",";
    std::string CurrencySeparator;
    bool Millions = false;
    std::string _Millions, _MainCurr, _SubCurr;
    int _CurrDecimal = 0;
    double BaseCurrencyId = 0;
    TDateTime finyrst = 0, finyred = 0, afinyrst = 0, afinyred = 0;
    std::string currencyname;
    platform::TFormatSettings ShortDateFormat;
    std::string DummyDate;
    int DayLen = 0, MonLen = 0, YearLen = 0;
    std::bitset<256> numbers;
    int timezone_diff = 0;
    int qodecimal = -1;
    std::string currlang;
    bool multilingual = false;
    bool biDirectional = false;

    // ---- settings documents
    // An empty document or a null node stands for "not loaded".
    platform::TXMLDocument QoProps;
    platform::TXMLNode LocalProps;
    std::string structGetFrom, structSetTo;
    platform::TXMLDocument AppXML;
    platform::TXMLNode GlobalProps;
    platform::TXMLNode mailprops;
    std::string ReadOnly_FontColor, ReadOnly_BgColor;
    bool PublishQoprops = false, ConfigTblFound = false;
    platform::TXMLDocument WebAppConXML;
    platform::TXMLNode RulesXML, ValErrMsgs, RedisConnXML;
    // The field rules of a service call (the request's "qorules" element); null when there are none.
    // Every form model copies them when it is made and clears this member when it is freed.
    platform::TXMLNode QoRuleNode;

    // ---- application and user variables
    std::string AppVarTypes;
    TDateTime AppVarsLoadDateTime = 0;
    std::string AppVarComments;
    std::string QoMemVars;

    // ---- paths and folders
    std::string StartPath, exepath, ZantroPath, sorvopath, dbrep, crrep, FrPrintPath, AppTitle, PktFolder;
    // Folder of the session's progress logs ("dataupd.txt"); empty: StartPath, else the program's folder.
    std::string LogFolder;
    std::string sMapUserName, sMapPassword;
    std::string Qop_MapDriveLetter;
    bool IsConnectMap = false;

    // ---- versions
    std::string exeverno, appverno, fileverno, verno;

    // ---- password policy
    int pwdmaxlogintry = 0, pwdexpdays = 0, pwdalterdays = 0, pwdminchars = 0, pwdprevnos = 0;
    bool pwdalphanum = false, pwd_AES = false;
    int pwdexpdayswithin = 0;

    // ---- mail settings
    std::string MailHost, MailPort, MailUserId, MailPassword, MailFrom;

    // ---- service and run-mode flags
    bool IsService = false, RemoteLogin = false, MobileWSFlag = false, FastDataFlag = false,
         KioskLogin = false;
    std::string Qop_logstr;
    bool trace_servicesql = false;
    std::string ServiceName;
    std::string WebRedisHost, WebRedisPwd;
    bool updatepid = false, AutoselectCompatibility = false;
    bool AppTerminate = false, TraceAppLoad = false, RunMode = false, chkdebug = false, chkbeforlogin = false,
         validatedtopsession = false, MutexFlag = false, isSXMLGetFromClient = true, Qohelp = false,
         Qop_Zantrolog = false;
    int Qop_Timeout = 0, Zoomvalue = 0;
    std::string redis_errmsg, DomainName, URL, wsdl, qopservice, qopport, structURL, dataURL;

    // ---- transaction and engine state
    bool NewTrans = false, CopyTrans = false, PostAutoGen = false;
    int TransCheckCount = 0;
    bool GenMapTrans = false, ForRepostGenMaps = false, breakonerror = false;
    std::string ErrorInActionExecution;
    bool bQoPegReadOnlyTrans = false;
    std::string sQoPegStatus;
    bool SysCrossDate = false, bImageFromDB = false, SaveAllImagesInDB = false, UsedQuotedStr = false,
         Qop_LockOnRead = false, qopdataexchange = false, FromAdr = false;
    TPickListMode PickListMode = plmAnywhere, FormLevelPickListMode = plmAnywhere,
                  CompLevelPickListMode = plmAnywhere;
    bool FillAllFields = false, IcompChanged = false, TcompChanged = false;
    int totalmsg = 0, readmsg = 0;
    std::string defstrtrns = "qorol,qousr,qoroles,qousers,PageIvqousers";

    // ---- queries, lists and paging
    int pagination_pageno = 0, pagination_pagesize = 0, pagination_totalrows = 0;
    bool IViewSQLPagination = false, PerfIview = false, DisplayTotRows = true, GetTotalRowsForWeb = false;
    std::string selectTable, listvieworderby;
    int menu_pnl_width = 0;

    // ---- access flags of the user
    bool AcsBuild = false, AcsManage = false, AcsTools = false, AcsWorkFlow = false, AcsSend = false,
         AcsImportStruct = false, AcsLanguage = false, AcsExportStruct = false, AcsZantroManager = true,
         AcsAppParams = false, AcsAppManager = false;

    // ---- presentation settings
    std::string HeadColor, GridHeadColor, HeadFont, GridHeadFont, ContainerColor, GridOddRowColor,
        GridEvenRowColor, defbackcolor, AppFontCharSet, AppFontName, Skinname, Background, ForeColor,
        GridHead, Fonttype, Bordercolor, Toolbarcolor, TBStartcolor, TBEndColor, PaginationPanelColor,
        ButCaps, GridColorfromGUI, GFontProps;
    int AppFontSize = 0;
    bool DFont = false;

    // Record-id limits from MaxSiteNo; the database session calls this after connecting.
    void SetConnectVariables();

    // ---- list and text helpers
    std::string GetNthString(const std::string& SrcString, int StrPos) const;
    std::string GetNthString(const std::string& SrcString, int StrPos, char Separator) const;
    std::string GetNthString(const std::string& SrcString, int StrPos, const std::string& Separator) const;
    std::string Pad(const std::string& S, int MaxLength, char c) const;
    std::string LeftPad(const std::string& S, int MaxLength, char c) const;
    std::string AddString(const std::string& str, int RepeatTime) const;
    std::string RepeatString(const std::string& s, int n) const;
    std::string FindAndReplace(const std::string& S, const std::string& FindWhat,
                               const std::string& ReplaceWith) const;
    std::string ReplaceStr(const std::string& s, const std::string& findstr,
                           const std::string& replstr) const;
    std::string RemoveSpecificChar(char ch, const std::string& S) const;
    std::string RemoveAmpherSand(const std::string& PString) const;
    std::string RemoveSlash(const std::string& PString) const;
    std::string RemoveSpace(const std::string& PString) const;
    std::string RemoveExtraSpaces(const std::string& PString) const;
    std::string TrimToSingleSpace(const std::string& s) const;
    int GetSeperatorCount(const std::string& SrcStr, char Seperator) const;
    int CountNumberOfComma(const std::string& FieldValue) const;
    int PosOfLastSeperator(const std::string& Str, const std::string& Seperator) const;
    std::unique_ptr<platform::TStringList> SplitString(const std::string& S,
                                                       const std::string& Delimiter) const;
    std::string FormatXmlString(const std::string& str) const;
    std::string ReadFileName(const std::string& FileWithPath, std::string& pFilePath) const;
    bool CheckMatch(const std::string& matchstring, const std::string& value) const;
    std::string Bool2Str(bool f) const;
    bool Str2Bool(const std::string& s) const;

    // ---- numbers, value tests and session-unique numbers
    double RealRound(double num, int d) const;
    // RealRound for a number whose shortest decimal text has the given digits (what a caller that made
    // or read the number from its digits knows without writing it).
    double RealRound(double num, const TShortestDecimal& digits, int d) const;
    double PRound(double num, int d) const;
    std::string InsertCommas(const std::string& Value) const;
    std::string RemoveCommas(const std::string& S) const;
    std::string FormatValue(const std::string& value, int Declen) const;
    std::string MakeFormatString(int Width, int Decimals) const;
    int strtointz(const std::string& s) const;
    double strtofloatz(const std::string& s) const;
    std::string IsEmptyValue(const std::string& Value, const std::string& DataType) const;
    double GenerateNumber();
    std::string GetNumber();
    double Gen_id(const std::string& TableName, int Incr);

    // ---- dates and time keys
    // The session clock: the local time that session keys, their ages and event stamps read. Unset, it is
    // the machine's clock; tests set it to a fixed time.
    std::function<TDateTime()> Clock;
    TDateTime SessionNow() const { return Clock ? Clock() : platform::Now(); }
    std::string ConvertDateTime(const std::string& dbtype, TDateTime Dt) const;
    std::string ConvertToDBDateTime(const std::string& dbtype, TDateTime Dt) const;
    std::string ToShortDateFormat(const std::string& dbtype, const std::string& MyDate) const;
    std::string NowString();
    std::string NowStringWithPriority(const std::string& sPriority);
    TDateTime strtodtz(const std::string& s) const;
    // The time keys made at the given local time (NowString and NowStringWithPriority use the clock).
    std::string TimeKeyAt(TDateTime now);
    std::string TimeKeyWithPriorityAt(TDateTime now, const std::string& sPriority);

    // ---- SQL, expression and text scanning
    void GetUsedGlobalVarsInExpr(const std::string& fld_expr);
    void GetUsedGlobalVarsInSqlParams(platform::TClientDataSet* SqlCds);
    // Records the variables named by the parameters of a statement, in placeholder order.
    void GetUsedGlobalVarsInSqlParamNames(const std::vector<std::string>& paramNames);
    std::string GlobalVarsInExprAndSqls() const;
    bool IsKeyword(const std::string& fname);
    bool IsDefaultFldName(const std::string& S) const;
    std::string CallChangeTableNametoLowercase(const std::string& ORG_SQL, const std::string& Sub_Str) const;
    std::string getValueBetweenCurlyBraces(const std::string& dccaptionStr) const;
    std::string RemoveDynamicFilterCBraces(const std::string& Input) const;
    std::string GetQuotedStr(const std::string& DelimitedStr, const std::string& Delimiter) const;
    int SubStringOccurences(const std::string& subString, const std::string& sourceString,
                            bool caseSensitive) const;
    std::string GetValueFromStringList(const std::string& InputStr, const std::string& ValSide) const;
    std::string GetFontProps(const std::string& OrgStr, const std::string& SearchStr) const;
    std::string ReplaceSpecialChars(const std::string& sVal) const;
    bool Isnumeral(const std::string& s) const;

    // ---- locale separators, time zone, time stamps and date completion
    void QopGetLocaleInfo();
    TDateTime LocaleToGMT(TDateTime Value) const;
    TDateTime GMTToLocale(TDateTime Value) const;
    std::string GetDateTimeStampString() const;
    std::string ConvertTimestampToDateTime(const std::string& timestamp) const;
    TDateTime GetAutoFilledDate(const std::string& ADate);
    // The same completion with the given day as today.
    TDateTime GetAutoFilledDate(const std::string& ADate, TDateTime today);
    double RoundEx(double AInput, int APlaces) const;

    // ---- condition-expression builders
    std::string ConvertToExpr(const std::string& fldname, const std::string& dtype, const std::string& op,
                              const std::string& fldvalue, const std::string& fldvalue1) const;
    std::string GetCondStr(const std::string& fldname, const std::string& dtype, const std::string& op,
                           const std::string& fldvalue, const std::string& fldvalue1) const;
    std::string ConvertToExprSet(const std::string& exprstr) const;
    std::string SQLTrimLower(const std::string& dbtype) const;

    // ---- settings documents, INI files and XML nodes
    std::string GetRegistry(const std::string& RegistryString) const;
    void SetRegistry(const std::string& RegistryString, const std::string& KeyValue);
    std::string GetGlobalProperty(const std::string& propname) const;
    void IWrite(const std::string& ININame, const std::string& Context, const std::string& RegistryString,
                const std::string& KeyValue) const;
    std::string IRead(const std::string& ININame, const std::string& Context,
                      const std::string& RegistryString) const;
    std::string ReadListFile(const std::string& filename, const std::string& key) const;
    platform::TXMLNode writenode(platform::TXMLNode pnode, const std::string& name,
                                 const std::string& value) const;
    platform::TXMLNode FindNode(const platform::TXMLNode& n, const std::string& name) const;
    platform::TXMLNode SeekNode(const platform::TXMLNode& N, const std::string& Name, const std::string& Attr,
                                const std::string& Value) const;
    platform::TXMLNode SeekNode(const platform::TXMLNode& N, const std::string& Name,
                                const std::string& Value) const;
    // INI files of these operations live in this folder; empty means the folder of the program file.
    std::string IniFolder;

    // ---- names, variables, statuses and types
    bool IsSysVar(const std::string& S) const;
    bool IsAppVar(const std::string& S) const;
    std::string GetWFString(int stint) const;
    int GetWFInt(const std::string& stat) const;
    double GetNumericVerNo(const std::string& verno) const;
    std::string GetDataType(platform::TFieldType fldDataType) const;
    std::string isValidName(const std::string& nm) const;
    std::string isValidName(const std::string& nm, int allowed) const;
    bool IsValidEmailid(const std::string& Mailid) const;
    bool IsAlphaNumeric(const std::string& s) const;
    bool IsAlphaNumeric(const std::string& s, const std::string& schar) const;
    bool AlphaNumericCheck(const std::string& s) const;
    std::string GetOptionNamePrefix(const std::string& OptionType) const;
    int GetKeyCode(const std::string& KeyString) const;
    std::string setColHeadings(const std::string& cName, platform::TClientDataSet& fontCDS) const;
    std::string GetDefName(const std::string& cName, platform::TClientDataSet& fontCDS) const;
    bool UserAccess(const std::string& cName, platform::TClientDataSet& fontCDS) const;
    bool QueryLocate(platform::TClientDataSet& Q, const std::string& FName, double FValue) const;
    int ConvertCRCNo(int Total) const;
    std::string EncryptString(TDateTime datetime) const;
    std::string EncryptPassword(const std::string& Org_Md5_pwd, const std::string& Access_code) const;

    // ---- pick-list modes, field type letters, cache stubs, scrambling and report colours
    std::string GetPickListModeValue(TPickListMode plMode) const;
    TPickListMode GetPickListMode(const std::string& smode) const;
    std::string GetPickListModeItem(const std::string& smode) const;
    std::string GetSearchValue(TPickListMode plmode, const std::string& SrchVal) const;
    std::string GetFieldType(platform::TFieldType fldDataType) const;
    void SetValuesToRedis(const std::string& HostName, const std::string& KeyName,
                          const std::string& KeyValue, const std::string& pwd, int timeout);
    void SetValuesToRedisConn(const std::string& HostName, const std::string& KeyName,
                              const std::string& KeyValue);
    std::string GetValuesFromRedis(const std::string& Hostname, const std::string& KeyName,
                                   const std::string& pwd) const;
    std::string GetValuesFromRedisConn(const std::string& Hostname, const std::string& KeyName) const;
    void DeleteKeyFromRedis(const std::string& Hostname, const std::string& KeyName, const std::string& pwd);
    int GetRedisKeyCount(const std::string& Hostname, const std::string& KeyName,
                         const std::string& pwd) const;
    void PostResultToRedis(const std::string& ResString);
    std::string EncryptPwd(const std::string& pwd) const;
    std::string Get_Password(const std::string& dtid, const std::string& mid) const;
    std::string SubTotalColour(const std::string& FStr) const;
    std::string RemoveSeparator(const std::string& S) const;
    std::string InsertSeparator(const std::string& S) const;
    int GetDefaultImages(const std::string& iname) const;
    int getcharacterset(const std::string& s) const;

    // ---- files, folders, version text and machine information
    std::string GetRealExeName() const;
    std::string GetLocalSystemName() const;
    std::string GetVersion(const std::string& sFileName);
    void DeleteFilesFromFolder(const std::string& PathWithPattern) const;
    bool IsDirectoryEmpty(const std::string& directory) const;
    void DeleteDirectories(const std::string& DirName) const;
    bool FileIsReadOnly(const std::string& FileName) const;
    bool RemoveReadOnly(const std::string& FileName) const;
    int FileSize(const std::string& fileName) const;
    bool ShellExecute_WithInfo(const std::string& FileWithPathName) const;
    void DeleteStructureResource() const;
    bool IsAccessiblePath(const std::string& sPath);
    bool DisconnectMap(const std::string& sPath, bool IsInitCall);
    bool ConnectMap(const std::string& path, const std::string& letter, const std::string& user,
                    const std::string& password);
    std::string GetDriveLetter();
    void DeleteReadOnlyFile(const std::string& ReadOnlyFile) const;
    bool IsFileInUse(const std::string& FileName) const;
    void GetSortedFileList(platform::TStringList& fl, const std::string& fpath) const;
    std::string GetUserFromWindows() const;
    std::string GetIP() const;
    std::string GetIPAddress() const;
    void TrimAppMemorySize() const;

    // ---- fonts, skins, button lists and colours of a front end
    // Folds the continuation rows of a grid (last column beginning with "1") into the row above them.
    std::unique_ptr<platform::TStringGrid> GridConvert(const platform::TStringGrid& sg) const;
    void LoadFont(platform::TFont& f, const std::string& fontstr, const std::string& lf) const;
    void LoadFont(platform::TFont& tf, const platform::TFont& sf) const;
    void SaveFont(const platform::TFont& f, const platform::TFont& pf, platform::TXMLNode n) const;
    void SaveFont(const platform::TFont& f, platform::TXMLNode n) const;
    void SaveFont(const platform::TFont& f, platform::TXMLNode n, const std::string& Att) const;
    void StringToFont(const std::string& sFont, platform::TFont& Font) const;
    std::unique_ptr<platform::TFont> GetFontProp(const platform::TXMLNode& xnode) const;
    void Applyskin(const std::string& color);
    int ButtonRegister(const std::string& cap, const std::string& act);
    void ButtonUnRegister(const std::string& cap);
    std::string ColorToHtml(platform::TColor DColor) const;

    // ---- compression and field cipher (uCompress, uAES)
    bool CheckIfCompressedFile(const std::string& PFileName) const;
    std::string DeCompressFile(const std::string& PFileName) const;
    std::string EncryptStr(const std::string& Value) const;
    std::string DecryptStr(const std::string& Value) const;
    std::string EncryptFldValue(const std::string& Value, const std::string& dt) const;
    std::string DecryptFldValue(const std::string& Value, const std::string& dt) const;

    // ---- auto-generated value list
    void ClearAutoGenData(bool DelModRec);
};

// Format settings of the machine's locale: what a new session object and the locale reader start from.
// The process-wide settings (platform::DefaultFormatSettings) are a separate record.
platform::TFormatSettings& LocaleFormatSettings();

// The 17-digit time stamp "yyyymmddhhnnsszzz" of a local date-time.
std::string DateTimeStampOf(TDateTime dt);
