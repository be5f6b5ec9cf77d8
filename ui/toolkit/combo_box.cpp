/*
 * Wraps the system's drop-down list so that callers deal in the closed box's height, while the
 * window itself is made taller to hold the dropped list. The items live in the control and are
 * addressed by their position from 0.
 */
#include "combo_box.h"

#include <commctrl.h>

namespace toolkit {

namespace {

// The dropped list's height, beyond the box's: room for a dozen items.
constexpr int kDropHeight = 240;

}  // namespace

TComboBox::TComboBox(TForm& form, const Bounds& bounds)
{
    Create(form, WC_COMBOBOXA, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0,
           {bounds.left, bounds.top, bounds.width, bounds.height + kDropHeight});
}

void TComboBox::Place(const RECT& bounds)
{
    RECT withList = bounds;
    withList.bottom += Scale(kDropHeight);
    TControl::Place(withList);
}

void TComboBox::SetItems(const std::vector<std::string>& items)
{
    // Emptying the box also drops its selection, so the first item has to be chosen again once the
    // new ones are in.
    SendMessageA(handle_, CB_RESETCONTENT, 0, 0);
    for (const std::string& item : items)
        SendMessageA(handle_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    Choose(0);
}

std::size_t TComboBox::Chosen() const
{
    const LRESULT chosen = SendMessageA(handle_, CB_GETCURSEL, 0, 0);
    // With nothing chosen the control answers CB_ERR, which is -1.
    return chosen < 0 ? 0 : static_cast<std::size_t>(chosen);
}

void TComboBox::Choose(std::size_t item) { SendMessageA(handle_, CB_SETCURSEL, item, 0); }

std::string TComboBox::ItemText(std::size_t item) const
{
    const LRESULT length = SendMessageA(handle_, CB_GETLBTEXTLEN, item, 0);
    if (length < 0)
        return {};
    // CB_GETLBTEXT writes a closing zero that the length leaves out: a 5-character item needs 6
    // bytes, then is cut back to 5.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    text.resize(static_cast<std::size_t>(SendMessageA(handle_, CB_GETLBTEXT, item, reinterpret_cast<LPARAM>(text.data()))));
    return text;
}

bool TComboBox::OnCommand(int code)
{
    if (code != CBN_SELCHANGE)
        return false;
    if (OnChange)
        OnChange();
    return true;
}

}  // namespace toolkit
