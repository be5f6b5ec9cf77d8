#pragma once

// The main menu. Captions are stored without mnemonics; each item gets one
// when the menu is made: the first letter or digit of its caption that no
// earlier item of the same menu has taken, without regard to case.

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "form.h"

namespace toolkit {

inline constexpr const char* kSeparator = "-";

class TMenuItem {
public:
    TMenuItem(std::string caption, std::function<void()> onClick = {});
    TMenuItem(const TMenuItem&) = delete;
    TMenuItem& operator=(const TMenuItem&) = delete;

    // Appends an item to this item's submenu; the item stays owned by its holder.
    void Add(TMenuItem& item);
    const std::string& Caption() const { return caption_; }
    int Command() const { return command_; }
    void Click() const;
    // What a click does, for items made before their window's handlers.
    void SetOnClick(std::function<void()> onClick) { onClick_ = std::move(onClick); }

private:
    friend class TMainMenu;
    std::string caption_;
    std::function<void()> onClick_;
    std::vector<TMenuItem*> items_;
    int command_ = 0;
};

class TMainMenu {
public:
    explicit TMainMenu(TForm& form);
    ~TMainMenu();
    TMainMenu(const TMainMenu&) = delete;
    TMainMenu& operator=(const TMainMenu&) = delete;

    void Add(TMenuItem& item);
    // Builds the menu bar from the items added and puts it on the form.
    void Attach();
    HMENU Handle() const { return handle_; }
    // Runs the item with that command; false when none has it.
    bool Dispatch(int command) const;
    // Greys an item that cannot run now, or shows it as one that can. A
    // greyed item's shortcut key still reaches its handler, which refuses.
    void Enable(const TMenuItem& item, bool enabled) const;
    bool IsEnabled(const TMenuItem& item) const;

private:
    HMENU Build(const std::vector<TMenuItem*>& items, bool bar);
    const TMenuItem* Find(const std::vector<TMenuItem*>& items, int command) const;

    TForm& form_;
    std::vector<TMenuItem*> items_;
    HMENU handle_ = nullptr;
    int nextCommand_ = 100;
};

// Shows items of the main menu as a context menu at a place on the screen
// and runs the one chosen; an item the menu greys is greyed there too.
void ShowPopupMenu(HWND owner, const std::vector<const TMenuItem*>& items, POINT place, const TMainMenu* menu = nullptr);

// The captions of one menu with their mnemonics marked by '&' ("&&" for a
// literal '&'). Separators stay as they are.
std::vector<std::string> WithMnemonics(const std::vector<std::string>& captions);

}  // namespace toolkit
