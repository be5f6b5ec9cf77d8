/*
 * Runs one search at a time on a worker thread and turns its outcome into a review list. Start
 * reads the boxes, clears the last outcome and hands the job a function that fills found_; the job
 * reports back by posting kSearchMessage to this window. HandleMessage moves the bar or, at the
 * end, calls Finish, which joins the job and moves found_ into result_. The list draws its cells
 * from result_ alone, and Accept appends chosen rows to the names list. Because the thread writes
 * found_ while it runs, the window touches that field only after the job has finished or been
 * cancelled.
 */
#include "find_names_dialog.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <utility>

#include "explorer_texts.h"
#include "toolkit/application.h"
#include "xpac/hash_text.h"
#include "xpac/names_append.h"
#include "xpac/xpac_error.h"

using toolkit::Application;

namespace {

constexpr toolkit::FormDesign kDesign{"TpFindNames", "Find Names", 720, 440, true, toolkit::Position::MainFormCenter};
constexpr UINT_PTR kClockTimer = 1;
constexpr UINT kClockMs = 100;
// Posted by job_: wParam tells which search it belongs to, lParam is a progress figure or
// toolkit::kJobEnded.
constexpr UINT kSearchMessage = WM_APP + 1;

// The order must match the columns given to the list in the constructor, since Cell gets a
// column's index and switches on these values.
enum ReviewColumn { kHash, kName, kStrategy, kPrecision, kVerdict, kType, kData };

// Three decimals keep high precisions apart: 0.9995 becomes "99.950%", where whole percents would
// show 100%.
std::string Percent(double share)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f%%", share * 100);
    return text;
}

std::vector<std::string> PatternsOf(const std::string& text)
{
    // One pattern a line, or several separated by ';' in the one-line box.
    std::vector<std::string> patterns;
    // "ab;;c" gives "ab" and "c". The first ';' is at 2, so "ab" is taken and start becomes 3; the
    // next is at 3, an empty piece that is skipped; then none is found, end is clamped to 5, "c"
    // is taken and start becomes 6, which ends the loop.
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(';', start), text.size());
        if (end > start)
            patterns.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return patterns;
}

// A name a person accepted that no search proposed.
brv::Evidence PickedByPerson()
{
    brv::Evidence accepted;
    accepted.kind = brv::EvidenceKind::Accepted;
    accepted.time = brv::EvidenceNow();
    return accepted;
}

// Before a search has ended there is nothing to accept.
std::vector<brv::NamedEvidence> NoNames() { return {}; }

}  // namespace

FindNamesDialog::FindNamesDialog(HWND owner, brv::GuessRequest request, std::string appendTo)
    : TForm(kDesign, owner),
      patternLabel(*this, {12, 15, 50, 13}, "Pattern:", "Tahoma", 11, DEFAULT_CHARSET),
      pattern(*this, {64, 12, 320, 21}, false),
      precisionLabel(*this, {394, 15, 56, 13}, "Precision:", "Tahoma", 11, DEFAULT_CHARSET),
      precision(*this, {452, 12, 70, 21}, false),
      wordsLabel(*this, {12, 43, 50, 13}, "Words:", "Tahoma", 11, DEFAULT_CHARSET),
      words(*this, {64, 40, 458, 21}, false),
      find(*this, {530, 10, 86, 25}, "Find"),
      cancel(*this, {622, 10, 86, 25}, explorer_texts::kCancel),
      bar(*this, {12, 72, 200, 18}),
      status(*this, {220, 71, 488, 21}, true),
      list(*this, {12, 100, 696, 292},
           {{"Hash", 70}, {"Proposed name", 290}, {"Strategy", 80}, {"Precision", 70}, {"Verdict", 80},
            {"Type", 50}, {"Data", 50}}),
      acceptSelected(*this, {12, 403, 120, 25}, "Accept Selected"),
      acceptAll(*this, {140, 403, 160, 25}, "Accept All Accepted"),
      close(*this, {622, 403, 86, 25}, "Close"),
      request_(std::move(request)),
      appendTo_(std::move(appendTo)),
      job_(Handle(), kSearchMessage)
{
    char text[32];
    // The box starts with the engine's own default, so the two cannot drift apart; %g leaves out
    // trailing zeros.
    std::snprintf(text, sizeof text, "%g", brv::ArchiveRecoveryOptions{}.precision);
    precision.SetText(text);
    // The list is virtual: it is told only a row count and asks for each text through this
    // function.
    list.CellText = [this](std::size_t row, int column) { return Cell(row, column); };
    find.OnClick = [this] { toolkit::Guarded([this] { Start(); }); };
    cancel.OnClick = [this] { Cancel(); };
    // A person's pick confirms a name; the search's own verdict guesses it.
    acceptSelected.OnClick = [this] {
        const std::vector<std::size_t> rows = list.SelectedRows();
        // run_ is empty until a search has ended well, and again from the next Start on, so a
        // click in between passes an empty list, which Accept answers with a beep.
        toolkit::Guarded([&] { Accept(run_ ? brv::NamesWithEvidence(result_, rows, *run_, true) : NoNames()); });
    };
    acceptAll.OnClick = [this] {
        toolkit::Guarded([this] { Accept(run_ ? brv::AcceptedNamesWithEvidence(result_, *run_) : NoNames()); });
    };
    close.OnClick = [this] { CloseQuery(); };
    ShowSearching(false);
    RunCreate();
}

