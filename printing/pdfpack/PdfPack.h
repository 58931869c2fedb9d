#pragma once
// The item model of PDF print formats: a host that owns pages, pages holding bands, and the text, label,
// rectangle and image items placed on bands; the report writer prints the pages onto a canvas.
//
// Every item is named; a name is empty or an identifier (a letter or underscore, then letters, digits and
// underscores) and unique, ignoring case, among the components of its owner: the host owns pages, bands
// and the items made for it, a band owns the items made for it. An item is drawn by the band it is placed
// on (its parent), which need not be its owner. Freeing a band frees the items placed on it. A page that
// has been written drops its items but keeps their names taken, so names stay unique over the whole render.
//
// Geometry in points: a page prints its bands inside margins of 32 points on each side, a band at
// (32 + band left, 32 + band top), an item at its band's corner plus its own left and top.
//
// A grid panel is an item that holds child items laid out for one row and prints them once per row, the
// rows stacked by the panel's height divided by its row count. Printing calls the panel's events (before
// the panel, before each row, after the panel), which may change the children between rows; so printing
// is not const.
#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/Canvas.h"
#include "platform/TextHash.h"

namespace pdfpack {

constexpr double kPageMargin = 32;

// Positions summed from a format's integers, kept in the range of an int.
inline int ClampToInt(long long v) {
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

// The names of the components one owner holds.
//
// A holder registers its own name text, which must stay in place until the holder unregisters or retires
// it; the owner keeps a view of it under its hash (ignoring case), which registering answers and the
// holder gives back, so that a name is hashed once: a continued grid's names grow with its pieces.
class TPROwner {
public:
    // Raises "'<name>' is not a valid component name" or "A component named <name> already exists";
    // answers the name's hash.
    size_t RegisterName(const std::string& name);
    void UnregisterName(const std::string& name, size_t hash);
    // Forgets the name's text but keeps it taken: the names of written pages' items (whose texts would add
    // up over a long render) are remembered by their 64-bit hash.
    void RetireName(const std::string& name, size_t hash);
    bool HasName(const std::string& name) const;

private:
    // The holder's entry of its name (found by its text's place: the view is of that very text).
    std::unordered_multimap<size_t, std::string_view>::iterator Entry(const std::string& name, size_t hash);
    bool Holds(std::string_view name, size_t hash) const;
    std::unordered_multimap<size_t, std::string_view> names_;
    std::unordered_set<size_t> retired_;
};

class TPRItem {
public:
    TPRItem(TPROwner& owner, const std::string& name);
    virtual ~TPRItem();
    TPRItem(const TPRItem&) = delete;
    TPRItem& operator=(const TPRItem&) = delete;

    const std::string& Name() const { return name_; }
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool Visible = true;
    // Draws the item with its band's corner at (x, y).
    virtual void Print(platform::TCanvas& canvas, double x, double y) = 0;
    // Leaves the item's name taken in its owner when the item is freed (and those of the items it holds).
    virtual void KeepNameTaken();

private:
    TPROwner* owner_;
    std::string name_;
    size_t hash_;
    bool keepName_ = false;
};

// A multi-line text; with WordWrap the lines break at the item's width.
class TPRText : public TPRItem {
public:
    using TPRItem::TPRItem;
    platform::TCanvasFont Font{"Arial", 12};
    bool WordWrap = false;
    std::string Text;
    void Print(platform::TCanvas& canvas, double x, double y) override;
};

// One line aligned in the item's width.
class TPRLabel : public TPRItem {
public:
    using TPRItem::TPRItem;
    platform::TCanvasFont Font{"Arial", 12};
    platform::TTextAlign Alignment = platform::TTextAlign::Left;
    std::string Caption;
    void Print(platform::TCanvas& canvas, double x, double y) override;
};

class TPRRect : public TPRItem {
public:
    using TPRItem::TPRItem;
    platform::TColor LineColor = platform::clBlack;
    double LineWidth = 1;
    platform::TPenStyle LineStyle = platform::TPenStyle::Solid;
    void Print(platform::TCanvas& canvas, double x, double y) override;
};

class TPRImage : public TPRItem {
public:
    using TPRItem::TPRItem;
    std::shared_ptr<const platform::TPicture> Picture;  // none: nothing is drawn
    void Print(platform::TCanvas& canvas, double x, double y) override;
};

// The items placed on a band or a grid panel, in the order they were made (the later drawn over the
// earlier).
class TPRItemList {
public:
    // A new item owned by `owner` (the holder or the host), placed on the holder.
    template <class Item>
    Item& Add(TPROwner& owner, const std::string& name) {
        auto item = std::unique_ptr<Item>(new Item(owner, name));
        Item& ref = *item;
        items_.push_back(std::move(item));
        return ref;
    }
    const std::vector<std::unique_ptr<TPRItem>>& Items() const { return items_; }
    // Frees the items of a written page; their names stay taken, so a later item of the same name is
    // refused as it was while they were held.
    void DropPrintedItems();

protected:
    std::vector<std::unique_ptr<TPRItem>> items_;
};

// Items placed in one row of a grid panel, printed once per row. A rectangle that a later one of the same
// row strokes again exactly (the same place, size and pen) is not drawn: the later one paints over it.
class TPRGridPanel : public TPRItem, public TPRItemList {
public:
    using TPRItem::TPRItem;
    int RowCount = 1;
    int Tag = 0;  // free for the caller
    std::function<void(TPRGridPanel&)> BeforePrint, AfterPrint;
    std::function<void(TPRGridPanel&, int row)> BeforePrintChild;

    // The child of that name (ignoring case), or null.
    TPRItem* Find(const std::string& name) const;
    // Draws the child after every other child from now on.
    void BringToFront(TPRItem& item);
    // Whether `next` is the child drawn right after `first`.
    bool DrawnRightAfter(const TPRItem& first, const TPRItem& next) const;
    void Print(platform::TCanvas& canvas, double x, double y) override;
    void KeepNameTaken() override;
};

// A band of a page and the items placed on it.
class TPRLayoutPanel : public TPROwner, public TPRItemList {
public:
    TPRLayoutPanel(TPROwner& owner, const std::string& name);
    ~TPRLayoutPanel();
    TPRLayoutPanel(const TPRLayoutPanel&) = delete;
    TPRLayoutPanel& operator=(const TPRLayoutPanel&) = delete;

    const std::string& Name() const { return name_; }
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool Visible = true;

    void Print(platform::TCanvas& canvas, double x, double y);

private:
    TPROwner* owner_;
    std::string name_;
    size_t hash_;
};

class TPRPage {
public:
    TPRPage(TPROwner& owner, const std::string& name, int width, int height);
    ~TPRPage();
    TPRPage(const TPRPage&) = delete;
    TPRPage& operator=(const TPRPage&) = delete;

    const std::string& Name() const { return name_; }
    int Width, Height;
    int Top = 0;  // position on the host; no effect on the output
    bool Visible = true;

    TPRLayoutPanel& AddBand(const std::string& name);
    // The band of that name (ignoring case), or null.
    TPRLayoutPanel* FindBand(const std::string& name) const;
    // Frees the band and the items on it.
    void FreeBand(TPRLayoutPanel& band);
    const std::vector<std::unique_ptr<TPRLayoutPanel>>& Bands() const { return bands_; }
    // A new page on the canvas with this page's size; the bands inside the margins.
    void Print(platform::TCanvas& canvas);
    // Frees the items of every band (see TPRItemList::DropPrintedItems); the bands stay.
    void DropPrintedItems();

private:
    TPROwner* owner_;
    std::string name_;
    size_t hash_;
    std::vector<std::unique_ptr<TPRLayoutPanel>> bands_;
};

// The host of a render: owns the pages, in creation order, and the items made for it.
class TPRHost : public TPROwner {
public:
    TPRPage& AddPage(const std::string& name, int width, int height);
    TPRPage* FindPage(const std::string& name) const;
    const std::vector<std::unique_ptr<TPRPage>>& Pages() const { return pages_; }

private:
    std::vector<std::unique_ptr<TPRPage>> pages_;
};

// Writes printed pages, in the order printed, to one canvas between BeginDoc and EndDoc.
class TPRReport {
public:
    explicit TPRReport(platform::TCanvas& canvas) : canvas_(&canvas) {}
    void BeginDoc() {}
    void Print(TPRPage& page) { page.Print(*canvas_); }
    void EndDoc() { canvas_->Finish(); }

private:
    platform::TCanvas* canvas_;
};

}  // namespace pdfpack
