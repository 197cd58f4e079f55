// Progress of a background task. While a CTaskProgress lives on the task's worker, the blocks
// the open image reads and writes are counted (CIsoProgress), and the window's bar shows them
// as a percentage of the blocks the task is expected to move; the Cancel button beside the bar
// asks the running operation to stop at its next block.
#pragma once

#include "operations/iso_progress.h"

#include <cstdint>
#include <string>
#include <vector>

class CIsoOperations;
class CZUNA_UMDDlg;

class CTaskProgress
{
public:
    // On the worker, with the image of a_dlg.m_iso open.
    CTaskProgress(CZUNA_UMDDlg& a_dlg, uint64_t a_uBlocks);
    ~CTaskProgress();
    CTaskProgress(const CTaskProgress&) = delete;
    CTaskProgress& operator=(const CTaskProgress&) = delete;

private:
    CZUNA_UMDDlg& m_dlg;
    CIsoProgress m_progress;
};

// Blocks of 2048 bytes that a_uBytes take.
uint64_t BlocksOfBytes(uint64_t a_uBytes);
// Blocks the files under a disk path take: a file, or a folder with everything below it.
uint64_t DiskTreeBlocks(const std::u16string& a_strPath);
// Blocks the named entries of an image directory take, folders with everything below them.
// Leaves m_strError empty.
uint64_t ImageTreeBlocks(CIsoOperations& a_iso, const std::string& a_strDir,
                         const std::vector<std::string>& a_names);
