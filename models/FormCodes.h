/*
 * Gives names to the short element codes under which a form definition stores its properties,
 * grouped by the kind of node or nested element they belong to. A reader picks the group that
 * matches the node in hand and looks up the child element with that code. Every constant has the
 * same type, so the compiler does not notice one from the wrong group: kDcAllowEmpty used on a
 * field node reads "a17", which is the field's source key. The values are part of the stored
 * format; changing one makes existing definitions unreadable under that name.
 */
#pragma once
// The property codes of a form definition: each property of a definition node is a child element named by
// a short code, and a code means what the node's kind gives it ("a3" is a DC's frame number but a
// field's data type). The names are the roles the property template gives the codes of each kind
// (uPropsXML.cpp builds it from them); the codes read or written beyond the template follow them.

namespace formcode {

// ---- the header node (kind "tstruct")
constexpr const char* kStructTransId = "a1";
// Codes are not in numeric order within a group, so search the whole group before giving a new
// property a code.
constexpr const char* kStructCaption = "a2";
constexpr const char* kStructSaveControlField = "a4";
constexpr const char* kStructDeleteControlField = "a5";
constexpr const char* kStructTrackChanges = "a6";
constexpr const char* kStructDateField = "a9";
constexpr const char* kStructOnOpenTStruct = "a10";
constexpr const char* kStructAfterLoadData = "a11";
constexpr const char* kStructBeforeSave = "a12";
constexpr const char* kStructAfterSave = "a13";
constexpr const char* kStructBeforeDelete = "a14";
constexpr const char* kStructAfterDelete = "a15";
constexpr const char* kStructShowNavigation = "a16";
constexpr const char* kStructTreeParents = "a17";
constexpr const char* kStructAttachment = "a18";
constexpr const char* kStructSearchCondition = "a19";
constexpr const char* kStructListView = "a20";
constexpr const char* kStructSchema = "a24";
constexpr const char* kStructWorkFlow = "a25";
// "a59" is the purpose in all six node kinds here, one of the few codes whose meaning does not
// depend on the kind.
constexpr const char* kStructPurpose = "a59";
constexpr const char* kStructSaveDraft = "a26";
constexpr const char* kStructTraceability = "a27";
constexpr const char* kStructCachingType = "a28";
constexpr const char* kStructDCNavigation = "a29";
constexpr const char* kStructPosScreen = "a30";

// ---- children of the header's TrackChanges element
constexpr const char* kTrackUsers = "a21";
// These two sit one level down, inside the element stored under kStructTrackChanges ("a6"), and
// are not found by a lookup on the header node itself.
constexpr const char* kTrackFields = "a22";

// ---- a DC node (kind "dc")
constexpr const char* kDcName = "a1";
constexpr const char* kDcCaption = "a2";
constexpr const char* kDcFrameNo = "a3";
constexpr const char* kDcPageNo = "a4";
constexpr const char* kDcTableName = "a5";
constexpr const char* kDcAsGrid = "a6";
constexpr const char* kDcAllowChange = "a7";
// The same property can have another code in another kind: allowing empty is "a17" for a DC but
// "a9" for a field, and "a9" on a DC is its Popup element.
constexpr const char* kDcAllowEmpty = "a17";
constexpr const char* kDcAddDcRows = "a26";
constexpr const char* kDcDeleteDcRows = "a27";
constexpr const char* kDcPopup = "a9";
constexpr const char* kDcDcborder = "a14";
// The run from "a31" to "a37" has the same meaning for a DC and for a field, so the two groups
// have to be kept in step.
constexpr const char* kDcGui = "a31";
constexpr const char* kDcCwidth = "a32";
constexpr const char* kDcTlhw = "a33";
constexpr const char* kDcCfont = "a34";
constexpr const char* kDcCcolor = "a35";
constexpr const char* kDcBordercolor = "a36";
constexpr const char* kDcShowsno = "a37";
// Enter and exit are "a15" and "a16" here, but "a46" and "a47" on a field, where "a15" and "a16"
// are the duplicate and positive-only settings.
constexpr const char* kDcOnEnter = "a15";
constexpr const char* kDcOnExit = "a16";
constexpr const char* kDcPurpose = "a59";
// beyond the template
constexpr const char* kDcPopHeading = "a18";
constexpr const char* kDcPopParent = "a19";
constexpr const char* kDcPopParentField = "a20";
constexpr const char* kDcPopShowButtons = "a21";
constexpr const char* kDcPopAutoShow = "a22";
constexpr const char* kDcPopCondition = "a23";
// Shares its code with kPopupAutoFill but not its place: this one is a child of the DC node, the
// other a child of the DC's Popup element.
constexpr const char* kDcPopAutoFill = "a24";
constexpr const char* kDcPopDisplay = "a25";

// ---- children of a DC's Popup element
constexpr const char* kPopupAutoFill = "a24";

// ---- a field node (kind "field")
constexpr const char* kFieldName = "a1";
// No code is used twice among a field's own properties and those of its Details, sequence and
// DetailStructure elements. A code such as "a42" therefore identifies one property within a field,
// though it must still be looked up in the element that holds it.
constexpr const char* kFieldCaption = "a2";
constexpr const char* kFieldCustomDataType = "a69";
constexpr const char* kFieldDataType = "a3";
constexpr const char* kFieldDataWidth = "a4";
constexpr const char* kFieldDecimal = "a5";
constexpr const char* kFieldModeOfEntry = "a6";
// The element under this code is the parent of the kDetails codes further down, while
// kFieldDetailStructure ("a60") is the parent of the kDetailStruct ones.
constexpr const char* kFieldDetails = "a7";
constexpr const char* kFieldHidden = "a8";
constexpr const char* kFieldAllowEmpty = "a9";
constexpr const char* kFieldReadOnly = "a10";
constexpr const char* kFieldSetCarry = "a11";
constexpr const char* kFieldSaveValue = "a12";
constexpr const char* kFieldExpression = "a13";
constexpr const char* kFieldValidateExpression = "a14";
constexpr const char* kFieldAllowDuplicate = "a15";
constexpr const char* kFieldOnlyPositive = "a16";
constexpr const char* kFieldSourceKey = "a17";
constexpr const char* kFieldDisplayTotal = "a19";
constexpr const char* kFieldApplyComma = "a52";
constexpr const char* kFieldGui = "a31";
constexpr const char* kFieldCwidth = "a32";
constexpr const char* kFieldTlhw = "a33";
constexpr const char* kFieldCfont = "a34";
constexpr const char* kFieldCcolor = "a35";
constexpr const char* kFieldBordercolor = "a36";
constexpr const char* kFieldShowsno = "a37";
constexpr const char* kFieldOnEnter = "a46";
constexpr const char* kFieldOnExit = "a47";
constexpr const char* kFieldMask = "a48";
constexpr const char* kFieldPattern = "a49";
constexpr const char* kFieldPasswordCharacter = "a50";
constexpr const char* kFieldHint = "a51";
constexpr const char* kFieldClientValidation = "a55";
constexpr const char* kFieldFormControl = "a56";
constexpr const char* kFieldExprFieldList = "a57";
constexpr const char* kFieldDependencies = "a58";
constexpr const char* kFieldSearchSQL = "a64";
constexpr const char* kFieldPurpose = "a59";
constexpr const char* kFieldDetailStructure = "a60";
constexpr const char* kFieldDisplayDetail = "a65";
constexpr const char* kFieldTabStop = "a67";
constexpr const char* kFieldTableTypeDetails = "a70";
// beyond the template
constexpr const char* kFieldParentFields = "a66";

// ---- children of a field's Details element
constexpr const char* kDetailsControlField = "a18";
// "a19" is missing from this group because it is the field's own display-total setting.
constexpr const char* kDetailsGridWidth = "a20";
constexpr const char* kDetailsGridHeight = "a21";
constexpr const char* kDetailsSourceQuery = "a22";
constexpr const char* kDetailsAutoSelect = "a23";
constexpr const char* kDetailsRefresh = "a24";
constexpr const char* kDetailsList = "a25";
constexpr const char* kDetailsSource = "a26";
constexpr const char* kDetailsLinkField = "a27";
constexpr const char* kDetailsFillSourceField = "a28";
constexpr const char* kDetailsFillSourceTable = "a29";
constexpr const char* kDetailsSuggestive = "a30";
constexpr const char* kDetailsSequence = "a41";
constexpr const char* kDetailsSourceObject = "a40";
constexpr const char* kDetailsDynamicColumns = "a63";

// ---- a segment of the Details' auto-generate sequence
constexpr const char* kSequencePrefixField = "a53";
// Belongs to a single segment, so a sequence with several segments repeats these codes once per
// segment, and a lookup has to start from the segment.
constexpr const char* kSequencePrefix = "a42";
constexpr const char* kSequenceDescription = "a43";
constexpr const char* kSequenceStartNumber = "a44";
constexpr const char* kSequenceActive = "a45";
constexpr const char* kSequenceDigits = "a54";

// ---- children of a field's DetailStructure element
constexpr const char* kDetailStructTransId = "a61";
constexpr const char* kDetailStructMap = "a62";

// ---- a fill grid node (kind "fillgrid")
constexpr const char* kFillGridName = "a1";
// Unlike the other kinds, a fill grid does not keep its caption in "a2"; that code is the iview
// source here and the caption is "a4".
constexpr const char* kFillGridFromIview = "a2";
constexpr const char* kFillGridFrameNo = "a3";
constexpr const char* kFillGridCaption = "a4";
constexpr const char* kFillGridSQL = "a5";
constexpr const char* kFillGridTargetDC = "a6";
constexpr const char* kFillGridMapDetails = "a7";
constexpr const char* kFillGridMultiSelect = "a8";
constexpr const char* kFillGridAutoShow = "a9";
constexpr const char* kFillGridSourceDC = "a10";
constexpr const char* kFillGridValidate = "a11";
constexpr const char* kFillGridOnFill = "a12";
constexpr const char* kFillGridExecuteOnSave = "a13";
constexpr const char* kFillGridFirmBind = "a14";
constexpr const char* kFillGridSelectOn = "a15";
constexpr const char* kFillGridFooterString = "a16";
constexpr const char* kFillGridValidateExpression = "a17";
// The codes "a1" to "a20" are all taken in this kind.
constexpr const char* kFillGridAddRows = "a18";
constexpr const char* kFillGridColumnProperty = "a19";
constexpr const char* kFillGridAutoSelectAllRows = "a20";
constexpr const char* kFillGridPurpose = "a59";

// ---- a generated map node (kind "genmap")
constexpr const char* kGenMapName = "a1";
constexpr const char* kGenMapCaption = "a2";
constexpr const char* kGenMapTargetTStruct = "a3";
constexpr const char* kGenMapBasedOnDC = "a4";
constexpr const char* kGenMapControlFieldName = "a5";
constexpr const char* kGenMapActive = "a6";
constexpr const char* kGenMapSchemaOfTarget = "a7";
constexpr const char* kGenMapMap = "a8";
constexpr const char* kGenMapOnPost = "a9";
constexpr const char* kGenMapPurpose = "a59";
// Approve and reject have the same codes, "a17" and "a18", in both map kinds. In a fill grid those
// codes are the validate expression and the add-rows setting.
constexpr const char* kGenMapOnApprove = "a17";
constexpr const char* kGenMapOnReject = "a18";

// ---- a master-detail map node (kind "mdmap")
constexpr const char* kMdMapName = "a1";
constexpr const char* kMdMapCaption = "a2";
constexpr const char* kMdMapExtended = "a16";
constexpr const char* kMdMapMasterTransaction = "a3";
// The master and detail sides come in pairs, master first: "a4" with "a5" for the fields, "a6"
// with "a7" for the search fields.
constexpr const char* kMdMapMasterField = "a4";
constexpr const char* kMdMapDetailField = "a5";
constexpr const char* kMdMapMasterSearchField = "a6";
constexpr const char* kMdMapDetailSearchField = "a7";
constexpr const char* kMdMapMasterTable = "a8";
constexpr const char* kMdMapUpdateType = "a9";
constexpr const char* kMdMapControlField = "a11";
constexpr const char* kMdMapAppend = "a12";
constexpr const char* kMdMapInitOnDel = "a13";
constexpr const char* kMdMapMapText = "a15";
// With kMdMapTree ("a10") below, which stands outside the template, "a1" to "a18" are all in use
// for this kind, so a code that looks free in the template's list may not be.
constexpr const char* kMdMapMasterFieldDec = "a14";
constexpr const char* kMdMapPurpose = "a59";
constexpr const char* kMdMapOnApprove = "a17";
constexpr const char* kMdMapOnReject = "a18";
// beyond the template: read by the transaction's master-data maps
constexpr const char* kMdMapTree = "a10";

}  // namespace formcode
