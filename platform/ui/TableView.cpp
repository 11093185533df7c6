/*
 * Turns a data source's sections and rows into positioned cells, keeping views only for the part
 * of the content in sight. reloadData measures every header and row once into m_sections, as y
 * positions from the top of the content. layoutVisibleCells then compares those positions with
 * bounds() and fills m_visible, the map from index path to cell on show; reloads, scrolling and
 * frame changes all end there. The selection lives in m_selected rather than in the cells, so it
 * outlasts a cell that scrolls away. Until the next reloadData, a change in the data source leaves
 * counts and positions as they were.
 */
#include "platform/ui/TableView.h"

#include "platform/foundation/Quoted.h"
#include "platform/ui/Label.h"

#include <algorithm>

namespace platform {

TableView::TableView(Rect frame, Style style) : ScrollView(frame), m_style(style) {
    setBackgroundColor(style == Style::Grouped ? Color::groupTableViewBackgroundColor()
                                               : Color::whiteColor());
}

TableView::~TableView() = default;

void TableView::setTableDelegate(TableViewDelegate* delegate) {
    m_delegate = delegate;
    // The scroll view keeps a delegate pointer of its own, so both are set together to let one
    // object hear scrolling and row events.
    setDelegate(delegate);
}

int TableView::numberOfRowsInSection(int section) const {
    if (section < 0 || section >= numberOfSections())
        return 0;
    // Counts the rows measured by the last reloadData; the data source is not asked here. A
    // section out of range counts as empty, which lets isValid pass any section number in.
    return static_cast<int>(m_sections[static_cast<size_t>(section)].rowY.size());
}

bool TableView::isValid(IndexPath ip) const {
    return ip.row >= 0 && ip.row < numberOfRowsInSection(ip.section);
}

void TableView::reloadData() {
    // Walks a copy of the map, so the loop does not depend on m_visible staying unchanged while
    // cells are being taken out.
    for (auto [ip, cell] : std::map<IndexPath, TableViewCell*>(m_visible))
        recycle(cell);
    m_visible.clear();
    m_sections.clear();
    // The early return below never reaches the later check of the selection, so a table without a
    // data source drops it here.
    if (m_selected && !m_dataSource)
        m_selected.reset();
    if (!m_dataSource) {
        setContentSize({frame().width(), 0});
        layoutVisibleCells();
        return;
    }
    // The running y places each header and then its rows. With default heights, a titled section
    // of three rows has its header at 0, rows at 22, 66 and 110, and the next section starts at
    // 154.
    double y = 0.0;
    int sections = std::max(0, m_dataSource->numberOfSectionsInTableView(*this));
    for (int s = 0; s < sections; ++s) {
        Section section;
        section.header = m_dataSource->titleForHeaderInSection(*this, s);
        section.headerY = y;
        const double headerHeight = m_delegate ? m_delegate->heightForHeaderInSection(*this, s) : -1.0;
        // Zero from the delegate counts as an answer and hides even a titled header; only a
        // negative height falls back to the title rule.
        section.headerHeight = headerHeight >= 0.0      ? headerHeight
                               : section.header.empty() ? 0.0
                                                        : kHeaderHeight;
        y += section.headerHeight;
        int rows = std::max(0, m_dataSource->numberOfRowsInSection(*this, s));
        for (int r = 0; r < rows; ++r) {
            double h = m_delegate ? m_delegate->heightForRowAtIndexPath(*this, {s, r}) : -1.0;
            if (h < 0.0)
                h = m_rowHeight;
            section.rowY.push_back(y);
            section.rowHeight.push_back(h);
            y += h;
        }
        m_sections.push_back(std::move(section));
    }
    // The selection is a position, not a piece of data: after a reload the same index path stays
    // selected whatever row is there now, unless it no longer exists.
    if (m_selected && !isValid(*m_selected))
        m_selected.reset();
    setContentSize({frame().width(), y});
    // Content that shrank under a table scrolled down is brought back into sight, its end at the
    // table's bottom (its top, when it no longer fills the table).
    const Insets insets = contentInset();
    // Without insets, content of 1000 in a table 400 high gives 600, so an offset of 800 comes
    // back to 600. Content of 300 would give -100, which the max raises to 0.
    const double last = std::max(0.0 - insets.top, y + insets.bottom - frame().height());
    if (contentOffset().y > last)
        setContentOffset({contentOffset().x, last});
    layoutVisibleCells();
}

// Hands the most recently pooled cell to the caller, who then owns it; null tells the data source
// to make one. The highlight is cleared because the cell may have been selected in its last row.
std::unique_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
    auto it = m_pool.find(identifier);
    if (it == m_pool.end() || it->second.empty())
        return nullptr;
    auto cell = std::move(it->second.back());
    it->second.pop_back();
    cell->setSelected(false);
    return cell;
}

