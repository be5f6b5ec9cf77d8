#include "uMain.h"

#include <windows.h>

#include <algorithm>

#include "app_texts.h"
#include "brv_hash.h"
#include "toolkit/application.h"
#include "toolkit/scoped_flag.h"
#include "uAbout.h"
#include "xpac/hash_text.h"
#include "xpac/system_files.h"

using toolkit::Application;

TpMain* pMain = nullptr;

namespace {

// The stored caption is never shown: the creation handler replaces it.
constexpr toolkit::FormDesign kDesign{"TpMain", "pMain", 675, 462, true, toolkit::Position::DesktopCenter};
constexpr unsigned kPumpIntervalMs = 15;
// No drawing of this window takes longer: a pump that did ran a command
// nested in it (one whose wait for the user the toolkit cannot see, or long
// work), whose time tells nothing of what drawing costs.
constexpr unsigned long long kLongestDrawingMs = 250;

}  // namespace

void MessagePump::operator()()
{
    // Work goes on for at least as long as the last pump took, so drawing
    // never takes more than half the time, however slow the display is.
    const unsigned long long now = GetTickCount64();
    if (last_ != 0 && now - last_ < HoldBackMs()) {
        skipped_ = true;
        return;
    }
    Pump();
}

void MessagePump::Pump()
{
    const unsigned long long start = GetTickCount64();
    skipped_ = false;
    if (beforePump_)
        beforePump_();
    const unsigned loops = Application.NestedLoops();
    Application.ProcessMessages();
    last_ = GetTickCount64();
    // A command that waited for the user in the pump (About or a box held
    // open, a menu held, however briefly) took the user's time, not the
    // drawing's: the next pump comes at the interval.
    const bool waited = Application.NestedLoops() != loops;
    lastCost_ = !waited && last_ - start <= kLongestDrawingMs ? last_ - start : 0;
}

unsigned long long MessagePump::HoldBackMs() const { return std::max<unsigned long long>(intervalMs_, lastCost_); }

void MessagePump::Flush()
{
    if (skipped_)
        Pump();
}

TpMain::TpMain(std::string namesListPath)
    : TForm(kDesign, nullptr),
      pBar(*this, 19, {150, 550}),
      pHashString(*this, {8, 8, 561, 21}, false),
      pStrHash(*this, {576, 8, 89, 21}, true),
      pReport(*this, {8, 38, 657, 400}, {{"Hash / FileName", 470}, {"Offset", 80}, {"Size", 80}}),
      pMenu(*this),
      File1("File"),
      Open1("Open", [this] { Open1Click(); }),
      N1(toolkit::kSeparator),
      Exit1("Exit", [this] { Exit1Click(); }),
      Help1("Help"),
      About1("About", [this] { About1Click(); }),
      ools1("Tools"),
      ReloadBase1("Reload Base", [this] { ReloadBase1Click(); }),
      namesListPath_(std::move(namesListPath)),
      pump_(kPumpIntervalMs, [this] { ShowProgress(); })
{
    pMain = this;
    OD.title = texts::kOpenTitle;
    OD.filter = texts::kOpenFilter;
    pHashString.OnChange = [this] { pHashStringChange(); };
    File1.Add(Open1);
    File1.Add(N1);
    File1.Add(Exit1);
    ools1.Add(ReloadBase1);
    Help1.Add(About1);
    pMenu.Add(File1);
    pMenu.Add(ools1);
    pMenu.Add(Help1);
    pMenu.Attach();
    RunCreate();
}

TpMain::~TpMain()
{
    if (pMain == this)
        pMain = nullptr;
}

void TpMain::FormCreate()
{
    SetCaption(texts::kApplicationTitle);
    pBar.SetPanelText(2, texts::kVersion);
    LoadBase();
}

void TpMain::LoadBase()
{
    pump_.Restart();
    base_.LoadNameBase(namesListPath_, [this] { pump_(); });
    pump_.Flush();
    pBar.SetPanelText(0, texts::kRecordCountPrefix + std::to_string(base_.RecordCount()));
}

void TpMain::pHashStringChange()
{
    // Hashed exactly as typed: spaces count.
    const std::string text = pHashString.Text();
    pStrHash.SetText(text.empty() ? std::string() : brv::FormatHash(brv_hash(text.c_str())));
}

void TpMain::Exit1Click() { Application.Terminate(); }

void TpMain::Open1Click()
{
    // The running unpacking needs its archive to stay open where it stands,
    // and a base half built must not be consulted: refuse, change nothing.
    if (unpacking_ || base_.IsLoading()) {
        Application.Beep();
        return;
    }
    OD.initialDir = Application.ExeFolder();
    if (!OD.Execute(Handle()))
        return;
    pReport.Clear();
    pBar.SetPanelText(1, "");
    const std::string archivePath = OD.fileName;
    archiveName_ = FilePart(archivePath);
    SetCaption(std::string(texts::kApplicationTitle) + " - [" + archiveName_ + "]");

    brv::UnpackResult result;
    {
        // Marks a running unpacking for as long as the call lasts.
        const toolkit::ScopedFlag running(unpacking_);
        pump_.Restart();
        try {
            result = brv::UnpackArchive(archivePath, base_, *this);
        } catch (...) {
            ShowProgress();  // the caption keeps the failing entry's progress
            throw;
        }
    }
    ShowProgress();
    if (result == brv::UnpackResult::InvalidSignature) {
        SetCaption(texts::kApplicationTitle);
        Application.ShowMessageBox(Handle(), texts::kInvalidArchive, texts::kErrorCaption, MB_OK | MB_ICONERROR);
    } else {
        Application.ShowMessageBox(Handle(), texts::kUnpacked, texts::kInformationCaption, MB_OK | MB_ICONINFORMATION);
    }
}

void TpMain::About1Click()
{
    if (pAbout != nullptr)
        pAbout->ShowModal();
}

void TpMain::ReloadBase1Click()
{
    if (base_.IsLoading()) {
        Application.Beep();
        return;
    }
    LoadBase();
}

// Setting a caption redraws the frame at once (under Wine it also wakes the
// desktop's task bar), and telling the list of a row redraws its scroll bar:
// per entry that costs far more than the entry itself. What an entry changes
// is shown when the window next gets to draw, which nobody can tell apart.
void TpMain::EntryStarted(std::uint32_t index, std::int32_t count)
{
    progressCaption_ = std::string(texts::kApplicationTitle) + " - [" + archiveName_ + "] [" + std::to_string(index) +
                       "/" + std::to_string(static_cast<std::uint32_t>(count)) + "]";
}

void TpMain::ShowProgress()
{
    if (!progressCaption_.empty()) {
        SetCaption(progressCaption_);
        progressCaption_.clear();
    }
    if (progressNamePending_) {
        pBar.SetPanelText(1, progressName_);
        progressNamePending_ = false;
    }
    pReport.ShowRows();
}

void TpMain::EntryResolved(const std::string& name, std::uint32_t dataOffset, std::uint32_t dataSize)
{
    progressName_ = name;
    progressNamePending_ = true;
    pReport.AddRow({name, brv::FormatOffset(dataOffset), std::to_string(dataSize)}, true);
}

void TpMain::EntryWritten() { pump_(); }

void TpMain::UnpackFinished()
{
    pump_.Flush();
    ShowProgress();
    pBar.SetPanelText(1, "");
}
