#pragma once

// Files dragged out of a window to any drop target that takes files (the
// system's file manager, the desktop, another program), through OLE drag and
// drop. The target is given the files' paths (CF_HDROP, the one format every
// such target takes, programs under Wine too) and asked to move them
// ("Preferred DropEffect"), so a drop on the same volume costs a rename. The
// files are written only at the drop: when the button is let go over a
// target that takes them, before that target is told of the drop, which
// reads them at once. A drag that ends anywhere else writes nothing.

#include <windows.h>
#include <ole2.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace toolkit {

// A reference to a COM object, released when it goes.
template <typename Interface>
class ComRef {
public:
    ComRef() = default;
    // Takes over a reference the caller holds.
    explicit ComRef(Interface* object) : object_(object) {}
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ComRef(ComRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    ComRef& operator=(ComRef&& other) noexcept
    {
        std::swap(object_, other.object_);
        return *this;
    }
    ~ComRef()
    {
        if (object_ != nullptr)
            object_->Release();
    }
    Interface* get() const { return object_; }
    Interface* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    Interface* object_ = nullptr;
};

// What a drag carries.
class DraggedFiles {
public:
    virtual ~DraggedFiles() = default;
    // The paths the target is given: the files and folders at the top of
    // what is dragged. Before the drop, the paths they will have.
    virtual std::vector<std::string> Paths() = 0;
    // Writes the files; called once, at the drop. What it throws is shown
    // by the default failure handler, and the drop does not happen.
    virtual void Write() = 0;
};

// The data object and the drop source of one drag, for DoDragDrop or for a
// program that plays the target's part.
struct FileDragObjects {
    ComRef<IDataObject> data;
    ComRef<IDropSource> source;
};
FileDragObjects MakeFileDrag(std::shared_ptr<DraggedFiles> files);

// Runs a drag of the files until it ends; the effect the target reports
// (DROPEFFECT_NONE for a drag that dropped nothing).
DWORD DragFiles(std::shared_ptr<DraggedFiles> files);

// The clipboard format of the effect the source prefers.
UINT PreferredDropEffectFormat();

}  // namespace toolkit
