#pragma once
// The code addresses the program has handed to one owner (callbacks, thread bodies, task
// functions). A pointer read back from a state block is only ever called when it names one
// of them, so a damaged block cannot send the program into arbitrary code.

template <typename Fn, int Capacity = 64>
struct KnownEntries {
    Fn entries[Capacity];
    int count;
};

template <typename Fn, int Capacity>
int KnownEntryHas(const KnownEntries<Fn, Capacity> &set, Fn fn)
{
    for (int i = 0; i < set.count; i++)
        if (set.entries[i] == fn) return 1;
    return 0;
}

// 1 when the entry is known afterwards, 0 for a null entry or a full set.
template <typename Fn, int Capacity>
int KnownEntryAdd(KnownEntries<Fn, Capacity> &set, Fn fn)
{
    if (!fn) return 0;
    if (KnownEntryHas(set, fn)) return 1;
    if (set.count == Capacity) return 0;
    set.entries[set.count++] = fn;
    return 1;
}
