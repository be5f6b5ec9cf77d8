#include "file_drag.h"

#include <shlobj.h>

#include <atomic>
#include <cstring>
#include <exception>
#include <iterator>

namespace toolkit {

namespace {

// What the data object and the drop source of one drag share.
struct DragState {
    std::shared_ptr<DraggedFiles> files;
    // The effect the target under the pointer answered last.
    DWORD lastEffect = DROPEFFECT_NONE;
    bool written = false;
    // What Write threw, for DragFiles to throw once the drag is over: a box
    // shown while the drag holds the mouse would lose its clicks.
    std::exception_ptr failure;
};

// The reference count and IUnknown of an object with one interface besides.
template <typename Interface>
class ComObject : public Interface {
public:
    explicit ComObject(const IID& iid) : iid_(iid) {}
    virtual ~ComObject() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, iid_)) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = static_cast<Interface*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --references_;
        // The object owns itself from its making on: the last reference ends it.
        if (left == 0)
            delete this;
        return left;
    }

private:
    const IID& iid_;
    // COM may call from another thread of the apartment's choosing.
    std::atomic<ULONG> references_{1};
};

FORMATETC HGlobalFormat(UINT format)
{
    return {static_cast<CLIPFORMAT>(format), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
}

// A global memory block holding size bytes, filled by fill.
template <typename Fill>
HGLOBAL GlobalBlock(std::size_t size, Fill&& fill)
{
    const HGLOBAL block = GlobalAlloc(GHND, size);
    if (block == nullptr)
        return nullptr;
    fill(static_cast<char*>(GlobalLock(block)));
    GlobalUnlock(block);
    return block;
}

// A DROPFILES of the paths in the system's code page, as the A functions take them.
HGLOBAL DropFilesBlock(const std::vector<std::string>& paths)
{
    std::size_t size = sizeof(DROPFILES) + 1;
    for (const std::string& path : paths)
        size += path.size() + 1;
    return GlobalBlock(size, [&paths](char* at) {
        auto* drop = reinterpret_cast<DROPFILES*>(at);
        drop->pFiles = sizeof(DROPFILES);
        drop->fWide = FALSE;
        at += sizeof(DROPFILES);
        for (const std::string& path : paths) {
            std::memcpy(at, path.c_str(), path.size() + 1);
            at += path.size() + 1;
        }
    });
}

class FileDataObject : public ComObject<IDataObject> {
public:
    explicit FileDataObject(std::shared_ptr<DragState> state)
        : ComObject(IID_IDataObject),
          state_(std::move(state)),
          formats_{HGlobalFormat(CF_HDROP), HGlobalFormat(PreferredDropEffectFormat())}
    {
    }

    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override
    {
        if (format == nullptr || medium == nullptr)
            return E_INVALIDARG;
        const HRESULT offered = QueryGetData(format);
        if (offered != S_OK)
            return offered;
        HGLOBAL block = nullptr;
        try {
            if (format->cfFormat == CF_HDROP)
                block = DropFilesBlock(state_->files->Paths());
            else
                block = GlobalBlock(sizeof(DWORD), [](char* at) {
                    const DWORD move = DROPEFFECT_MOVE;
                    std::memcpy(at, &move, sizeof move);
                });
        } catch (...) {
            return E_UNEXPECTED;
        }
        if (block == nullptr)
            return E_OUTOFMEMORY;
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = block;
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override
    {
        if (format == nullptr)
            return E_INVALIDARG;
        for (const FORMATETC& offered : formats_)
            if (format->cfFormat == offered.cfFormat) {
                if (format->dwAspect != DVASPECT_CONTENT)
                    return DV_E_DVASPECT;
                return (format->tymed & TYMED_HGLOBAL) != 0 ? S_OK : DV_E_TYMED;
            }
        return DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override
    {
        if (out != nullptr)
            out->ptd = nullptr;
        return DATA_S_SAMEFORMATETC;
    }
    // The shell offers what it did (a move it made itself, say): nothing
    // here depends on it.
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) override
    {
        if (formats == nullptr)
            return E_INVALIDARG;
        *formats = nullptr;
        if (direction != DATADIR_GET)
            return E_NOTIMPL;
        return SHCreateStdEnumFmtEtc(static_cast<UINT>(std::size(formats_)), formats_, formats);
    }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override
    {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

private:
    std::shared_ptr<DragState> state_;
    FORMATETC formats_[2];
};

class FileDropSource : public ComObject<IDropSource> {
public:
    explicit FileDropSource(std::shared_ptr<DragState> state) : ComObject(IID_IDropSource), state_(std::move(state)) {}

    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escapePressed, DWORD keys) override
    {
        if (escapePressed)
            return DRAGDROP_S_CANCEL;
        if ((keys & (MK_LBUTTON | MK_RBUTTON)) != 0)
            return S_OK;
        // Let go over nothing that takes the files: nothing is written.
        if (state_->lastEffect == DROPEFFECT_NONE)
            return DRAGDROP_S_CANCEL;
        return WriteOnce() ? DRAGDROP_S_DROP : DRAGDROP_S_CANCEL;
    }
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD effect) override
    {
        state_->lastEffect = effect;
        return DRAGDROP_S_USEDEFAULTCURSORS;
    }

private:
    bool WriteOnce()
    {
        if (state_->written)
            return true;
        const HCURSOR before = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
        try {
            state_->files->Write();
            state_->written = true;
        } catch (...) {
            state_->failure = std::current_exception();
        }
        SetCursor(before);
        return state_->written;
    }

    std::shared_ptr<DragState> state_;
};

FileDragObjects Make(const std::shared_ptr<DragState>& state)
{
    // Each object owns itself once made; the references hand it to COM.
    FileDragObjects objects;
    objects.data = ComRef<IDataObject>(std::make_unique<FileDataObject>(state).release());
    objects.source = ComRef<IDropSource>(std::make_unique<FileDropSource>(state).release());
    return objects;
}

}  // namespace

UINT PreferredDropEffectFormat()
{
    static const UINT format = RegisterClipboardFormatA("Preferred DropEffect");
    return format;
}

FileDragObjects MakeFileDrag(std::shared_ptr<DraggedFiles> files)
{
    auto state = std::make_shared<DragState>();
    state->files = std::move(files);
    return Make(state);
}

DWORD DragFiles(std::shared_ptr<DraggedFiles> files)
{
    auto state = std::make_shared<DragState>();
    state->files = std::move(files);
    const FileDragObjects objects = Make(state);
    DWORD effect = DROPEFFECT_NONE;
    const HRESULT result =
        DoDragDrop(objects.data.get(), objects.source.get(), DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect);
    if (state->failure)
        std::rethrow_exception(state->failure);
    // A target that moved the files itself may answer none: what counts is
    // that they were written for it.
    return result == DRAGDROP_S_DROP && state->written ? (effect == DROPEFFECT_NONE ? DROPEFFECT_MOVE : effect)
                                                        : DROPEFFECT_NONE;
}

}  // namespace toolkit