// Leaves m_visible alone, so the caller has to drop its entry: the cell may be destroyed here.
void TableView::recycle(TableViewCell* cell) {
    std::unique_ptr<View> owned = cell->removeFromSuperview();
    // Nothing to own means the cell belongs to the data source, so it must not enter the pool.
    if (!owned)
        return;
    std::unique_ptr<TableViewCell> asCell(static_cast<TableViewCell*>(owned.release()));
    // A cell without an identifier could not be asked for again, so it is destroyed when asCell
    // goes out of scope.
    if (!asCell->reuseIdentifier().empty())
        m_pool[asCell->reuseIdentifier()].push_back(std::move(asCell));
}

Rect TableView::rectForRowAtIndexPath(IndexPath ip) const {
    if (!isValid(ip))
        return {};
    const Section& s = m_sections[static_cast<size_t>(ip.section)];
    return {0, s.rowY[static_cast<size_t>(ip.row)], frame().width(),
            s.rowHeight[static_cast<size_t>(ip.row)]};
}

TableViewCell* TableView::cellForRowAtIndexPath(IndexPath ip) const {
    auto it = m_visible.find(ip);
    return it == m_visible.end() ? nullptr : it->second;
}

std::vector<TableViewCell*> TableView::visibleCells() const {
    std::vector<TableViewCell*> cells;
    for (auto [ip, cell] : m_visible)
        cells.push_back(cell);
    return cells;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) const {
    for (auto [ip, c] : m_visible)
        if (c == &cell)
            return ip;
    return std::nullopt;
}

void TableView::layoutVisibleCells() {
    // Headers are not pooled: they are thrown away and made again on each pass, while rows still
    // in sight keep their cells.
    for (Label* header : m_headers)
        header->removeFromSuperview();
    m_headers.clear();
    Rect visible = bounds();
    // Rows that left the screen go back to the pool first, so that new rows can reuse them.
    for (auto it = m_visible.begin(); it != m_visible.end();) {
        // With 44-point rows from 0 and a table 480 high, offset 100 shows rows 2 to 13. At offset
        // 140 row 2, ending at 132, is recycled, and row 14, starting at 616, can take its cell.
        if (!isValid(it->first) || !rectForRowAtIndexPath(it->first).intersects(visible)) {
            recycle(it->second);
            it = m_visible.erase(it);
        } else {
            ++it;
        }
    }
    if (!m_dataSource)
        return;
    for (int s = 0; s < numberOfSections(); ++s) {
        const Section& section = m_sections[static_cast<size_t>(s)];
        if (section.headerHeight > 0.0) {
            Rect headerRect{0, section.headerY, frame().width(), section.headerHeight};
            if (headerRect.intersects(visible)) {
                auto label = m_delegate ? m_delegate->viewForHeaderInSection(*this, s) : nullptr;
                // Without a view or a title the header is an empty gap over the table's background.
                if (!label && !section.header.empty()) {
                    label = std::make_unique<Label>();
                    label->setText(section.header);
                    label->setFont(Font::boldSystemFontOfSize(15));
                    label->setBackgroundColor(Color{0.6, 0.65, 0.7, 1.0});
                    label->setTextColor(Color::whiteColor());
                }
                if (label) {
                    label->setFrame(headerRect);
                    m_headers.push_back(addSubview(std::move(label)));
                }
            }
        }
        for (int r = 0; r < numberOfRowsInSection(s); ++r) {
            IndexPath ip{s, r};
            Rect rect = rectForRowAtIndexPath(ip);
            if (!rect.intersects(visible) || m_visible.count(ip))
                continue;
            // `made` holds a cell only when the table is to own it; `cell` points at whichever one
            // is used and stays valid after `made` is moved away.
            TableViewCell* cell = m_dataSource->keptCellForRowAtIndexPath(*this, ip);
            std::unique_ptr<TableViewCell> made;
            if (!cell) {
                made = m_dataSource->cellForRowAtIndexPath(*this, ip);
                cell = made.get();
            }
            // A row given no cell stays blank and is asked for again on the next pass.
            if (!cell)
                continue;
            cell->setFrame(rect);
            cell->layoutSubviews();
            // Puts the highlight back on a selected row that returns to sight, since dequeuing
            // cleared it.
            cell->setSelected(m_selected == ip);
            showEditingControls(ip, *cell);
            if (made)
                addSubview(std::move(made));
            else
                addHostedSubview(*cell);
            m_visible[ip] = cell;
        }
    }
}

void TableView::contentOffsetDidChange() {
    layoutVisibleCells();
}

void TableView::setFrame(Rect frame) {
    ScrollView::setFrame(frame);
    // Before the first reloadData there is nothing measured to lay out. Row heights are not asked
    // for again here.
    if (!m_sections.empty())
        layoutVisibleCells();
}

