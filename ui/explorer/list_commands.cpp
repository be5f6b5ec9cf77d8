/*
 * Exports the rows the view shows and opens the box with an entry's properties. Both commands take
 * their subject from the view's rows at the moment of the call, so the current filter and focus
 * decide what is used. Export only asks for the path; ExportTo does the writing.
 */
#include "list_commands.h"

#include "common/file_part.h"
#include "explorer_texts.h"
#include "list_export.h"
#include "properties_dialog.h"
#include "toolkit/application.h"

ListCommands::ListCommands(HWND owner, explorer::ArchiveModel& model, const ChangeEditor& editor, ArchiveView& view,
                           const NameEvidence& evidence)
    : owner_(owner), model_(model), editor_(editor), view_(view), evidence_(evidence)
{
    exportDialog.title = explorer_texts::kExportTitle;
    exportDialog.filter = explorer_texts::kCsvFilter;
    exportDialog.forSaving = true;
    exportDialog.options = OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
}

void ListCommands::Export()
{
    if (!model_.IsOpen()) {
        toolkit::Application.Beep();
        return;
    }
    // Offered beside the archive, named after it.
    const std::string& archive = model_.Path();
    const std::size_t dot = archive.rfind('.');
    // The last dot counts only inside the file part. In "C:\a.b\data" it is at 4, before the file
    // part at 11 - 4 = 7, so the whole path is kept and "C:\a.b\data.csv" is offered.
    const bool extension = dot != std::string::npos && dot >= archive.size() - FilePart(archive).size();
    exportDialog.fileName = archive.substr(0, extension ? dot : archive.size()) + ".csv";
    if (exportDialog.Execute(owner_))
        ExportTo(exportDialog.fileName);
}

void ListCommands::ExportTo(const std::string& path)
{
    // Counted up front for the notice, which is set only if the export did not throw.
    const std::size_t rows = view_.Rows().Size();
    // Every row's type is told first, in the order of the data: a few
    // hundred reads at a million rows.
    explorer::ExportRows(model_, view_.Rows().Rows(), path, [this](std::uint32_t entry, brv::ListedEntry& listed) {
        evidence_.List(model_, entry, listed);
    });
    view_.SetNotice("Exported " + std::to_string(rows) + (rows == 1 ? " row to " : " rows to ") + FilePart(path));
}

void ListCommands::Properties()
{
    const auto entry = view_.Rows().FocusedEntry();
    if (!entry) {
        toolkit::Application.Beep();
        return;
    }
    PropertiesDialog(owner_, explorer::EntryProperties(model_, editor_.Changes(), *entry)).Execute();
}

void ListCommands::Wire(ExplorerMenu& menu)
{
    menu.exportList.SetOnClick([this] { Export(); });
    menu.properties.SetOnClick([this] { Properties(); });
}
