#pragma once

// One row of a table: a text, an optional detail text and image, an accessory, and a content
// view for anything else. Cells are made by the table's data source and reused by identifier.

#include "platform/ui/View.h"

namespace platform {

class ImageView;
class Label;

class TableViewCell : public View {
public:
    enum class Style { Default, Value1, Value2, Subtitle };
    enum class Accessory { None, DisclosureIndicator, DetailDisclosureButton, Checkmark };
    enum class SelectionStyle { None, Blue, Gray };

    TableViewCell(Style style, std::string reuseIdentifier);
    const char* className() const override { return "TableViewCell"; }

    Style style() const { return m_style; }
    const std::string& reuseIdentifier() const { return m_reuseIdentifier; }
    Label& textLabel() { return *m_textLabel; }
    Label& detailTextLabel() { return *m_detailTextLabel; }
    ImageView& imageView() { return *m_imageView; }
    View& contentView() { return *m_contentView; }

    Accessory accessoryType() const { return m_accessory; }
    void setAccessoryType(Accessory accessory) { m_accessory = accessory; }
    SelectionStyle selectionStyle() const { return m_selectionStyle; }
    void setSelectionStyle(SelectionStyle style) { m_selectionStyle = style; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected) { m_selected = selected; }
    // Set by its table in editing mode: a delete control on the left, a reorder grip on the
    // right in place of the accessory.
    void setEditingControls(bool deletable, bool movable);
    bool showsDeleteControl() const { return m_deletable; }
    bool showsReorderControl() const { return m_movable; }

    void layoutSubviews() override;
    void drawRect(GraphicsContext& context, const Rect& rect) override;
    std::string describeState() const override;

private:
    Style m_style;
    std::string m_reuseIdentifier;
    View* m_contentView;
    ImageView* m_imageView;
    Label* m_textLabel;
    Label* m_detailTextLabel;
    Accessory m_accessory = Accessory::None;
    SelectionStyle m_selectionStyle = SelectionStyle::Blue;
    bool m_selected = false;
    bool m_deletable = false;
    bool m_movable = false;
};

} // namespace platform
