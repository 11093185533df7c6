#pragma once

// Wheels (components) of titled rows; one row of each wheel is selected. The data source gives
// the counts, the delegate the titles and widths and hears a user's choice. Selections are kept
// per wheel and held inside the rows on reload. The picker asks its data source on first use
// after the source is set, so rows may be selected before any explicit reload, as screens do.

#include "platform/ui/View.h"

#include <vector>

namespace platform {

class PickerView;

class PickerViewDataSource {
public:
    virtual ~PickerViewDataSource() = default;
    virtual int numberOfComponentsInPickerView(PickerView&) = 0;
    virtual int numberOfRowsInComponent(PickerView&, int component) = 0;
};

class PickerViewDelegate {
public:
    virtual ~PickerViewDelegate() = default;
    virtual std::string titleForRow(PickerView&, int /*row*/, int /*component*/) { return {}; }
    virtual double widthForComponent(PickerView&, int /*component*/) { return -1.0; }
    virtual void didSelectRow(PickerView&, int /*row*/, int /*component*/) {}
};

class PickerView : public View {
public:
    explicit PickerView(Rect frame = {}) : View(frame) {}
    const char* className() const override { return "PickerView"; }

    PickerViewDataSource* dataSource() const { return m_dataSource; }
    void setDataSource(PickerViewDataSource* dataSource);
    PickerViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(PickerViewDelegate* delegate) { m_delegate = delegate; }

    int numberOfComponents() const;
    int numberOfRowsInComponent(int component) const;
    void reloadAllComponents();
    void reloadComponent(int component);

    // Out-of-range rows are held to the wheel's ends; no delegate call.
    void selectRow(int row, int component, bool animated);
    // -1 for a wheel that does not exist or has no rows.
    int selectedRowInComponent(int component) const;
    // A user's turn of a wheel: selects the row and tells the delegate.
    bool userSelectRow(int row, int component);

    void drawRect(GraphicsContext& context, const Rect& rect) override;
    std::string describeState() const override;

private:
    std::string title(int row, int component) const;
    // The counts are asked for lazily, so even the const readers may load them.
    void loadIfNeeded() const;

    PickerViewDataSource* m_dataSource = nullptr;
    PickerViewDelegate* m_delegate = nullptr;
    bool m_loaded = false;
    std::vector<int> m_rows;
    std::vector<int> m_selected;
};

} // namespace platform
