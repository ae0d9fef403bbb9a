#ifndef KVR_TARVEL_IMAGEMEMORY_H
#define KVR_TARVEL_IMAGEMEMORY_H

#include <QtGlobal>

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
// The budget in force; a negative value sets the default again.
qint64 budget();
void setBudget(qint64 bytes);

// The view holds its image or was shown: it becomes the most recent one,
// and the least recent views not shown give their images back until all
// fit the budget.
void held(kVR_Tarvel_ImageMatcher *view);
// Gives images back until all fit the budget (after a view was hidden).
void trim();
// The view is going away.
void forget(kVR_Tarvel_ImageMatcher *view);

// The decoded bytes the views hold now, and the views that hold any.
qint64 heldBytes();
int viewsHolding();
// How many images were given back so far.
int releases();

} // namespace kVR_Tarvel_ImageMemory

#endif
