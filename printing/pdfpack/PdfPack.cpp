/*
 * Holds a tree of pages, bands and items and prints it to a canvas, with positions added up from
 * page margin to band to item. Printing follows list order, so later items lie on top. Every named
 * component registers with one shared owner, which rejects duplicates. Destroying a component
 * frees its name, while dropping printed items keeps their names taken.
 */
#include "printing/pdfpack/PdfPack.h"

#include <algorithm>

#include "platform/Exception.h"
#include "platform/Strings.h"

namespace pdfpack {

using platform::Exception;

// Unnamed components get hash 0 and are not recorded, so there can be many. The map keeps a view
// of the given string, not a copy, so callers must pass a string that stays in place until the
// name is unregistered; the constructors pass their own name_ member.
size_t TPROwner::RegisterName(const std::string& name) {
    if (name.empty()) return 0;
    if (!platform::IsValidIdent(name)) throw Exception("'" + name + "' is not a valid component name");
    const size_t hash = platform::TextHash{}(name);
    // Retired names are kept as hashes only, so a different name with the same hash is refused
    // too.
    if (retired_.count(hash) != 0 || Holds(name, hash))
        throw Exception("A component named " + name + " already exists");
    names_.emplace(hash, name);
    return hash;
}

// The hash only narrows the search; the text comparison decides, so two different names may share
// a hash.
bool TPROwner::Holds(std::string_view name, size_t hash) const {
    const auto [from, to] = names_.equal_range(hash);
    return std::any_of(from, to,
                       [&](const auto& entry) { return platform::TextEqual{}(entry.second, name); });
}

// Compares the address of the characters, not the text, so a component finds only the entry it
// registered itself.
std::unordered_multimap<size_t, std::string_view>::iterator TPROwner::Entry(const std::string& name,
                                                                            size_t hash) {
    auto [from, to] = names_.equal_range(hash);
    for (; from != to; ++from)
        if (from->second.data() == name.data()) return from;
    return names_.end();
}

void TPROwner::UnregisterName(const std::string& name, size_t hash) {
    if (name.empty()) return;
    const auto at = Entry(name, hash);
    if (at != names_.end()) names_.erase(at);
}

void TPROwner::RetireName(const std::string& name, size_t hash) {
    if (name.empty()) return;
    const auto at = Entry(name, hash);
    if (at == names_.end()) return;
    // The view must go because the item's string is about to die; the hash alone keeps the name
    // taken.
    names_.erase(at);
    retired_.insert(hash);
}

bool TPROwner::HasName(const std::string& name) const {
    if (name.empty()) return false;
    const size_t hash = platform::TextHash{}(name);
    return retired_.count(hash) != 0 || Holds(name, hash);
}

// ---- items

TPRItem::TPRItem(TPROwner& owner, const std::string& name)
    : owner_(&owner), name_(name), hash_(owner.RegisterName(name_)) {}

TPRItem::~TPRItem() {
    // A kept name has already left the map through RetireName.
    if (!keepName_) owner_->UnregisterName(name_, hash_);
}

void TPRItem::KeepNameTaken() {
    if (!keepName_) owner_->RetireName(name_, hash_);
    keepName_ = true;
}

void TPRItemList::DropPrintedItems() {
    // Names are retired before the items are destroyed; otherwise the destructors would free them
    // for reuse.
    for (const auto& item : items_) item->KeepNameTaken();
    items_.clear();
}

void TPRText::Print(platform::TCanvas& canvas, double x, double y) {
    canvas.SetFont(Font);
    canvas.TextRect(x + Left, y + Top, Width, Height, Text, platform::TTextAlign::Left, WordWrap);
}

void TPRLabel::Print(platform::TCanvas& canvas, double x, double y) {
    canvas.SetFont(Font);
    canvas.Label(x + Left, y + Top, Width, Height, Caption, Alignment);
}

void TPRRect::Print(platform::TCanvas& canvas, double x, double y) {
    canvas.Rectangle(x + Left, y + Top, Width, Height, LineColor, LineWidth, LineStyle);
}

void TPRImage::Print(platform::TCanvas& canvas, double x, double y) {
    if (Picture) canvas.Picture(x + Left, y + Top, Width, Height, Picture);
}

// Searches the panel's direct children without regard to case and returns null if none matches.
// The panel keeps ownership.
TPRItem* TPRGridPanel::Find(const std::string& name) const {
    for (const auto& item : items_)
        if (platform::SameText(item->Name(), name)) return item.get();
    return nullptr;
}

void TPRGridPanel::BringToFront(TPRItem& item) {
    const auto at = std::find_if(items_.begin(), items_.end(),
                                 [&](const auto& candidate) { return candidate.get() == &item; });
    // Moves the item to the end, where it is drawn last, and keeps the order of the others: moving
    // B in A, B, C, D gives A, C, D, B.
    if (at != items_.end()) std::rotate(at, at + 1, items_.end());
}

// Looks at neighbours in the list whether they are visible or not. False when first is the last
// item or not in this panel.
bool TPRGridPanel::DrawnRightAfter(const TPRItem& first, const TPRItem& next) const {
    for (size_t i = 0; i + 1 < items_.size(); ++i)
        if (items_[i].get() == &first) return items_[i + 1].get() == &next;
    return false;
}

// The children are destroyed with the panel, so their names must be retired as well.
void TPRGridPanel::KeepNameTaken() {
    TPRItem::KeepNameTaken();
    for (const auto& item : items_) item->KeepNameTaken();
}

namespace {

// The rectangle strokes exactly the place the other one does (a cleared pen strokes nothing).
bool SameStroke(const TPRRect& a, const TPRRect& b) {
    // Colour is left out on purpose of the match: with equal place and pen, the later rectangle
    // covers the earlier one whatever its colour.
    return a.Left == b.Left && a.Top == b.Top && a.Width == b.Width && a.Height == b.Height &&
           a.LineWidth == b.LineWidth && a.LineStyle == b.LineStyle &&
           a.LineStyle != platform::TPenStyle::Clear;
}

}  // namespace

// Prints the same items once per row, moved down each time. A height of 60 with 4 rows gives 15
// per row, so row 2 starts 30 below the top. BeforePrint runs before RowCount is read and may
// change it. With no rows only the two panel events run.
void TPRGridPanel::Print(platform::TCanvas& canvas, double x, double y) {
    if (BeforePrint) BeforePrint(*this);
    const double rowHeight = RowCount > 0 ? static_cast<double>(Height) / RowCount : 0;
    std::vector<TPRItem*> drawn;
    std::vector<const TPRRect*> rects;  // of `drawn`, the rectangles (null for the other items)
    for (int row = 0; row < RowCount; ++row) {
        if (BeforePrintChild) BeforePrintChild(*this, row);
        drawn.clear();
        rects.clear();
        // Collected anew for each row, because BeforePrintChild may have changed what is visible.
        for (const auto& item : items_)
            if (item->Visible) {
                drawn.push_back(item.get());
                rects.push_back(dynamic_cast<const TPRRect*>(item.get()));
            }
        for (size_t i = 0; i < drawn.size(); ++i) {
            bool hidden = false;
            // Skips a rectangle if a later one in this row strokes the same place. For other items
            // rects[i] is null and the loop ends at once.
            for (size_t j = i + 1; rects[i] && j < drawn.size() && !hidden; ++j)
                hidden = rects[j] && SameStroke(*rects[i], *rects[j]);
            if (!hidden) drawn[i]->Print(canvas, x + Left, y + Top + row * rowHeight);
        }
    }
    if (AfterPrint) AfterPrint(*this);
}

// ---- bands and pages

TPRLayoutPanel::TPRLayoutPanel(TPROwner& owner, const std::string& name)
    : owner_(&owner), name_(name), hash_(owner.RegisterName(name_)) {}

TPRLayoutPanel::~TPRLayoutPanel() {
    items_.clear();  // before the band's own names go
    owner_->UnregisterName(name_, hash_);
}

void TPRLayoutPanel::Print(platform::TCanvas& canvas, double x, double y) {
    for (const auto& item : items_)
        if (item->Visible) item->Print(canvas, x + Left, y + Top);
}

TPRPage::TPRPage(TPROwner& owner, const std::string& name, int width, int height)
    : Width(width), Height(height), owner_(&owner), name_(name), hash_(owner.RegisterName(name_)) {}

TPRPage::~TPRPage() {
    bands_.clear();
    owner_->UnregisterName(name_, hash_);
}

TPRLayoutPanel& TPRPage::AddBand(const std::string& name) {
    // A refused name throws before anything is added. Bands are held by pointer, so returned
    // references stay valid as the list grows.
    bands_.push_back(std::make_unique<TPRLayoutPanel>(*owner_, name));
    return *bands_.back();
}

TPRLayoutPanel* TPRPage::FindBand(const std::string& name) const {
    for (const auto& b : bands_)
        if (platform::SameText(b->Name(), name)) return b.get();
    return nullptr;
}

// Destroys the band with its items and frees the names not retired; the reference is invalid
// afterwards.
void TPRPage::FreeBand(TPRLayoutPanel& band) {
    bands_.erase(std::remove_if(bands_.begin(), bands_.end(),
                                [&](const auto& candidate) { return candidate.get() == &band; }),
                 bands_.end());
}

// Starts a new canvas page even when no band is visible.
void TPRPage::Print(platform::TCanvas& canvas) {
    canvas.NewPage(Width, Height);
    for (const auto& band : bands_)
        if (band->Visible) band->Print(canvas, kPageMargin, kPageMargin);
}

// The bands stay with their names and can be filled again, but new items need names not used
// before.
void TPRPage::DropPrintedItems() {
    for (const auto& band : bands_) band->DropPrintedItems();
}

// The host is itself the name owner for its pages and everything in them.
TPRPage& TPRHost::AddPage(const std::string& name, int width, int height) {
    pages_.push_back(std::make_unique<TPRPage>(*this, name, width, height));
    return *pages_.back();
}

TPRPage* TPRHost::FindPage(const std::string& name) const {
    for (const auto& p : pages_)
        if (platform::SameText(p->Name(), name)) return p.get();
    return nullptr;
}

}  // namespace pdfpack
