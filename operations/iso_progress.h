// CIsoProgress: while it lives, counts the blocks the images of some operations objects read,
// write and verify, for a progress display on another thread. The objects keep their open
// image for its lifetime and outlive it; opening another image in one of them stops its count.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

class CIsoOperations;
struct ZunaSectorCounter;

class CIsoProgress
{
public:
    explicit CIsoProgress(std::initializer_list<CIsoOperations*> a_ops);
    ~CIsoProgress();
    CIsoProgress(const CIsoProgress&) = delete;
    CIsoProgress& operator=(const CIsoProgress&) = delete;

    // Blocks read and written since the start, over all the objects; any thread may ask.
    uint64_t Done() const;
    // Asks the running operation to stop; any thread may call it. The operation stops at the
    // next block it would read or write, and a writing one puts the image back as it was and
    // fails with kOpsMsgCancelled. The request stays for the lifetime of this object.
    void RequestCancel();

private:
    std::unique_ptr<ZunaSectorCounter> m_pCounter;
    std::vector<CIsoOperations*> m_ops;
};