// The handle may already be null if the window was destroyed first; its timer went with it then.
FindNamesDialog::~FindNamesDialog()
{
    if (Handle() != nullptr)
        KillTimer(Handle(), kClockTimer);
}

std::size_t FindNamesDialog::Execute()
{
    // Guarded keeps a failed start from leaving Execute, so the window still opens and the boxes
    // can be corrected.
    toolkit::Guarded([this] { Start(); });
    ShowModal();
    return added_;
}

void FindNamesDialog::Start()
{
    // A second search would write found_ beside the first, so it is refused.
    if (Searching()) {
        Application.Beep();
        return;
    }
    // Works on a copy: request_ keeps the lists and archives as given, and each search takes
    // patterns and words afresh from the boxes.
    brv::GuessRequest request = request_;
    request.patterns = PatternsOf(pattern.Text());
    request.wordsPath = words.Text();
    brv::ArchiveRecoveryOptions options;
    try {
        // Text that is no number makes stod throw; 0 then fails the range check below, so both
        // mistakes end in the same message. stod reads only the leading number, so "0.99x" counts
        // as 0.99.
        options.precision = std::stod(precision.Text());
    } catch (const std::exception&) {
        options.precision = 0;
    }
    // Written as a negated "inside" test so that a NaN, for which both comparisons are false, is
    // refused too.
    if (!(options.precision > 0 && options.precision < 1))
        throw brv::XpacError("The precision must lie between 0 and 1, such as 0.999");
    // Nothing of the last search may stay once a new one begins. This comes after the precision
    // check, so a mistyped figure leaves the old list standing.
    result_ = {};
    run_.reset();
    list.SetCount(0);
    // request and options are captured by value, since the thread outlives this call. The lambda
    // is mutable because it puts the progress and stop hooks, which need the job's own progress
    // object, into its copy of the options.
    job_.Start([this, request, options](toolkit::JobProgress& progress) mutable {
        options.progress = [&progress](unsigned thousandths) { progress.Report(static_cast<LPARAM>(thousandths)); };
        options.stop = progress.StopToken();
        // The engine ends a stopped search with its own exception; the job knows a stop as
        // JobStopped, so one is turned into the other.
        try {
            found_ = brv::RecoverArchiveNames(request, options);
        } catch (const brv::Stopped&) {
            throw toolkit::JobStopped{};
        }
    });
    ticks_ = 0;
    ShowSearching(true);
    SetTimer(Handle(), kClockTimer, kClockMs, nullptr);
}

bool FindNamesDialog::Searching() const { return job_.Running(); }

void FindNamesDialog::Cancel()
{
    if (!Searching())
        return;
    KillTimer(Handle(), kClockTimer);
    // The job is stopped before found_ is cleared, as its thread may write that field until then.
    job_.Cancel();
    found_ = {};
    ShowSearching(false);
    status.SetText("Cancelled.");
}

LRESULT FindNamesDialog::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A timer message can still be queued when the search is over, hence the test. The time is
    // counted in ticks of 100 ms: tick 25 gives 2500 / 1000, shown as 2 s. Windows merges timer
    // messages that pile up, so the figure can lag a little.
    if (message == WM_TIMER && wParam == kClockTimer) {
        if (Searching())
            status.SetText("Searching... " + std::to_string(++ticks_ * kClockMs / 1000) + " s");
        return 0;
    }
    if (message == kSearchMessage) {
        // Messages of a cancelled search may still be in the queue after a new one has started;
        // they must neither move its bar nor finish it.
        if (job_.IsCurrent(wParam)) {
            if (lParam != toolkit::kJobEnded)
                bar.SetPosition(static_cast<int>(lParam));
            else
                toolkit::Guarded([this] { Finish(); });
        }
        return 0;
    }
    return TForm::HandleMessage(message, wParam, lParam);
}

