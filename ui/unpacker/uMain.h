#pragma once

// The main window: the menu, the hash tester, the table of entries and the
// status bar. It shows what the names base and the unpacking report.

#include <cstdint>
#include <functional>
#include <string>

#include "common/file_part.h"
#include "toolkit/controls.h"
#include "toolkit/dialogs.h"
#include "toolkit/form.h"
#include "toolkit/menu.h"
#include "xpac/name_base.h"
#include "xpac/unpack.h"

// Lets the window process its pending messages during a long command, at
// most every few milliseconds: a pump per entry or per name makes long lists
// slow under Wine, and the window cannot tell the difference.
class MessagePump {
public:
    // beforePump brings what the window shows up to date just before the
    // window gets to draw it.
    MessagePump(unsigned intervalMs, std::function<void()> beforePump)
        : intervalMs_(intervalMs), beforePump_(std::move(beforePump))
    {
    }
    // The next call pumps whatever the time.
    void Restart() { last_ = 0; lastCost_ = 0; }
    void operator()();
    // Pumps if a call since the last pump was skipped: the last step always pumps.
    void Flush();
    // How long after the last pump ended a call waits to pump again: the
    // interval, or the time the last pump took to draw if that was longer.
    unsigned long long HoldBackMs() const;

private:
    void Pump();

    unsigned intervalMs_;
    std::function<void()> beforePump_;
    unsigned long long last_ = 0;      // when the last pump ended
    unsigned long long lastCost_ = 0;  // how long it took
    bool skipped_ = false;
};

class TpMain : public toolkit::TForm, public brv::UnpackEvents {
public:
    // namesListPath: the list the base is loaded from; the one beside the
    // program unless a test names another.
    explicit TpMain(std::string namesListPath = brv::DefaultNamesListPath());
    ~TpMain() override;

    toolkit::TOpenDialog OD;
    toolkit::TStatusBar pBar;
    toolkit::TEdit pHashString;
    toolkit::TEdit pStrHash;
    toolkit::TListView pReport;
    toolkit::TMainMenu pMenu;
    toolkit::TMenuItem File1;
    toolkit::TMenuItem Open1;
    toolkit::TMenuItem N1;
    toolkit::TMenuItem Exit1;
    toolkit::TMenuItem Help1;
    toolkit::TMenuItem About1;
    toolkit::TMenuItem ools1;
    toolkit::TMenuItem ReloadBase1;

    void pHashStringChange();
    void Exit1Click();
    void Open1Click();
    void About1Click();
    void ReloadBase1Click();

    const brv::NameBase& Base() const { return base_; }
    bool Unpacking() const { return unpacking_; }

    void EntryStarted(std::uint32_t index, std::int32_t count) override;
    void EntryResolved(const std::string& name, std::uint32_t dataOffset, std::uint32_t dataSize) override;
    void EntryWritten() override;
    void UnpackFinished() override;

protected:
    void FormCreate() override;

private:
    void LoadBase();
    // Shows the progress of the entries reached since the window last drew:
    // caption, entry panel and rows.
    void ShowProgress();

    brv::NameBase base_;
    std::string namesListPath_;
    std::string archiveName_;
    std::string progressCaption_;
    std::string progressName_;
    bool progressNamePending_ = false;
    bool unpacking_ = false;
    MessagePump pump_;
};

extern TpMain* pMain;
