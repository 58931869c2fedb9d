/*
 * Builds the property template of a form definition as an XML document: one element per kind under
 * the root, and in it one element per property code. The constant tables hold the content, and
 * ConstructXML passes them in turn to AddKind, which hands each row to AddProperty. To change a
 * property, edit its row; the row count is taken from the array, so no loop bound needs changing
 * with it. Each row must give all six strings, with "" for an empty one, because AddProperty reads
 * the first character of the default without a null check.
 */
#include "models/uPropsXML.h"

#include "models/FormCodes.h"
#include "models/PropertyTemplate.h"

namespace {

// clang-format off
// tstruct: 25 codes
const TPropertyRow k_tstruct[] = {
    {formcode::kStructTransId, "TransId", "accept", "", "TSt1", "f"},
    {formcode::kStructCaption, "Caption", "accept", "", "TStDesc1", "f"},
    {formcode::kStructSaveControlField, "SaveControlField", "select", "fields", "", "f"},
    {formcode::kStructDeleteControlField, "DeleteControlField", "select", "fields", "", "f"},
    {formcode::kStructTrackChanges, "TrackChanges", "others", "trackdialog", "", "f"},
    {formcode::kStructDateField, "DateField", "select", "fields", "", "t"},
    {formcode::kStructOnOpenTStruct, "OnOpenTStruct", "select", "actions", "", "t"},
    {formcode::kStructAfterLoadData, "AfterLoadData", "select", "actions", "", "t"},
    {formcode::kStructBeforeSave, "BeforeSave", "select", "actions", "", "t"},
    {formcode::kStructAfterSave, "AfterSave", "select", "actions", "", "t"},
    {formcode::kStructBeforeDelete, "BeforeDelete", "select", "actions", "", "t"},
    {formcode::kStructAfterDelete, "AfterDelete", "select", "actions", "", "t"},
    {formcode::kStructShowNavigation, "ShowNavigation", "accept", "", "t", "t"},
    {formcode::kStructTreeParents, "TreeParents", "select", "fields", "", "t"},
    {formcode::kStructAttachment, "Attachment", "select", "!True,False", "False", "f"},
    {formcode::kStructSearchCondition, "SearchCondition", "others", "conddialog", "", "f"},
    {formcode::kStructListView, "ListView", "select", "!True,False", "True", "f"},
    {formcode::kStructSchema, "Schema", "accept", "", "", "f"},
    {formcode::kStructWorkFlow, "WorkFlow", "select", "!True,False", "False", "f"},
    {formcode::kStructPurpose, "Purpose", "others", "purposedialog", "", "f"},
    {formcode::kStructSaveDraft, "SaveDraft", "select", "!True,False", "False", "f"},
    {formcode::kStructTraceability, "Traceability", "select", "!True,False", "False", "f"},
    {formcode::kStructCachingType, "CachingType", "select", "!None,InMemory,Session", "None", "f"},
    {formcode::kStructDCNavigation, "DC Navigation", "select", "!Default,Wizard", "Default", "f"},
    {formcode::kStructPosScreen, "PosScreen", "select", "!True,False", "False", "f"},
};
// dc: 22 codes
const TPropertyRow k_dc[] = {
    {formcode::kDcName, "Name", "accept", "", "", "f"},
    {formcode::kDcCaption, "Caption", "accept", "", "", "f"},
    {formcode::kDcFrameNo, "FrameNo", "accept", "", "", "t"},
    {formcode::kDcPageNo, "PageNo", "accept", "", "", "t"},
    {formcode::kDcTableName, "TableName", "accept", "", "", "f"},
    {formcode::kDcAsGrid, "AsGrid", "select", "!True,False", "False", "f"},
    {formcode::kDcAllowChange, "AllowChange", "select", "!True,False", "True", "f"},
    {formcode::kDcAllowEmpty, "AllowEmpty", "select", "!True,False", "True", "f"},
    {formcode::kDcAddDcRows, "AddDcRows", "select", "!True,False", "True", "f"},
    {formcode::kDcDeleteDcRows, "DeleteDcRows", "select", "!True,False", "True", "f"},
    {formcode::kDcPopup, "Popup", "others", "popupdialog", "", "f"},
    {formcode::kDcDcborder, "dcborder", "accept", "", "", "t"},
    {formcode::kDcGui, "gui", "accept", "", "", "t"},
    {formcode::kDcCwidth, "cwidth", "accept", "", "", "t"},
    {formcode::kDcTlhw, "tlhw", "accept", "", "", "t"},
    {formcode::kDcCfont, "cfont", "accept", "", "", "t"},
    {formcode::kDcCcolor, "ccolor", "accept", "", "", "t"},
    {formcode::kDcBordercolor, "bordercolor", "accept", "", "", "t"},
    {formcode::kDcShowsno, "showsno", "accept", "", "", "t"},
    {formcode::kDcOnEnter, "OnEnter", "select", "actions", "", "t"},
    {formcode::kDcOnExit, "OnExit", "select", "actions", "", "t"},
    {formcode::kDcPurpose, "Purpose", "others", "purposedialog", "", "f"},
};
// field: 43 codes
const TPropertyRow k_field[] = {
    {formcode::kFieldName, "Name", "accept", "", "inputfield1", "f"},
    {formcode::kFieldCaption, "Caption", "accept", "", "inputfield1", "f"},
    {formcode::kFieldCustomDataType, "CustomDataType", "select", "custtype", "", "f"},
    {formcode::kFieldDataType, "DataType", "select", "!Character,Numeric,Date/Time,Image,Text", "Character", "f"},
    {formcode::kFieldDataWidth, "DataWidth", "accept", "", "10", "f"},
    {formcode::kFieldDecimal, "Decimal", "accept", "", "0", "f"},
    {formcode::kFieldModeOfEntry, "ModeOfEntry", "select", "!Accept,Calculate,AutoGenerate,Select,Fill", "Accept", "f"},
    {formcode::kFieldDetails, "Details", "others", "listdialog", "", "f"},
    {formcode::kFieldHidden, "Hidden", "select", "!True,False", "False", "f"},
    {formcode::kFieldAllowEmpty, "AllowEmpty", "select", "!True,False", "True", "f"},
    {formcode::kFieldReadOnly, "ReadOnly", "select", "!True,False", "False", "f"},
    {formcode::kFieldSetCarry, "SetCarry", "select", "!True,False", "False", "f"},
    {formcode::kFieldSaveValue, "SaveValue", "select", "!True,False", "True", "f"},
    {formcode::kFieldExpression, "Expression", "others", "exprdialog", "", "f"},
    {formcode::kFieldValidateExpression, "ValidateExpression", "others", "exprdialog", "", "f"},
    {formcode::kFieldAllowDuplicate, "AllowDuplicate", "select", "!True,False", "True", "f"},
    {formcode::kFieldOnlyPositive, "OnlyPositive", "select", "!True,False", "True", "f"},
    {formcode::kFieldSourceKey, "SourceKey", "select", "!True,False", "False", "t"},
    {formcode::kFieldDisplayTotal, "DisplayTotal", "select", "!True,False", "False", "t"},
    {formcode::kFieldApplyComma, "ApplyComma", "select", "!True,False", "True", "f"},
    {formcode::kFieldGui, "gui", "accept", "", "", "t"},
    {formcode::kFieldCwidth, "cwidth", "accept", "", "", "t"},
    {formcode::kFieldTlhw, "tlhw", "accept", "", "", "t"},
    {formcode::kFieldCfont, "cfont", "accept", "", "", "t"},
    {formcode::kFieldCcolor, "ccolor", "accept", "", "", "t"},
    {formcode::kFieldBordercolor, "bordercolor", "accept", "", "", "t"},
    {formcode::kFieldShowsno, "showsno", "accept", "", "", "t"},
    {formcode::kFieldOnEnter, "OnEnter", "select", "actions", "", "t"},
    {formcode::kFieldOnExit, "OnExit", "select", "actions", "", "t"},
    {formcode::kFieldMask, "Mask", "accept", "", "", "f"},
    {formcode::kFieldPattern, "Pattern", "accept", "", "", "f"},
    {formcode::kFieldPasswordCharacter, "PasswordCharacter", "accept", "", "", "f"},
    {formcode::kFieldHint, "Hint", "accept", "", "", "f"},
    {formcode::kFieldClientValidation, "ClientValidation", "select", "!True,False", "True", "f"},
    {formcode::kFieldFormControl, "FormControl", "accept", "", "", "t"},
    {formcode::kFieldExprFieldList, "ExprFieldList", "accept", "", "", "t"},
    {formcode::kFieldDependencies, "Dependencies", "accept", "", "", "t"},
    {formcode::kFieldSearchSQL, "SearchSQL", "others", "searchdialog", "", "f"},
    {formcode::kFieldPurpose, "Purpose", "others", "purposedialog", "", "f"},
    {formcode::kFieldDetailStructure, "DetailStructure", "others", "detstructdialog", "", "t"},
    {formcode::kFieldDisplayDetail, "DisplayDetail", "others", "dispdetaildialog", "", "f"},
    {formcode::kFieldTabStop, "TabStop", "select", "!True,False", "", "f"},
    {formcode::kFieldTableTypeDetails, "TableTypeDetails", "accept", "", "", "f"},
};
// fillgrid: 21 codes
const TPropertyRow k_fillgrid[] = {
    {formcode::kFillGridName, "Name", "accept", "", "", "f"},
    {formcode::kFillGridFromIview, "From Iview", "select", "False", "False", "t"},
    {formcode::kFillGridFrameNo, "FrameNo", "accept", "", "", "t"},
    {formcode::kFillGridCaption, "Caption", "accept", "", "", "f"},
    {formcode::kFillGridSQL, "SQL", "others", "sqldialog", "", "f"},
    {formcode::kFillGridTargetDC, "TargetDC", "select", "griddcs", "", "f"},
    {formcode::kFillGridMapDetails, "MapDetails", "others", "fgmapdialog", "", "f"},
    {formcode::kFillGridMultiSelect, "MultiSelect", "select", "!True,False", "True", "f"},
    {formcode::kFillGridAutoShow, "AutoShow", "select", "!True,False", "False", "f"},
    {formcode::kFillGridSourceDC, "SourceDC", "select", "dcs", "", "f"},
    {formcode::kFillGridValidate, "Validate", "select", "!True,False", "False", "f"},
    {formcode::kFillGridOnFill, "OnFill", "select", "actions", "", "t"},
    {formcode::kFillGridExecuteOnSave, "ExecuteOnSave", "select", "!True,False", "False", "f"},
    {formcode::kFillGridFirmBind, "Firm Bind", "select", "!True,False", "False", "f"},
    {formcode::kFillGridSelectOn, "SelectOn", "select", "!OnClick,OnDoubleClick", "OnClick", "f"},
    {formcode::kFillGridFooterString, "FooterString", "others", "footerdialog", "", "f"},
    {formcode::kFillGridValidateExpression, "ValidateExpression", "others", "valexprdiaglog", "", "f"},
    {formcode::kFillGridAddRows, "AddRows", "select", "!\"Add only when grid is empty\",\"Initialize grid and add\",\"Append rows to grid\"", "Add only when grid is empty", "f"},
    {formcode::kFillGridColumnProperty, "ColumnProperty", "others", "fgcolpropsdialog", "", "f"},
    {formcode::kFillGridAutoSelectAllRows, "AutoSelectAllRows", "select", "!True,False", "False", "f"},
    {formcode::kFillGridPurpose, "Purpose", "others", "purposedialog", "", "f"},
};
// genmap: 12 codes
const TPropertyRow k_genmap[] = {
    {formcode::kGenMapName, "Name", "accept", "", "", "f"},
    {formcode::kGenMapCaption, "Caption", "accept", "", "", "f"},
    {formcode::kGenMapTargetTStruct, "TargetTStruct", "select", "tstructs", "", "f"},
    {formcode::kGenMapBasedOnDC, "Based On DC", "select", "dcs", "", "f"},
    {formcode::kGenMapControlFieldName, "ControlFieldName", "select", "fields", "", "f"},
    {formcode::kGenMapActive, "Active", "select", "!True,False", "False", "f"},
    {formcode::kGenMapSchemaOfTarget, "Schema of Target", "select", "fields", "", "f"},
    {formcode::kGenMapMap, "Map", "others", "genmapdialog", "", "f"},
    {formcode::kGenMapOnPost, "OnPost", "others", "genonpost", "", "f"},
    {formcode::kGenMapPurpose, "Purpose", "others", "purposedialog", "", "f"},
    {formcode::kGenMapOnApprove, "OnApprove", "select", "!True,False", "False", "f"},
    {formcode::kGenMapOnReject, "OnReject", "select", "!True,False", "False", "f"},
};
// mdmap: 18 codes
const TPropertyRow k_mdmap[] = {
    {formcode::kMdMapName, "Name", "accept", "", "", "f"},
    {formcode::kMdMapCaption, "Caption", "accept", "", "", "f"},
    {formcode::kMdMapExtended, "Extended", "select", "!True,False", "False", "f"},
    {formcode::kMdMapMasterTransaction, "MasterTransaction", "select", "tstructs", "", "f"},
    {formcode::kMdMapMasterField, "MasterField", "select", "transfields", "", "f"},
    {formcode::kMdMapDetailField, "DetailField", "select", "fields", "", "f"},
    {formcode::kMdMapMasterSearchField, "MasterSearchField", "select", "transfields", "", "f"},
    {formcode::kMdMapDetailSearchField, "DetailSearchField", "select", "fields", "", "f"},
    {formcode::kMdMapMasterTable, "MasterTable", "accept", "", "", "f"},
    {formcode::kMdMapUpdateType, "UpdateType", "select", "!Add,Less,Highest,Lowest,Inc,Dec,Replace", "", "f"},
    {formcode::kMdMapControlField, "ControlField", "select", "fields", "", "f"},
    {formcode::kMdMapAppend, "Append", "select", "!True,False", "False", "f"},
    {formcode::kMdMapInitOnDel, "InitOnDel", "select", "!True,False", "True", "f"},
    {formcode::kMdMapMapText, "MapText", "others", "mdmapdialog", "", "f"},
    {formcode::kMdMapMasterFieldDec, "MasterFieldDec", "accept", "", "0", "t"},
    {formcode::kMdMapPurpose, "Purpose", "others", "purposedialog", "", "f"},
    {formcode::kMdMapOnApprove, "OnApprove", "select", "!True,False", "False", "f"},
    {formcode::kMdMapOnReject, "OnReject", "select", "!True,False", "False", "f"},
};
// clang-format on

}  // namespace

