#include "platform/gdi/GdiObject.h"

#include <array>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

namespace platform {

namespace {

struct HandleTable {
    std::mutex lock;
    std::unordered_map<HGDIOBJ, std::shared_ptr<GdiObject>> objects;
};

HandleTable& Table()
{
    static HandleTable* table = new HandleTable;  // never destroyed: handles outlive static teardown
    return *table;
}

// This thread's recently found objects, two slots per handle hash, so two busy objects whose
// handles share a hash (a font and the clip region made and deleted at the same address every
// paint) do not push each other out on every call. A new object takes an empty slot or the one
// used less lately. An object pushed out of its slot is kept for a few more pushes: a call may
// still be using it without a reference of its own (PeekGdiObject), and no call looks up more
// handles than that.
class Recent {
public:
    // The slot holding the handle's object, or else the one to put it in.
    std::shared_ptr<GdiObject>& Slot(HGDIOBJ handle)
    {
        Pair& pair = PairOf(handle);
        int way = pair.slots[0].get() == handle ? 0 : pair.slots[1].get() == handle ? 1 : -1;
        if (way < 0)
            way = !pair.slots[0] ? 0 : !pair.slots[1] ? 1 : 1 - pair.lastUsed;
        pair.lastUsed = way;
        return pair.slots[way];
    }
    void Put(std::shared_ptr<GdiObject>& slot, std::shared_ptr<GdiObject> object)
    {
        m_pushedOut[m_next++ % m_pushedOut.size()] = std::move(slot);
        slot = std::move(object);
    }
    // Lets go of a deleted object at once, so its memory goes now.
    void Forget(HGDIOBJ handle)
    {
        for (std::shared_ptr<GdiObject>& slot : PairOf(handle).slots)
            if (slot.get() == handle)
                slot.reset();
        for (std::shared_ptr<GdiObject>& kept : m_pushedOut)
            if (kept.get() == handle)
                kept.reset();
    }

private:
    struct Pair {
        std::shared_ptr<GdiObject> slots[2];
        int lastUsed = 0;
    };
    Pair& PairOf(HGDIOBJ handle)
    {
        const auto value = reinterpret_cast<uintptr_t>(handle);
        return m_pairs[(value >> 4 ^ value >> 10) % m_pairs.size()];
    }

    std::array<Pair, 64> m_pairs;
    std::array<std::shared_ptr<GdiObject>, 4> m_pushedOut;
    size_t m_next = 0;
};

Recent& ThisThread()
{
    // Read straight from the thread's static block, not through a call each time: this library
    // is always linked with the program, never opened at run time.
    __attribute__((tls_model("initial-exec"))) thread_local Recent recent;
    return recent;
}

// Fills the slot from the table; null when the handle names no live object. Kept out of line, so
// the common case below stays a few instructions in its caller.
__attribute__((noinline)) std::shared_ptr<GdiObject>* FoundInTable(HGDIOBJ handle, std::shared_ptr<GdiObject>& slot)
{
    std::shared_ptr<GdiObject> object;
    {
        HandleTable& table = Table();
        std::lock_guard guard(table.lock);
        auto it = table.objects.find(handle);
        if (it == table.objects.end())
            return nullptr;
        object = it->second;
    }
    ThisThread().Put(slot, std::move(object));
    return &slot;
}

// The slot holding the live object behind the handle, filled from the table when needed; null
// when the handle names no live object.
std::shared_ptr<GdiObject>* Found(HGDIOBJ handle)
{
    if (!handle)
        return nullptr;
    std::shared_ptr<GdiObject>& slot = ThisThread().Slot(handle);
    // The slot's reference keeps the object, so its address cannot name another object meanwhile.
    if (slot.get() == handle && slot->Registered())
        return &slot;
    return FoundInTable(handle, slot);
}

}  // namespace

std::shared_ptr<BitmapObject> BitmapObject::Create(int width, int height, bool bottomUp)
{
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767)
        return nullptr;
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    auto* bits = static_cast<uint8_t*>(std::calloc(rowBytes, static_cast<size_t>(height)));
    if (!bits)
        return nullptr;
    const int stride = static_cast<int>(rowBytes);
    uint8_t* first = bottomUp ? bits + rowBytes * (height - 1) : bits;
    CairoPtr<cairo_surface_t> surface(cairo_image_surface_create_for_data(first, CAIRO_FORMAT_ARGB32, width, height,
                                                                          bottomUp ? -stride : stride));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        std::free(bits);
        return nullptr;
    }
    std::shared_ptr<BitmapObject> bitmap(new BitmapObject);
    bitmap->m_surface = std::move(surface);
    bitmap->m_bits = bits;
    bitmap->m_width = width;
    bitmap->m_height = height;
    bitmap->m_rowStep = bottomUp ? -stride : stride;
    return bitmap;
}

BitmapObject::~BitmapObject()
{
    // Finished before the pixels go: a surface still referenced elsewhere must not touch them.
    cairo_surface_finish(m_surface.get());
    m_surface.reset();
    std::free(m_bits);
}

HGDIOBJ RegisterGdiObject(std::shared_ptr<GdiObject> object)
{
    if (!object)
        return nullptr;
    HGDIOBJ handle = object.get();
    object->SetRegistered(true);
    // The thread that makes an object is the one that uses it next (a clip region is combined and
    // selected at once): it finds it without the lock.
    Recent& recent = ThisThread();
    recent.Put(recent.Slot(handle), object);
    HandleTable& table = Table();
    std::lock_guard guard(table.lock);
    table.objects.emplace(handle, std::move(object));
    return handle;
}

std::shared_ptr<GdiObject> FindGdiObject(HGDIOBJ handle)
{
    const std::shared_ptr<GdiObject>* found = Found(handle);
    return found ? *found : nullptr;
}

GdiObject* PeekGdiObject(HGDIOBJ handle)
{
    const std::shared_ptr<GdiObject>* found = Found(handle);
    return found ? found->get() : nullptr;
}

bool UnregisterGdiObject(HGDIOBJ handle)
{
    std::shared_ptr<GdiObject> doomed;  // released after the lock: a destructor may take it again
    {
        HandleTable& table = Table();
        std::lock_guard guard(table.lock);
        auto it = table.objects.find(handle);
        if (it == table.objects.end() || it->second->IsStock())
            return false;
        doomed = std::move(it->second);
        doomed->SetRegistered(false);
        table.objects.erase(it);
    }
    // Deleted on the thread that drew with it (the usual case): its memory goes now, not when the
    // slot is next reused. Another thread's slot lets it go when that thread looks up again.
    ThisThread().Forget(handle);
    return true;
}

bool IsStockObject(HGDIOBJ handle)
{
    const std::shared_ptr<GdiObject> object = FindGdiObject(handle);
    return object && object->IsStock();
}

HGDIOBJ RegisterStockObject(std::shared_ptr<GdiObject> object)
{
    if (object)
        object->SetStock();
    return RegisterGdiObject(std::move(object));
}

}  // namespace platform
