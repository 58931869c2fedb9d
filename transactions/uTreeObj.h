#pragma once
// The two tables of a tree form: the tree table (one row per node, in the order of a depth-first walk:
// treeorder counts from 1, a node's descendants follow it directly with a greater treelevel) and the link
// table (one row per node and ancestor). TTreeObj adds, renames, moves and removes nodes and rebuilds the
// link table, in the caller's database transaction; the statements that renumber rows first lock the rows
// from the parent's position on.
#include <memory>
#include <string>

class TDBManager;
class TQoProvider;
class TXDS;

class TTreeObj {
public:
    TDBManager* DBM = nullptr;   // not owned
    TQoProvider* qop = nullptr;  // not owned
    std::string TreeTable, TreeLink;

    void TreeAdd(const std::string& Name, const std::string& gori, const std::string& transid,
                 const std::string& ptable, const std::string& pfield, double Parent, double Treeid,
                 double recid);
    void TreeEdit(double Treeid, const std::string& newname);
    // Removes a node without children and closes the gap; a record id without a node changes nothing.
    void TreeDel(double Treeid, double Parent, double Recordid);
    // Moves node Treeid (named nm1) in front of its sibling nm2, both children of parent (named pname,
    // "Root" for top-level nodes). A node with children is refused.
    void SortN(const std::string& nm1, const std::string& nm2, double Treeid, double parent,
               const std::string& pname, const std::string& treename);
    std::string FixTreeLink();
    double GetPRecordid(double treeid);
    void UpdateParentid(double recid, double PRecordid, const std::string& PrimaryTable,
                        const std::string& tparent);
    bool duplicate(const std::string& nm, double pid);
    bool isChildExists(double Treeid, double Recordid);
    int GetInsertOrder(double Parent);

    // The lock statement over the rows from `condition` on (empty: the whole table) for the session's kind.
    std::string LockStatement(const std::string& condition) const;
    // The statement that finds the treeorder of the node named `name` under a parent named `parentName`.
    std::string NodeOrderStatement(const std::string& name, const std::string& parentName) const;

private:
    void CheckTables() const;
    // Locks the parent's row, then the rows from the parent's position on (the whole table for the top
    // level or a parent that is gone), in the caller's transaction; answers the open lock query and, when
    // asked, the parent's level (0 without a parent row).
    std::unique_ptr<TXDS> LockFromParent(double parent, double* parentLevel);
    void Trace(const std::string& s) const;
    void Run(TXDS& q, const std::string& sql) const;
    // The first column of the first row of `sql` as a number; `none` without a row.
    double Single(const std::string& sql, double none) const;
    void InsertLink(TXDS& link, double parent, double child, bool trace);
    // The link rows of a new child: one per ancestor of its parent, then one for the parent itself.
    void LinkToAncestors(TXDS& link, TXDS& up, double parent, double child, bool trace);
};
