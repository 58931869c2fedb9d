#pragma once
// The task catalogue of forms and iviews: the names of the standard tasks, the task lists a designer
// offers, the shortcut letters of tasks and the names of the events to which actions can be bound.
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "foundation/uGeneralFunctions.h"
#include "platform/StringList.h"
#include "platform/Xml.h"

class TQoProvider;
class TXDS;

// One item of a task menu: the console has no menu controls, so a menu is a list of these records.
struct TTaskMenuItem {
    std::string Name;  // "pop" followed by its number
    std::string Caption;
    std::string Hint;
    int ImageIndex = -1;
    bool Enabled = true;
    std::string ShortCut;  // "Ctrl+" and the letter, or empty
    std::function<void(const TTaskMenuItem&)> OnClick;
};

struct TTaskMenu {
    std::deque<TTaskMenuItem> Items;  // a deque keeps the items where they are while the menu grows
    const void* Images = nullptr;     // the image list the items' indexes refer to; not owned
};

// The combo box of action events, as plain items.
struct TTaskComboBox {
    platform::TStringList Items;
};

using TOnRunTaskIview = std::function<void(const TTaskMenuItem&)>;
using TOnRunTaskTStruct = std::function<void(const TTaskMenuItem&)>;
// Measure and draw handlers of owner-drawn items (sender, canvas, width and height / rectangle,
// selected); kept for clients that draw menus, never called here.
using TAppFontMes = std::function<void(void* Sender, void* ACanvas, int& Width, int& Height)>;
using TAppFontSet = std::function<void(void* Sender, void* ACanvas, const void* ARect, bool Selected)>;

class TTasks {
public:
    explicit TTasks(TQoProvider* QoPro);
    virtual ~TTasks() = default;
    TTasks(const TTasks&) = delete;
    TTasks& operator=(const TTasks&) = delete;

    // The letter of a form task, taken with Ctrl; empty for a task without one.
    std::string TStructShortCutKey(const std::string& task) const;
    // The letter of an iview or list view task.
    std::string shortcutkey(const std::string& task) const;

    void DefualtIviewTasks(platform::TStringList& tasks);
    void DefaultTStructTasks(platform::TStringList& tasks);
    void DefaultTStructBtnTasks(platform::TStringList& tasks);
    void RunTimeTasks(platform::TStringList& tasks, const std::string& stype);
    void ZantroTaskList(platform::TStringList& slist, const std::string& stype);

    // Fills an empty menu with the task items of a form ("tstruct"), an iview ("iview") or a list view
    // ("lview") of definition `xml`.
    void tasksPopup(TTaskMenu& tasks, const platform::TXMLDocument& xml, const std::string& wType,
                    const std::string& associate, const void* taskimages,
                    const platform::TStringList& acsList, std::vector<TTaskRec>& actlist);
    void saveroworder(const platform::TXMLNode& orgnode);
    void FillActionEvents(TTaskComboBox& cbEvent, const std::string& StructType);

    TOnRunTaskIview TaskIview;
    TOnRunTaskTStruct TaskTStruct;
    TAppFontMes fontMes;
    TAppFontSet popupDraw;
    bool bfillgrid = false;
    TXDS* fontCDS = nullptr;  // translated component captions (compname, compcaption); the client's

private:
    friend struct TTasksTestAccess;

    std::string GetCompCaption(const std::string& name);
    std::string GetViewFlags(const platform::TXMLNode& root);

    TQoProvider* qop;  // not owned
};
