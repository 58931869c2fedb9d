// Grouped parallel tasks of the task actions: the group of a task, the other tasks of its group, whether
// one of them is still open, and the index at which the group's work ended; all on the record whose key
// value is sGlobKeyValue. The statements are the process engine core's (every value bound; the group
// index compared as the stored text).
#include "services/uQoPEGActions.h"

#include "data/uDBManager.h"
#include "foundation/DbKinds.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Strings.h"
#include "transactions/uQoPEG_Internal.h"

using namespace platform;

std::string TQoPEGActions::GetGroupWithPriorIndexNo(const std::string& ProcessName,
                                                    const std::string& TaskName, const std::string& Transid) {
    try {
        return pegimpl::GroupIndexOf(*NewXDS(), SqlDialect(dbm->Connection->DbType), Lower(), ProcessName,
                                     TaskName, Transid, sGlobKeyValue);
    } catch (const std::exception& e) {
        Trace(std::string("Error in GetGroupWithPriorIndexNo ") + e.what());
        return {};
    }
}

std::vector<std::string> TQoPEGActions::GetSameGroupedIndexTaskNames(const std::string& ProcessName,
                                                                     const std::string& TaskName,
                                                                     const std::string&,
                                                                     const std::string& GroupIndex) {
    try {
        return pegimpl::GroupTaskNamesOf(*NewXDS(), Lower(), ProcessName, TaskName, sGlobKeyValue,
                                         GroupIndex);
    } catch (const std::exception& e) {
        Trace(std::string("Error in GetSameGroupedIndexTaskNames ") + e.what());
        return {};
    }
}

bool TQoPEGActions::IsSameGroupedIndexTaskExistsAndActive(const std::string& ProcessName,
                                                          const std::string& TaskName,
                                                          const std::string& Transid,
                                                          std::string& GroupIndex) {
    try {
        GroupIndex = GetGroupWithPriorIndexNo(ProcessName, TaskName, Transid);
        Trace("IsSameGroupedIndexTaskExistsAndActive/ GroupWithPriorIndexNo : " + GroupIndex);
        if (Trim(GroupIndex).empty()) return false;
        return pegimpl::AnyOpenTaskOf(
            *NewXDS(), Lower(), ProcessName, sGlobKeyValue,
            GetSameGroupedIndexTaskNames(ProcessName, TaskName, Transid, GroupIndex));
    } catch (const std::exception& e) {
        Trace(std::string("Error in IsSameGroupedIndexTaskExistsAndActive ") + e.what());
        return false;
    }
}

std::string TQoPEGActions::GetMaxIndexNo(const std::string& ProcessName, const std::string& GroupIndex) {
    try {
        return pegimpl::GroupMaxIndexOf(*NewXDS(), SqlDialect(dbm->Connection->DbType), Lower(), ProcessName,
                                        sGlobKeyValue, GroupIndex);
    } catch (const std::exception& e) {
        Trace(std::string("Error in GetMaxIndexNo ") + e.what());
        return GroupIndex;
    }
}
