// A shown view's Lab lists are unpacked once, by a job on another thread or
// by the view when it asks first; either way the view gets whole lists.
#include "LabNumbers.h"

#include "imageview/kVR_Tarvel_LabListUnpacking.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

namespace {

using LabList = kVR_Tarvel_ImageArrival::LabList;
using Lab = QList<kVR_ColorimetryIF::LabColor>;
using view_test::labNumbers;

LabList xyzList(int n, int seed)
{
    std::vector<std::uint16_t> values(std::size_t(3 * n));
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = std::uint16_t((i * 977u + std::size_t(seed) * 131u) % 60000u);
    LabList list;
    list.appendXyz16(values.data(), n);
    return list;
}

// Who comes first: the job (on a thread of its own), the view, or both at
// once; the view always gets the lists whole, made once.
TEST(LabListUnpacking, WhoeverComesFirstUnpacksOnceAndTheViewGetsWholeLists)
{
    const LabList original = xyzList(20000, 1);
    const LabList mapped = xyzList(15000, 2);
    const std::vector<double> wantOriginal = labNumbers(original.toList());
    const std::vector<double> wantMapped = labNumbers(mapped.toList());
    enum Order { JobFirst, ViewFirst, AtOnce };
    for (Order order : {JobFirst, ViewFirst, AtOnce}) {
        for (int round = 0; round < (order == AtOnce ? 20 : 1); ++round) {
            SCOPED_TRACE(int(order));
            kVR_Tarvel_LabListUnpacking unpacking(original, mapped);
            const int before = LabList::unpacks();
            const int beforeHere = LabList::unpacksOnMainThread();
            Lab gotOriginal, gotMapped;
            if (order == JobFirst) {
                std::thread([&] { unpacking.unpack(); }).join();
                unpacking.take(gotOriginal, gotMapped);
                // Nothing is left to do for a late job.
                std::thread([&] { unpacking.unpack(); }).join();
                EXPECT_EQ(LabList::unpacksOnMainThread(), beforeHere);
            } else if (order == ViewFirst) {
                unpacking.take(gotOriginal, gotMapped);
                std::thread([&] { unpacking.unpack(); }).join();
                EXPECT_EQ(LabList::unpacksOnMainThread() - beforeHere, 2);
            } else {
                std::thread job([&] { unpacking.unpack(); });
                unpacking.take(gotOriginal, gotMapped);
                job.join();
            }
            EXPECT_EQ(LabList::unpacks() - before, 2);
            EXPECT_EQ(labNumbers(gotOriginal), wantOriginal);
            EXPECT_EQ(labNumbers(gotMapped), wantMapped);
        }
    }
}

// A view that lets go before the job runs costs the job nothing; one that
// lets go while the job runs waits for it to end.
TEST(LabListUnpacking, AJobAfterTheViewLetGoDoesNothing)
{
    {
        kVR_Tarvel_LabListUnpacking unpacking(xyzList(1000, 3), xyzList(1000, 4));
        const int before = LabList::unpacks();
        unpacking.abandon();
        std::thread([&] { unpacking.unpack(); }).join();
        EXPECT_EQ(LabList::unpacks(), before);
    }
    for (int round = 0; round < 20; ++round) {
        kVR_Tarvel_LabListUnpacking unpacking(xyzList(20000, 5), xyzList(20000, 6));
        const int before = LabList::unpacks();
        std::thread job([&] { unpacking.unpack(); });
        unpacking.abandon();
        // Returned: the job either never began or has ended.
        const int made = LabList::unpacks() - before;
        job.join();
        EXPECT_EQ(LabList::unpacks() - before, made);
        EXPECT_TRUE(made == 0 || made == 2) << made;
    }
}

} // namespace
