/*
 * Lowers the process's resident memory by dropping file-backed pages of shared libraries whose
 * names are not in a given set, such as one LoadedLibraries returned earlier. The libraries stay
 * loaded and usable: a dropped page is read from its file again at the next touch.
 * ReleaseLibraryPagesNotIn pins the libraries, gathers their read-only segments, asks the kernel
 * about each page and drops the runs that qualify.
 */
#include "host/system/resident.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace host {

namespace {

// A page's entry in /proc/self/pagemap.
constexpr uint64_t kPresent = uint64_t{1} << 63;
constexpr uint64_t kSwapped = uint64_t{1} << 62;
constexpr uint64_t kFilePage = uint64_t{1} << 61;

struct Range {
    uintptr_t start, end;
};

// Base and name must both match before a loaded object counts as one of those pinned.
struct Held {
    uintptr_t base;
    std::string name;
};

// The main program is reported with an empty name and so stays out of the set. Returning 0 keeps
// the iteration going.
int CollectName(dl_phdr_info* info, size_t, void* data) {
    if (info->dlpi_name && *info->dlpi_name) static_cast<std::set<std::string>*>(data)->insert(info->dlpi_name);
    return 0;
}

struct RangeSearch {
    const std::vector<Held>* held;
    uintptr_t page;
    std::vector<Range> ranges;
};

// Writable segments are passed over, since dropping a private page that was written would lose its
// contents.
int CollectReadOnlySegments(dl_phdr_info* info, size_t, void* data) {
    auto* search = static_cast<RangeSearch*>(data);
    if (!info->dlpi_name) return 0;
    bool mine = false;
    for (const Held& h : *search->held) mine = mine || (h.base == info->dlpi_addr && h.name == info->dlpi_name);
    if (!mine) return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD || (ph.p_flags & PF_W) || ph.p_memsz == 0) continue;
        const uintptr_t begin = info->dlpi_addr + ph.p_vaddr;
        // Widened to whole pages, as madvise needs an aligned start: with 4096-byte pages, 0x1234
        // to 0x2234 becomes 0x1000 to 0x3000.
        const uintptr_t start = begin & ~(search->page - 1);
        const uintptr_t end = (begin + ph.p_memsz + search->page - 1) & ~(search->page - 1);
        search->ranges.push_back({start, end});
    }
    return 0;
}

}  // namespace

std::set<std::string> LoadedLibraries() {
    std::set<std::string> names;
    dl_iterate_phdr(CollectName, &names);
    return names;
}

size_t ReleaseLibraryPagesNotIn(const std::set<std::string>& kept) {
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pageSize <= 0) return 0;
    const auto page = static_cast<uintptr_t>(pageSize);

    // Each library is held while its pages are looked at, so that none is
    // unloaded and its addresses reused for something else meanwhile.
    std::vector<void*> handles;
    std::vector<Held> held;
    for (const std::string& name : LoadedLibraries()) {
        if (kept.count(name)) continue;
        // RTLD_NOLOAD yields a handle only if the library is still loaded, and never loads it
        // anew; each handle adds a reference that the dlclose at the end drops.
        void* h = dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        if (!h) continue;
        handles.push_back(h);
        link_map* map = nullptr;
        if (dlinfo(h, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name) held.push_back({map->l_addr, map->l_name});
    }

    size_t released = 0;
    RangeSearch search{&held, page, {}};
    if (!held.empty()) dl_iterate_phdr(CollectReadOnlySegments, &search);
    const int pagemap = search.ranges.empty() ? -1 : open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (pagemap >= 0) {
        std::vector<uint64_t> entries;
        for (const Range& r : search.ranges) {
            const size_t count = (r.end - r.start) / page;
            entries.assign(count, 0);
            const auto bytes = static_cast<ssize_t>(count * sizeof(uint64_t));
            // The file holds one 8-byte entry for each virtual page, so an address of 0x3000 with
            // 4096-byte pages is entry 3, at byte 24. A short read skips the whole range.
            if (pread(pagemap, entries.data(), bytes, static_cast<off_t>(r.start / page * sizeof(uint64_t))) != bytes)
                continue;
            // Only a page that is there and is still the file's own goes: a
            // page the loader relocated, or one out in swap, is private.
            size_t i = 0;
            while (i < count) {
                const auto clean = [&](size_t k) {
                    return (entries[k] & (kPresent | kSwapped | kFilePage)) == (kPresent | kFilePage);
                };
                if (!clean(i)) {
                    ++i;
                    continue;
                }
                // Neighbouring pages go in one call: if pages 2, 3 and 4 qualify, i is 2, j stops
                // at 5 and three pages are dropped together.
                size_t j = i;
                while (j < count && clean(j)) ++j;
                void* at = reinterpret_cast<void*>(r.start + i * page);
                if (madvise(at, (j - i) * page, MADV_DONTNEED) == 0) released += (j - i) * page;
                i = j;
            }
        }
        close(pagemap);
    }
    for (size_t i = handles.size(); i-- > 0;) dlclose(handles[i]);
    return released;
}

}  // namespace host