// Builds the whole template anew at each call and keeps it in xml as well as returning it. The
// tables hold 25 + 22 + 43 + 21 + 12 + 18 = 141 rows, and the elements follow the order of the
// calls and, within a kind, of the rows. If a step raises, xml is left with the kinds added so far
// and pnode is not moved.
platform::TXMLDocument TPropsXML::ConstructXML() {
    // Starting from an empty root matters on a repeated call: AddKind appends a kind without
    // looking for one of the same name, so a second run on the old document would leave twelve
    // kind elements instead of six.
    xml = platform::TXMLDocument::FromXML("<root></root>");
    // Taken after xml is replaced, since a root fetched earlier would belong to the previous
    // document and the kinds would be added there.
    platform::TXMLNode root = xml.DocumentElement();
    // The TransId row becomes an element with cap="TransId", type="accept", desc="" and hide="f"
    // and the text TSt1, while SaveControlField, whose default is empty, gets the attributes but
    // no text. Mind the last two strings of a row: the default comes before the hide flag, and
    // ShowNavigation has "t" in both, once as its text and once to hide it.
    AddKind(root, "tstruct", k_tstruct);
    // Hiding a property does not leave it out: 12 of the 22 dc rows have hide="t" and are written
    // with their attributes like the others. A caption such as Name or Purpose may recur in other
    // kinds, because AddProperty looks a code up only under the kind element it is given.
    AddKind(root, "dc", k_dc);
    // Defaults are plain text whatever the data type, such as "10" for DataWidth and "0" for
    // Decimal. Boolean ones are spelled True and False, which matters to a reader like
    // structdeftext::IsTrue, where "true" would count as false. TabStop offers both choices but
    // has no default, so its element stays without text, and IsTrue answers false for it as it
    // would for an absent one.
    AddKind(root, "field", k_field);
    // The AddRows choices contain spaces, so each stands in double quotes inside the comma list of
    // desc, while the default is written without them: the element's text is Add only when grid is
    // empty. Keep the two spellings in step when a choice is renamed, as nothing here checks a
    // default against its list.
    AddKind(root, "fillgrid", k_fillgrid);
    // Captions such as "Based On DC" may contain spaces because they are attribute values; a code
    // becomes the element's name and so must be a valid XML name. Three of the 12 rows, Active,
    // OnApprove and OnReject, carry the default False, and the other nine elements get no text.
    // None of the rows is hidden.
    AddKind(root, "genmap", k_genmap);
    // This call stays last, because the line after it takes the last kind as pnode. UpdateType
    // lists seven choices but has an empty default, so its element has no text until one is set,
    // whereas MasterFieldDec is hidden and still carries the text 0.
    AddKind(root, "mdmap", k_mdmap);
    // pnode ends up on the mdmap element, not on the root or on a property. Adding a kind after
    // mdmap, or reordering the calls, would move it to another kind.
    pnode = root.LastChild();
    // The document stays in xml after the return, until the next call puts a new one in its place
    // and sets pnode again.
    return xml;
}
