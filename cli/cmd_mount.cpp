#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "commands.h"
#include "mount_fuse.h"
#include "xpac/mod_package.h"
#include "xpac/mount_tree.h"
#include "xpac/mounted_archive.h"
#include "xpac/xpac_error.h"

namespace xpac {

namespace {

struct MountOptions {
    std::vector<std::string> paths;  // the archives, then the mount point
    std::vector<std::string> namesPaths;
    std::vector<std::string> mods;
    bool foreground = false;
    bool quiet = false;
};

std::filesystem::path Resolved(const std::string& path)
{
    std::error_code ignored;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, ignored);
    return resolved.empty() ? std::filesystem::path(path) : resolved;
}

// The server checks each archive by its path, and a path below the mount
// point would lead into the mount itself once it stands.
void RefuseArchivesUnder(const std::string& mountPoint, const std::vector<std::string>& archives)
{
    std::error_code error;
    if (!std::filesystem::is_directory(mountPoint, error))
        throw brv::XpacError(mountPoint + ": no such folder to mount on");
    const std::filesystem::path folder = Resolved(mountPoint);
    for (const std::string& archive : archives) {
        const std::filesystem::path path = Resolved(archive);
        const auto [end, at] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
        if (end == folder.end())
            throw brv::XpacError(archive + ": lies in " + mountPoint + ", which the mount would hide");
    }
}

std::string Summary(const std::string& mountPoint, std::size_t archives, const brv::MountCounts& counts)
{
    std::string line = mountPoint + ": " + std::to_string(counts.files) + " files in " +
                       std::to_string(counts.folders) + " folders from " + std::to_string(archives) +
                       (archives == 1 ? " archive, " : " archives, ") + std::to_string(counts.unknown) +
                       " unknown names, " + std::to_string(counts.refused) + " names refused as unsafe";
    if (counts.hidden > 0)
        line += ", " + std::to_string(counts.hidden) + " entries hidden by a file or folder of the same path";
    return line;
}

// The lists, then the names the mods' manifests give, where no list names
// an entry: a mod's new file shows under the name its maker gave it.
void LoadBaseWithModNames(brv::NameBase& base, std::vector<std::string> namesPaths, const std::string& modNames)
{
    if (modNames.empty()) {
        LoadBase(base, namesPaths);
        return;
    }
    if (namesPaths.empty())
        namesPaths.push_back(brv::DefaultNamesListPath());
    const std::filesystem::path list = std::filesystem::temp_directory_path() /
                                       ("xpac-mod-names-" + std::to_string(std::random_device{}()) + ".list");
    std::ofstream(list, std::ios::binary) << modNames;
    namesPaths.push_back(list.string());
    try {
        LoadBase(base, namesPaths);
    } catch (...) {
        std::filesystem::remove(list);
        throw;
    }
    std::filesystem::remove(list);
}

// A mod's layer: its replacements and additions, read from the package
// (itself an archive), and its removals taken out of the layers below; the
// manifest and any base data the package keeps stay out of the tree.
brv::MountLayer ModLayer(brv::MountedArchive& package, const brv::ModManifest& manifest)
{
    std::set<std::uint32_t> shown;
    brv::MountLayer layer;
    for (const brv::ModEntry& entry : manifest.entries) {
        if (entry.action == brv::ModAction::Remove)
            layer.removed.push_back(entry.hash);
        else
            shown.insert(entry.hash);
    }
    for (const brv::MountEntry& entry : package.TakeLayer().entries)
        if (shown.count(entry.hash) != 0)
            layer.entries.push_back(entry);
    return layer;
}

void Run(const MountOptions& options)
{
    if (options.paths.size() < 2)
        throw UsageError("mount: give at least one ARCHIVE, then the MOUNTPOINT");
    CheckCanMount();
    const std::vector<std::string> archives(options.paths.begin(), options.paths.end() - 1);
    ServeOptions serve;
    serve.mountPoint = options.paths.back();
    serve.foreground = options.foreground;
    RefuseArchivesUnder(serve.mountPoint, archives);

    std::vector<std::unique_ptr<brv::MountedArchive>> opened;
    std::vector<brv::MountLayer> layers;
    // The mods over the archives, the last given on top, as mod apply
    // lets a later mod win; each package checked before it is served.
    std::string modNames;
    for (auto mod = options.mods.rbegin(); mod != options.mods.rend(); ++mod) {
        const brv::ModManifest manifest = brv::ReadModManifest(*mod);
        for (const brv::ModEntry& entry : manifest.entries)
            if (!entry.name.empty())
                modNames += entry.name + "\n";
        NamingArchive(*mod, [&] { opened.push_back(std::make_unique<brv::MountedArchive>(*mod)); });
        layers.push_back(ModLayer(*opened.back(), manifest));
    }
    for (const std::string& archive : archives) {
        NamingArchive(archive, [&] { opened.push_back(std::make_unique<brv::MountedArchive>(archive)); });
        if (!opened.back()->IsArchive())
            throw brv::XpacError(InvalidArchiveMessage(archive));
        layers.push_back(opened.back()->TakeLayer());
    }
    // The tables first, as list reads the header first: a file that is no
    // archive fails before a long list loads.
    brv::NameBase base;
    LoadBaseWithModNames(base, options.namesPaths, modNames);
    const brv::MountTree tree = brv::MountTree::Build(std::move(layers), base);
    if (!options.quiet)
        serve.summary = Summary(serve.mountPoint, archives.size(), tree.Counts());
    std::vector<brv::MountSource*> sources;
    for (const auto& archive : opened)
        sources.push_back(archive.get());
    ServeMount(tree, sources, serve);
}

}  // namespace

void AddMountCommand(CLI::App& app)
{
    auto* command = app.add_subcommand(
        "mount",
        "show the entries of each ARCHIVE as a read-only folder tree at MOUNTPOINT, named as extract names them, "
        "without unpacking them (Linux, through FUSE); several archives make one tree, the first that has a file "
        "giving it, as a game's load order would. A file's bytes are read from its archive as they are asked for; "
        "once an archive changes, its files fail to read (EIO, and a line on standard error) until it is mounted "
        "again. umount MOUNTPOINT or fusermount3 -u MOUNTPOINT ends it");
    auto options = std::make_shared<MountOptions>();
    command->add_option("PATHS", options->paths, "the XPAC archives, then the folder to mount them on")
        ->required()
        ->type_name("ARCHIVE... MOUNTPOINT");
    AddNamesOption(*command, options->namesPaths);
    command->add_option("--mod", options->mods,
                        "lay a mod package over the archives without writing anything: its replacements and "
                        "additions appear, its removals vanish; repeatable, the last given on top")
        ->type_name("MOD")
        ->allow_extra_args(false);
    command->add_flag("-f,--foreground", options->foreground,
                      "stay in the foreground until unmounted, instead of going into the background once mounted");
    command->add_flag("-q,--quiet", options->quiet, "no summary line");
    command->callback([options] { Run(*options); });
}

}  // namespace xpac
