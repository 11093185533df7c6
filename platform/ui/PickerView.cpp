/*
 * Holds a row count and a selected row for each component of a picker, and draws the selected row
 * with up to two neighbours on either side. Counts come from the data source and are cached on
 * first use; titles and widths are asked of the delegate when needed. m_rows and m_selected share
 * one index, and selections are clamped to the rows there are.
 */
#include "platform/ui/PickerView.h"

#include "platform/foundation/Quoted.h"
#include "platform/graphics/GraphicsContext.h"

#include <algorithm>

namespace platform {

void PickerView::setDataSource(PickerViewDataSource* dataSource) {
    m_dataSource = dataSource;
    // The new source is not asked here but at the next question about components or rows.
    m_loaded = false;
    setNeedsDisplay();
}

void PickerView::loadIfNeeded() const {
    // The const getters fill the cache on demand, hence the cast.
    if (!m_loaded)
        const_cast<PickerView*>(this)->reloadAllComponents();
}

int PickerView::numberOfComponents() const {
    loadIfNeeded();
    return static_cast<int>(m_rows.size());
}

int PickerView::numberOfRowsInComponent(int component) const {
    if (component < 0 || component >= numberOfComponents())
        return 0;
    return m_rows[static_cast<size_t>(component)];
}

void PickerView::reloadAllComponents() {
    // Set first, because reloadComponent() asks numberOfComponents(), which would otherwise start
    // this load again without end.
    m_loaded = true;
    int components = m_dataSource ? std::max(0, m_dataSource->numberOfComponentsInPickerView(*this)) : 0;
    m_rows.assign(static_cast<size_t>(components), 0);
    // Unlike the counts, existing selections survive a reload; reloadComponent() then clamps them.
    m_selected.resize(static_cast<size_t>(components), 0);
    for (int c = 0; c < components; ++c)
        reloadComponent(c);
    setNeedsDisplay();
}

void PickerView::reloadComponent(int component) {
    if (component < 0 || component >= numberOfComponents() || !m_dataSource)
        return;
    size_t c = static_cast<size_t>(component);
    m_rows[c] = std::max(0, m_dataSource->numberOfRowsInComponent(*this, component));
    // If row 7 was selected and 5 rows remain, the selection becomes 4. The inner max keeps the
    // upper bound at 0 for an empty component, as std::clamp needs ordered bounds.
    m_selected[c] = std::clamp(m_selected[c], 0, std::max(0, m_rows[c] - 1));
    setNeedsDisplay();
}

// Selection by the program: a row out of range is clamped, and the delegate is not told.
void PickerView::selectRow(int row, int component, bool) {
    if (component < 0 || component >= numberOfComponents())
        return;
    size_t c = static_cast<size_t>(component);
    m_selected[c] = std::clamp(row, 0, std::max(0, m_rows[c] - 1));
    setNeedsDisplay();
}

int PickerView::selectedRowInComponent(int component) const {
    // An empty component still stores 0 in m_selected, so it has to be caught here.
    if (numberOfRowsInComponent(component) == 0)
        return -1;
    return m_selected[static_cast<size_t>(component)];
}

// Selection by the user: a row out of range is refused, not clamped. The delegate is told after
// the new row is stored, so it can read it back.
bool PickerView::userSelectRow(int row, int component) {
    if (row < 0 || row >= numberOfRowsInComponent(component))
        return false;
    selectRow(row, component, true);
    if (m_delegate)
        m_delegate->didSelectRow(*this, row, component);
    return true;
}

std::string PickerView::title(int row, int component) const {
    return m_delegate ? m_delegate->titleForRow(const_cast<PickerView&>(*this), row, component)
                      : std::string();
}

void PickerView::drawRect(GraphicsContext& context, const Rect& rect) {
    context.setFillColor({0.2, 0.2, 0.22, 1.0});
    context.fillRect(rect);
    int components = numberOfComponents();
    if (components == 0)
        return;
    double x = rect.x() + 10;
    double rowHeight = 44;
    // Top of the middle row: in a rect 216 high at y 0 it is 108 - 22 = 86.
    double mid = rect.y() + rect.height() / 2 - rowHeight / 2;
    for (int c = 0; c < components; ++c) {
        double width = m_delegate ? m_delegate->widthForComponent(*this, c) : -1.0;
        // A negative width asks for an equal share: two components in 320 points get 150 each.
        if (width < 0)
            width = (rect.width() - 20) / components;
        context.setFillColor(Color::whiteColor());
        context.fillRect({x, rect.y() + 4, width - 4, rect.height() - 8});
        int selected = selectedRowInComponent(c);
        for (int offset = -2; offset <= 2 && selected >= 0; ++offset) {
            int row = selected + offset;
            if (row < 0 || row >= numberOfRowsInComponent(c))
                continue;
            context.setFillColor(offset == 0 ? Color::blackColor() : Color::grayColor());
            context.drawText(title(row, c), {x + 4, mid + offset * rowHeight + 10, width - 12, 24},
                             Font::boldSystemFontOfSize(offset == 0 ? 20 : 16), TextAlignment::Right);
        }
        x += width;
    }
    // Painted last and translucent, so the selected row shows through the band.
    context.setFillColor({0.5, 0.6, 1.0, 0.3});
    context.fillRect({rect.x() + 6, mid, rect.width() - 12, rowHeight});
}

std::string PickerView::describeState() const {
    std::string s = " selected=[";
    for (int c = 0; c < numberOfComponents(); ++c) {
        int row = selectedRowInComponent(c);
        s.append(c ? ", " : "").append(std::to_string(row));
        if (row >= 0)
            s.append(1, ':').append(quoted(title(row, c)));
    }
    return s + "]";
}

} // namespace platform
