// The system-call library's file entries on host files, and the file and card
// entries without effect, called in one sequence against a temporary host folder.
#include "quon/kernel/kernel.h"
#include "quon/libapi/libapi_files.h"
#include "quon/libcard/libcard.h"
#include "tests/files/host_fixture.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

// One table of steps calls the file and card entries in order and compares each answer as text.
// The steps are lambdas that share a descriptor, a read buffer and a directory entry by reference,
// so a file opened in one step is written, read and closed by later ones, and the order of the
// table matters. Card events add words to g_events, which is not cleared once the steps begin, so
// the last step reads the whole sequence.
static std::string g_events;
static void card_io_event(void)
{
    g_events += "io ";
}
static void card_event(void)
{
    g_events += "card ";
}

class LibraryEntries : public HostFiles {
  protected:
    uint32_t events[4];
    void SetUp() override
    {
        HostFiles::SetUp();
        events[0] = RegisterEvent(EVENT_CARD_IO, 4, EVENT_MODE_HANDLER, card_io_event);
        events[1] = RegisterEvent(EVENT_CARD_IO, 0x100, EVENT_MODE_HANDLER, card_io_event);
        events[2] = RegisterEvent(EVENT_CARD, 4, EVENT_MODE_HANDLER, card_event);
        events[3] = RegisterEvent(EVENT_CARD, 0x100, EVENT_MODE_HANDLER, card_event);
        for (uint32_t d : events) ASSERT_EQ(ActivateEvent(d), 1);
        g_events.clear();
    }
    void TearDown() override
    {
        for (uint32_t d : events) UnregisterEvent(d);
    }
};

static std::string text(int64_t v)
{
    return std::to_string(v);
}

static std::string host_file(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    // An empty file still gives an empty string: inserting no characters sets the failure flag on
    // s, not on in. The substitute text therefore stands for a file that could not be opened.
    return in ? s.str() : "<missing>";
}

TEST_F(LibraryEntries, EachEntryDoesWhatItsOperationDoes)
{
    int fd = -1;
    // Zeroed and longer than the three bytes read into it, so the text is terminated when it is
    // joined to the count.
    char got[8] = {};
    HostDirEntry entry = {};
    // 0x11 is the 17 that the later status step expects; the 0x13 given to Quon_CardEcho in
    // between would show as 19 if it were kept.
    Quon_CardRequest(0x11); // a known last channel, which the entries without effect keep
    // The request raises events of its own, which must not count among those of the transfers.
    g_events.clear();
    struct Step {
        const char *entry;
        std::function<std::string()> call;
        std::string want;
    } steps[] = {
        // An asynchronous card descriptor shows that the calls reach the same host descriptor.
        {"libapi_open",
         [&] {
             fd = libapi_open("bu00:SAVE", HOST_OPEN_CREATE | HOST_OPEN_READ | HOST_OPEN_ASYNC);
             return std::string(fd >= 0 ? "open" : "failed");
         },
         "open"},
        {"libapi_write",
         [&] {
             // The event has arrived by the time the write returns, so g_events already holds one
             // word.
             std::string n = text(libapi_write(fd, "abcdef", 6));
             return n + " " + g_events;
         },
         "6 io "},
        {"libapi_lseek", [&] { return text(libapi_lseek(fd, -4, 2)); }, "2"},
        {"libapi_read",
         [&] {
             // The seek to 4 before the end of 6 bytes put the position at 2, so the three bytes
             // from there are cde.
             std::string n = text(libapi_read(fd, got, 3));
             return n + " " + got;
         },
         "3 cde"},
        {"libapi_close", [&] { return text(libapi_close(fd)); }, "0"},
        {"the written file", [&] { return host_file(Root() / "bu00" / "SAVE"); }, "abcdef"},
        {"libapi_open of a second file", [&] { return text(libapi_close(libapi_open("bu00:LOG", HOST_OPEN_CREATE))); },
         "0"},
        {"libapi_findfirst",
         [&] {
             // LOG was created and closed unwritten, so it has size 0, and it comes before SAVE in
             // byte order.
             HostDirEntry *e = libapi_findfirst("bu00:*", &entry);
             return e == &entry ? std::string(entry.name) + ":" + text(entry.size) : "none";
         },
         "LOG:0"},
        {"libapi_findnext",
         [&] {
             HostDirEntry *e = libapi_findnext(&entry);
             return e == &entry ? std::string(entry.name) + ":" + text(entry.size) : "none";
         },
         "SAVE:6"},
        {"libapi_findnext at the end", [&] { return libapi_findnext(&entry) ? "more" : "end"; }, "end"},
        {"libapi_remove",
         [&] {
             // Kept as a statement of its own: the operands of + may be evaluated in either order,
             // and the removal must come before fs::exists asks.
             std::string removed = text(libapi_remove("bu00:SAVE"));
             return removed + (fs::exists(Root() / "bu00" / "SAVE") ? " kept" : " gone");
         },
         "1 gone"},
        {"libapi_remove of a missing file", [&] { return text(libapi_remove("bu00:SAVE")); }, "0"},
        {"libapi_open without create", [&] { return text(libapi_open("bu00:SAVE", HOST_OPEN_READ)); }, "-1"},
        {"quon_file_noop", [] { return text(quon_file_noop()); }, "0"},
        {"libapi_file_noop", [] { return text(libapi_file_noop()); }, "0"},
        {"libapi_noop", [] { return text(libapi_noop()); }, "0"},
        {"quon_file_refuse", [] { return text(quon_file_refuse()); }, "-1"},
        {"Quon_CardOkA", [] { return text(Quon_CardOkA()); }, "1"},
        {"Quon_CardOkB", [] { return text(Quon_CardOkB()); }, "1"},
        {"Quon_CardOkC", [] { return text(Quon_CardOkC()); }, "1"},
        {"Quon_CardOkD", [] { return text(Quon_CardOkD()); }, "1"},
        {"Quon_CardIdleA", [] { return Quon_CardIdleA(), "done"; }, "done"},
        {"Quon_CardIdleB", [] { return Quon_CardIdleB(), "done"; }, "done"},
        {"Quon_CardIdleC", [] { return Quon_CardIdleC(), "done"; }, "done"},
        {"Quon_CardEcho", [] { return text(Quon_CardEcho(-7)); }, "-7"},
        {"Quon_CardEcho of a channel", [] { return text(Quon_CardEcho(0x13)); }, "19"},
        {"the last channel after them", [] { return text(Quon_CardStatus()); }, "17"},
        {"the events raised: one for each transfer", [] { return g_events; }, "io io "},
    };
    for (const Step &s : steps) EXPECT_EQ(s.call(), s.want) << s.entry;
}