void TableView::scrollToRowAtIndexPath(IndexPath ip, ScrollPosition position, bool animated) {
    if (!isValid(ip))
        return;
    Rect row = rectForRowAtIndexPath(ip);
    Point offset = contentOffset();
    if (position == ScrollPosition::Top) {
        const Insets insets = contentInset();
        // The outer max keeps the upper bound from falling below -insets.top when the content is
        // short; std::clamp needs its bounds in order.
        const double last = std::max(-insets.top, contentSize().height + insets.bottom - frame().height());
        offset.y = std::clamp(row.y(), -insets.top, last);
    } else if (row.y() < offset.y) {
        // Nearest, in a table 400 high at offset 100: a row at 44 gives offset 44, a row from 480
        // to 524 gives 124, and a row already whole in sight changes nothing.
        offset.y = row.y();
    } else if (row.maxY() > offset.y + frame().height()) {
        offset.y = row.maxY() - frame().height();
    }
    setContentOffset(offset, animated);
}

void TableView::selectRowAtIndexPath(IndexPath ip, bool) {
    if (!isValid(ip))
        return;
    if (m_selected)
        if (TableViewCell* old = cellForRowAtIndexPath(*m_selected))
            old->setSelected(false);
    // Recorded even when the row has no cell on show; layoutVisibleCells highlights it once it
    // scrolls in. The delegate is not told of a selection from code.
    m_selected = ip;
    if (TableViewCell* cell = cellForRowAtIndexPath(ip))
        cell->setSelected(true);
}

void TableView::deselectRowAtIndexPath(IndexPath ip, bool) {
    if (m_selected != ip)
        return;
    if (TableViewCell* cell = cellForRowAtIndexPath(ip))
        cell->setSelected(false);
    m_selected.reset();
}

bool TableView::userSelectRow(IndexPath ip) {
    if (!isValid(ip))
        return false;
    // Scrolling comes first so that the row can have a cell to highlight, and the delegate comes
    // last so that it finds the selection already made.
    scrollToRowAtIndexPath(ip, false);
    selectRowAtIndexPath(ip, false);
    if (m_delegate)
        m_delegate->didSelectRowAtIndexPath(*this, ip);
    return true;
}

void TableView::showEditingControls(IndexPath ip, TableViewCell& cell) {
    const bool editing = m_editing && m_dataSource;
    // Outside editing mode both flags are false and the data source is not asked, which also
    // strips the controls from a cell reused after editing ended.
    cell.setEditingControls(editing && m_dataSource->canEditRowAtIndexPath(*this, ip),
                            editing && m_dataSource->canMoveRowAtIndexPath(*this, ip));
}

void TableView::setEditing(bool editing, bool) {
    m_editing = editing;
    for (auto [ip, cell] : m_visible)
        showEditingControls(ip, *cell);
}

void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>&, TableViewRowAnimation) {
    // The index paths and the animation are not used: the rows vanish because the data source is
    // counted again, so it must have dropped them before this call.
    reloadData();
}

bool TableView::userDeleteRow(IndexPath ip) {
    if (!m_editing || !m_dataSource || !isValid(ip) || !m_dataSource->canEditRowAtIndexPath(*this, ip))
        return false;
    m_dataSource->commitEditingStyle(*this, TableViewCellEditingStyle::Delete, ip);
    // True means the request was passed on. The table does not reload here, so the row goes when
    // the data source calls for it.
    return true;
}

bool TableView::userMoveRow(IndexPath from, IndexPath proposed) {
    if (!m_editing || !m_dataSource || !isValid(from) || !m_dataSource->canMoveRowAtIndexPath(*this, from))
        return false;
    // A drop past the last row lands on it.
    if (proposed.section >= 0 && proposed.section < numberOfSections())
        proposed.row = std::clamp(proposed.row, 0, std::max(0, numberOfRowsInSection(proposed.section) - 1));
    // The clamp turns row 7 of a three-row section into 2, and any row of an empty section into 0,
    // which is still not valid. The destination is checked after the delegate's turn because the
    // delegate may return any path.
    const IndexPath to = m_delegate ? m_delegate->targetIndexPathForMove(*this, from, proposed) : proposed;
    if (!isValid(to))
        return false;
    // A drop on its own place succeeds without telling the data source.
    if (to != from)
        m_dataSource->moveRowAtIndexPath(*this, from, to);
    reloadData();
    return true;
}

std::string TableView::describeState() const {
    std::string s = ScrollView::describeState() + " sections=" + std::to_string(numberOfSections());
    if (m_editing)
        s += " editing";
    if (m_selected)
        s += " selected=" + std::to_string(m_selected->section) + "," + std::to_string(m_selected->row);
    return s;
}

} // namespace platform