// Called on the window's thread once the job has posted its end. The buttons are set back before
// the job is joined, so a failed search also leaves the window ready for another.
void FindNamesDialog::Finish()
{
    KillTimer(Handle(), kClockTimer);
    ShowSearching(false);
    try {
        job_.Finish();
    } catch (...) {
        // Clears the "Searching..." text, then lets the failure go on to the Guarded call in
        // HandleMessage; result_ stays empty as Start left it.
        status.SetText("");
        throw;
    }
    // Moves the outcome over without copying it and leaves found_ empty for the next search.
    result_ = std::exchange(found_, {});
    run_.emplace(request_.archives);
    list.SetCount(result_.names.size());
    const std::size_t contradicted = static_cast<std::size_t>(std::count_if(
        result_.names.begin(), result_.names.end(), [](const brv::RecoveredName& name) { return name.contradicted; }));
    // Space or Enter takes what the search accepted; Tab reaches the list.
    acceptAll.SetFocus();
    status.SetText(std::to_string(result_.accepted) + " names accepted for " +
                   std::to_string(result_.names.size()) + " hashes hit, " + std::to_string(contradicted) +
                   " contradicted by their data");
}

// Find and the two accept buttons are the reverse of Cancel. Close is left enabled in both states,
// because closing cancels a running search first.
void FindNamesDialog::ShowSearching(bool searching)
{
    bar.SetPosition(0);
    bar.SetVisible(searching);
    EnableWindow(find.Handle(), !searching);
    EnableWindow(cancel.Handle(), searching);
    EnableWindow(acceptSelected.Handle(), !searching);
    EnableWindow(acceptAll.Handle(), !searching);
}

std::string FindNamesDialog::Cell(std::size_t row, int column) const
{
    // Start empties result_ before it sets the list's count to 0, so a row asked for in between
    // must get an empty text.
    if (row >= result_.names.size())
        return {};
    const brv::RecoveredName& name = result_.names[row];
    switch (column) {
    case kHash:
        return brv::FormatHash(name.hash);
    case kName:
        return name.name;
    case kStrategy:
        return brv::StrategyName(name.strategy);
    case kPrecision:
        return Percent(name.precision);
    case kVerdict:
        // Accepted is tested first, so a name that is both accepted and contradicted reads
        // "accepted" here and still gets its "!" in the Data column.
        return name.accepted ? "accepted" : name.contradicted ? "contradicted" : "refused";
    case kType:
        return name.type != nullptr ? std::string(name.type->name) : std::string();
    case kData:
        // The name's extension says one thing, the entry's bytes another.
        return name.contradicted ? "!" : "";
    default:
        return {};
    }
}

void FindNamesDialog::Accept(const std::vector<std::string>& names)
{
    std::vector<brv::NamedEvidence> picked;
    for (const std::string& name : names) {
        // The first row with this exact name lends its evidence, marked as confirmed by the last
        // argument. A name without a row, or one given before a search has ended, carries only the
        // person's own evidence.
        const auto row = std::find_if(result_.names.begin(), result_.names.end(),
                                      [&](const brv::RecoveredName& found) { return found.name == name; });
        if (run_ && row != result_.names.end())
            picked.push_back(brv::NamesWithEvidence(result_, {static_cast<std::size_t>(row - result_.names.begin())},
                                                    *run_, true)
                                 .front());
        else
            picked.push_back({name, {PickedByPerson()}});
    }
    Accept(picked);
}

void FindNamesDialog::Accept(const std::vector<brv::NamedEvidence>& names)
{
    // The overload for plain names ends here too, so names are refused during a search whichever
    // way they come.
    if (Searching() || names.empty()) {
        Application.Beep();
        return;
    }
    const brv::AppendedNames appended = brv::AppendNamesWithEvidence(appendTo_, names);
    // Summed over every acceptance while the window is open; Execute returns the total.
    added_ += appended.added;
    std::string text = std::to_string(appended.added) + " names added to " + appendTo_ + ".";
    if (appended.unsafe > 0)
        text += std::string(" ").append(std::to_string(appended.unsafe)).append(" not added: not safe as a file name.");
    status.SetText(text);
    if (OnAccepted)
        OnAccepted();
}

// True means the key was used up here. Enter starts a search from the pattern and words boxes
// only, so that elsewhere, as on a focused button, it keeps its usual meaning. Esc works in two
// steps: the first stops a running search, the next closes the window.
bool FindNamesDialog::ShortCut(const MSG& message)
{
    if (message.message != WM_KEYDOWN)
        return false;
    if (message.wParam == VK_RETURN && (message.hwnd == pattern.Handle() || message.hwnd == words.Handle())) {
        find.Click();
        return true;
    }
    if (message.wParam == VK_ESCAPE) {
        if (Searching())
            Cancel();
        else
            CloseQuery();
        return true;
    }
    return false;
}

void FindNamesDialog::CloseQuery()
{
    // Does nothing when no search runs; otherwise the thread has ended before the window goes.
    Cancel();
    Close();
}
