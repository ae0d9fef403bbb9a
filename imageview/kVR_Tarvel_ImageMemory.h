#ifndef KVR_TARVEL_IMAGEMEMORY_H
#define KVR_TARVEL_IMAGEMEMORY_H

#include <QtGlobal>

#include <functional>
#include <memory>

class kVR_Tarvel_ImageMatcher;

// The memory budget of the decoded images of the image views. A view that
// is shown always holds its image; beyond those, views hold theirs while the
// images of all views fit the budget, and the views shown least recently
// give theirs back first (kVR_Tarvel_ImageMatcher::releaseImage); such a view
// reads its image again when it is shown. GUI thread only.
namespace kVR_Tarvel_ImageMemory {

// The machine's physical memory in bytes (0 where it cannot be told).
qint64 physicalMemory();
// A thirty-second of the physical memory, at least 128 MiB and at most
// 512 MiB (256 MiB where the memory cannot be told).
qint64 defaultBudget();
// The default budget of a machine of that much physical memory (0: unknown).
qint64 budgetFor(qint64 physical);
// The budget in force; a negative value sets the default again.
qint64 budget();
void setBudget(qint64 bytes);

// The view holds its image or was shown: it becomes the most recent one,
// and the least recent views not shown give their images back until all
// fit the budget.
void held(kVR_Tarvel_ImageMatcher *view);
// Gives images back until all fit the budget (after a view was hidden).
void trim();
// The view's image arrived and waits for the tabs before it (a window takes
// a batch's images in tab order): its pixels count in the budget until it
// is taken in or dropped, and the least recent views give theirs back to
// make room.
void arrivalWaits(kVR_Tarvel_ImageMatcher *view);
void arrivalTaken(kVR_Tarvel_ImageMatcher *view);
// The view is going away.
void forget(kVR_Tarvel_ImageMatcher *view);

// Blocks of a decoded image's size are taken from the system and given
// back to it as a whole when freed, whichever thread made them. Without it
// the C library learns from every freed image to keep blocks of that size in
// the heaps of the load threads, where freed images stay resident. Smaller
// blocks (a window's display images) stay in the heaps, which keep up to
// heapKeptBytes free at their end for the next ones instead of handing
// every freed page back. The threads share at most mostHeaps() heaps: the
// C library would otherwise make up to eight per processor as threads come
// and go (the load threads, the renderings), each keeping up to
// heapKeptBytes free and what its threads' long-lived allocations pin
// between freed blocks. Called once as the program starts, before it
// starts threads: the C library takes the bound only until it has made its
// ninth heap. True where it is set.
bool setUpAllocator();
int mostHeaps();
// The size from which a block is taken from the system directly.
constexpr qint64 directBlockBytes = 4 * 1024 * 1024;
constexpr qint64 heapKeptBytes = 16 * 1024 * 1024;

// A load has decoded pixels of that many bytes that no view has taken in
// yet (a negative count: fewer, taken in or dropped). They count in the
// budget from then on, so that the views shown least recently give theirs
// back while the loads decode, not only once their images arrive: the
// pixels of the loads under way no longer come on top of the budget. Any
// thread; the giving back runs on the GUI thread soon after.
void loadsDecode(qint64 bytes);

// The decoded bytes the views hold now, and the views that hold any.
// Arrivals that wait are not among them: waitingBytes; nor the pixels of
// the loads under way: decodingBytes.
qint64 heldBytes();
qint64 waitingBytes();
qint64 decodingBytes();
int viewsHolding();
// How many images were given back so far.
int releases();

// Lets go of a reference to a decoded image (or anything else large) on a
// thread of its own: when it is the last one, the pixels are freed there
// and the GUI thread does not wait for the system to take the pages back.
// Any thread; the references are let go of in the order they came. The
// thread stays a moment for more once it is done, then ends.
void letGoLater(std::shared_ptr<const void> held);
// Runs a short job on that thread, in order with the references handed
// over (a job that keeps the GUI thread from unpacking what a tab shows).
// The job touches only what it holds: the program may be ending when it
// runs.
void runLater(std::function<void()> job);
// Waits until every reference handed to letGoLater, and every job handed
// to runLater, so far is done with.
void waitForLetGo();
// How many references and jobs the thread has done with, and how many of
// the references were the last one of what they held (freed on that
// thread).
int letGoCount();
int freedByLetGo();
// The threads started for it so far, whether one runs now, and how long it
// waits for more once it has let go of everything (1 s unless set; for
// tests).
int letGoThreadsStarted();
bool letGoThreadRuns();
void setLetGoLinger(int ms);

} // namespace kVR_Tarvel_ImageMemory

#endif
