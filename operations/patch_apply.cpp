// Applying a file-pack patch in three passes, so that nothing is written before everything
// that can be checked has been: the patch's own structure, then (when the patch records
// them) the base checksums of the files it replaces, then the writing, block by block.
#include "operations/iso_operations.h"

#include "Common/iso/zuna_iso_interface.h"
#include "operations/iso_engine_access.h"
#include "operations/ops_flag.h"
#include "operations/ops_messages.h"
#include "operations/patch_format.h"
#include "storage/crc32.h"
#include "storage/zuna_memfile.h"
#include "storage/zuna_tempmapfile.h"
#include "storage/zuna_text.h"

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace
{
// Fixed text (not from the table): the base image had the file and the target lacks it.
const char16_t kTextBaseFileMissing[] = u"blockInfo.m_uOldFileCrc32 != 0";

// What the folder records of a patch ask for, found by the first pass.
struct PatchFolderPlan
{
    int64_t m_nBlocksStart = kPatchHeadSize; // where the file blocks begin
    std::vector<std::string> m_create;       // folders the target lacks, parents first
    std::set<std::string> m_named;           // every folder a record names (lower case)
    std::set<std::string> m_new;             // those the target lacks (lower case)

    bool IsNew(const char* a_pszDir) const
    {
        return m_new.count(ZunaAsciiLowerCopy(a_pszDir)) != 0;
    }
};

void RaisePatchMessage(CIsoOperations& a_ops, uint32_t a_nMessage)
{
    if (a_nMessage == kOpsMsgPatchMagic)
        a_ops.SetMessageError(a_nMessage, {kPatchMagicText});
    else
        a_ops.SetMessageError(a_nMessage);
}

// Reads the block header at a_nOffset and checks it again (the patch is outside input and
// is re-read in every pass). Raises the message and returns false on failure.
bool ReadBlockAt(CIsoOperations& a_ops, CZUNA_IFile* a_pPatch, int64_t a_nOffset,
                 FilePackBlockInfo& a_block)
{
    if (!a_pPatch->Seek(a_nOffset) ||
        PatchReadFull(a_pPatch, &a_block, sizeof(a_block)) != sizeof(a_block))
    {
        a_ops.SetMessageError(kOpsMsgReadPatch);
        return false;
    }
    const uint32_t nMessage = PatchCheckBlock(a_block);
    if (nMessage != 0)
    {
        RaisePatchMessage(a_ops, nMessage);
        return false;
    }
    return true;
}

int64_t NextBlockOffset(int64_t a_nOffset, const FilePackBlockInfo& a_block)
{
    return a_nOffset + kPatchBlockInfoSize + a_block.m_uDataSize;
}

// "写补丁失败" in front of the text the write step left.
void PrefixWritePatchFailed(CIsoOperations& a_ops)
{
    std::u16string strText = ZunaFormat(a_ops.GetMessageText(kOpsMsgWritePatch), {});
    strText.append(a_ops.m_strError.GetString(), static_cast<size_t>(a_ops.m_strError.GetLength()));
    a_ops.m_strError.Assign(strText);
}

std::u16string BlockDisplayPath(const FilePackBlockInfo& a_block)
{
    return ZunaFormat(u"%hs/%hs", {a_block.m_szDir, a_block.m_szName});
}

// What the write pass would find wrong with a block without reading any file data: its data
// must lie inside the patch file, and the write step's own rules must hold (the name rule,
// the directory, the size, the name's length, and no directory of that name). Failures read
// as they would when writing. Nothing is written.
bool CheckBlockWritable(CIsoOperations& a_ops, CZUNA_IFile* a_pPatch, int64_t a_nOffset,
                        const FilePackBlockInfo& a_block, const PatchFolderPlan& a_plan)
{
    // A folder the patch creates is empty: its files are new.
    const bool bNewDir = a_plan.IsNew(a_block.m_szDir);
    CZUNA_TempMapFile data;
    if (!data.OpenWindow(a_pPatch, a_nOffset + kPatchBlockInfoSize, a_block.m_uDataSize))
    {
        a_ops.SetMessageError(kOpsMsgTempFile);
        return false;
    }
    IsoDirRecord dir;
    if (!CIsoOperations::IsValidName(a_block.m_szName))
        a_ops.SetMessageError(kOpsMsgBadFileName, {a_block.m_szName});
    else if (!bNewDir && !a_ops.FindDir(a_block.m_szDir, dir))
    {
        // FindDir has set the text.
    }
    else if (a_block.m_uDataSize > static_cast<uint32_t>(kIsoMax32))
        a_ops.SetMessageError(kOpsMsgFileSize, {BlockDisplayPath(a_block)});
    else if (std::strlen(a_block.m_szName) > kPatchMaxNameLength)
        a_ops.SetMessageError(kOpsMsgNameTooLong, {a_block.m_szName});
    else if (bNewDir)
        return true;
    else
    {
        IsoDirRecord rec;
        if (IsoEngineAccess::Engine(a_ops)->FindEntry(dir, a_block.m_szName, rec) < 0)
        {
            // A new file: the lookup's "not found" is expected and must not show up later.
            IsoEngineAccess::Engine(a_ops)->ClearLastError();
            return true;
        }
        if (!DirEntIsDir(rec))
            return true;
        a_ops.SetMessageError(kOpsMsgNameIsDirectory, {BlockDisplayPath(a_block)});
    }
    PrefixWritePatchFailed(a_ops);
    return false;
}

// A checksum record after the declared size (writers since it was added append one) must
// match the blocks: a changed byte of file data is found before anything is written.
bool CheckTrailer(CIsoOperations& a_ops, CZUNA_IFile* a_pPatch, const FilePackHead& a_head)
{
    FilePackTrailer trailer;
    switch (PatchReadTrailer(a_pPatch, a_head, trailer))
    {
    case PatchTrailerKind::None:
        return true;
    case PatchTrailerKind::Damaged:
        a_ops.SetMessageError(kOpsMsgPatchTrailer);
        return false;
    case PatchTrailerKind::Sound:
        break;
    }
    CCrc32 crc;
    uint32_t uCrc = crc.Update(nullptr, 0);
    std::vector<uint8_t> piece(kPatchPieceSize);
    if (!a_pPatch->Seek(kPatchHeadSize))
    {
        a_ops.SetMessageError(kOpsMsgReadPatch);
        return false;
    }
    for (int64_t nLeft = a_head.m_nSize - kPatchHeadSize; nLeft > 0;)
    {
        const uint32_t uPiece = nLeft < static_cast<int64_t>(piece.size())
                                    ? static_cast<uint32_t>(nLeft)
                                    : kPatchPieceSize;
        if (PatchReadFull(a_pPatch, piece.data(), uPiece) != uPiece)
        {
            a_ops.SetMessageError(kOpsMsgReadPatch);
            return false;
        }
        uCrc = crc.Update(piece.data(), uPiece);
        nLeft -= uPiece;
    }
    if (uCrc != trailer.m_uBlocksCrc)
    {
        a_ops.SetMessageError(kOpsMsgPatchContentCrc, {uCrc, trailer.m_uBlocksCrc});
        return false;
    }
    return true;
}

// "dir/name" as the image looks it up (ASCII case ignored), to find a file written twice.
std::string BlockKey(const FilePackBlockInfo& a_block)
{
    std::string strKey = std::string(a_block.m_szDir) + "/" + a_block.m_szName;
    for (char& c : strKey)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return strKey;
}

// The folder records of a "1.1" patch, from the end of the header to the first block: each
// sound, named once, its parent in the target or named before it; a folder the target has
// already is kept, a file where a folder goes is refused. Nothing is written.
bool CheckFolderRecords(CIsoOperations& a_ops, CZUNA_IFile* a_pPatch, const FilePackHead& a_head,
                        PatchFolderPlan& a_plan)
{
    int64_t nOffset = kPatchHeadSize;
    int32_t nRecord = 0;
    while (nOffset + 2 <= a_head.m_nSize)
    {
        uint16_t uSize = 0;
        if (!a_pPatch->Seek(nOffset) || PatchReadFull(a_pPatch, &uSize, 2) != 2)
        {
            a_ops.SetMessageError(kOpsMsgReadPatch);
            return false;
        }
        if (uSize != kPatchFolderInfoSize)
            break;
        ++nRecord;
        FilePackFolderInfo folder;
        if (nOffset + kPatchFolderInfoSize > a_head.m_nSize || !a_pPatch->Seek(nOffset) ||
            PatchReadFull(a_pPatch, &folder, sizeof(folder)) != sizeof(folder) ||
            !PatchFolderSound(folder))
        {
            a_ops.SetMessageError(kOpsMsgPatchFolderRecord, {nRecord});
            return false;
        }
        nOffset += kPatchFolderInfoSize;
        const std::string strPath = folder.m_szPath;
        const std::string strKey = ZunaAsciiLowerCopy(strPath);
        const size_t nSlash = strPath.rfind('/');
        const std::string strParent = strPath.substr(0, nSlash);
        const std::string strName = strPath.substr(nSlash + 1);
        if (!a_plan.m_named.insert(strKey).second)
        {
            a_ops.SetMessageError(kOpsMsgPatchFolderRecord, {nRecord});
            return false;
        }
        // The refusals below: a folder the image cannot take.
        if (!CIsoOperations::IsValidName(strName.c_str()))
        {
            a_ops.m_patchFailure = IsoPatchFailure::Refused;
            a_ops.SetMessageError(kOpsMsgBadDirName, {strName});
            PrefixWritePatchFailed(a_ops);
            return false;
        }
        if (a_plan.IsNew(strParent.c_str()))
        {
            a_plan.m_new.insert(strKey);
            a_plan.m_create.push_back(strPath);
            continue;
        }
        // A parent named later, or one the target lacks, is found missing here.
        IsoDirRecord parent;
        if (!a_ops.FindDir(strParent.c_str(), parent))
        {
            a_ops.m_patchFailure = IsoPatchFailure::Refused;
            PrefixWritePatchFailed(a_ops);
            return false;
        }
        IsoDirRecord found;
        if (!a_ops.LocateEntry(found, strParent.c_str(), strName.c_str()))
        {
            a_ops.m_strError.Clear();
            a_plan.m_new.insert(strKey);
            a_plan.m_create.push_back(strPath);
        }
        else if (!DirEntIsDir(found))
        {
            a_ops.m_patchFailure = IsoPatchFailure::Refused;
            a_ops.SetMessageError(kOpsMsgPatchFolderIsFile, {strPath});
            PrefixWritePatchFailed(a_ops);
            return false;
        }
        // A folder the target has already: kept as it is.
    }
    a_plan.m_nBlocksStart = nOffset;
    return true;
}

// Pass 1: the header and every block header. Nothing is written.
bool CheckPatch(CIsoOperations& a_ops, CZUNA_IFile* a_pPatch, FilePackHead& a_head,
                PatchFolderPlan& a_plan)
{
    // A patch that does not hold together, unless a check below says otherwise.
    a_ops.m_patchFailure = IsoPatchFailure::PatchDamaged;
    if (a_pPatch == nullptr || !a_pPatch->Seek(0) ||
        PatchReadFull(a_pPatch, &a_head, sizeof(a_head)) != sizeof(a_head))
    {
        a_ops.SetMessageError(kOpsMsgPatchInfo);
        return false;
    }
    const uint32_t nMessage = PatchCheckHead(a_head, a_pPatch->GetSize());
    if (nMessage != 0)
    {
        RaisePatchMessage(a_ops, nMessage);
        return false;
    }
    if (!a_ops.IsImageOpen())
    {
        a_ops.m_patchFailure = IsoPatchFailure::ImageNotOpen;
        a_ops.SetMessageError(kOpsMsgGetHead);
        return false;
    }
    a_ops.m_patchFailure = IsoPatchFailure::PatchDamaged;
    // Flags this reader does not know may change what the blocks mean.
    if ((a_head.m_uFlags & ~kPatchKnownFlags) != 0)
    {
        a_ops.SetMessageError(kOpsMsgPatchFlags, {a_head.m_uFlags});
        return false;
    }
    if (!PatchFitsImage(a_head, IsoEngineAccess::Engine(a_ops)->PvdBytes()))
    {
        a_ops.m_patchFailure = IsoPatchFailure::NotSameGame;
        a_ops.SetMessageError(kOpsMsgPatchNotForImage);
        return false;
    }
    if (PatchHasFolders(a_head) && !CheckFolderRecords(a_ops, a_pPatch, a_head, a_plan))
        return false;
    int64_t nBlocks = 0;
    std::set<std::string> files;
    FilePackBlockInfo block;
    for (int64_t nOffset = a_plan.m_nBlocksStart; nOffset < a_head.m_nSize;
         nOffset = NextBlockOffset(nOffset, block))
    {
        ++nBlocks;
        // Every block lies inside the declared size: what follows it is no block.
        const bool bHeadInside = nOffset + kPatchBlockInfoSize <= a_head.m_nSize;
        if (bHeadInside && !ReadBlockAt(a_ops, a_pPatch, nOffset, block))
            return false;
        if (!bHeadInside || NextBlockOffset(nOffset, block) > a_head.m_nSize)
        {
            a_ops.SetMessageError(kOpsMsgPatchPastSize, {static_cast<long long>(nBlocks)});
            return false;
        }
        // A second block of one file would be written over the first: which one counts is
        // a guess, so neither is.
        if (!files.insert(BlockKey(block)).second)
        {
            a_ops.SetMessageError(kOpsMsgPatchTwice, {block.m_szDir, block.m_szName});
            return false;
        }
    }
    if (nBlocks != a_head.m_nFileCount)
    {
        a_ops.SetMessageError(kOpsMsgPatchFileCount);
        return false;
    }
    if (!CheckTrailer(a_ops, a_pPatch, a_head))
        return false;
    // Every block is checked against what writing it would refuse, so that a patch that
    // cannot be applied whole is refused before its first block is written.
    a_ops.m_patchFailure = IsoPatchFailure::Refused;
    for (int64_t nOffset = a_plan.m_nBlocksStart; nOffset < a_head.m_nSize;
         nOffset = NextBlockOffset(nOffset, block))
    {
        if (!ReadBlockAt(a_ops, a_pPatch, nOffset, block) ||
            !CheckBlockWritable(a_ops, a_pPatch, nOffset, block, a_plan))
            return false;
    }
    return true;
}

// CRC-32 of a whole file of the image, read in pieces through one buffer.
bool ImageFileCrc(CZUNA_ISO_Interface& a_engine, const ISO_DirEnt& a_rec, uint32_t& a_uCrc)
{
    CZUNA_memFile piece(2048);
    CCrc32 crc;
    a_uCrc = 0;
    uint32_t uOffset = 0;
    uint32_t uRemaining = DirEntSizeU(a_rec);
    while (uRemaining > 0)
    {
        const uint32_t uPiece = uRemaining < kPatchPieceSize ? uRemaining : kPatchPieceSize;
        // Offsets past 2 GiB turn negative here, which the engine refuses.
        if (!a_engine.ReadFileData(a_rec, static_cast<int32_t>(uPiece),
                                   static_cast<int32_t>(uOffset), &piece))
            return false;
        a_uCrc = crc.Update(piece.GetData(), uPiece);
        piece.Seek(0);
        uOffset += uPiece;
        uRemaining -= uPiece;
    }
    return true;
}

// Pass 2: every file the patch replaces is still the base image's version. Nothing is written.
bool CheckTargetFiles(CIsoOperations& a_ops, CZUNA_IFile* a_pPatch, const FilePackHead& a_head,
                      const PatchFolderPlan& a_plan)
{
    FilePackBlockInfo block;
    for (int64_t nOffset = a_plan.m_nBlocksStart; nOffset < a_head.m_nSize;
         nOffset = NextBlockOffset(nOffset, block))
    {
        if (!ReadBlockAt(a_ops, a_pPatch, nOffset, block))
            return false;
        // A file in a folder the patch creates: the base image cannot have had it.
        if (a_plan.IsNew(block.m_szDir))
        {
            if (block.m_uOldFileCrc32 != 0)
            {
                a_ops.SetError(kTextBaseFileMissing);
                return false;
            }
            continue;
        }
        IsoDirRecord dir;
        if (!a_ops.FindDir(block.m_szDir, dir))
            return false;
        IsoDirRecord rec;
        if (IsoEngineAccess::Engine(a_ops)->FindEntry(dir, block.m_szName, rec) < 0)
        {
            if (block.m_uOldFileCrc32 != 0)
            {
                a_ops.m_patchFailure = IsoPatchFailure::BaseFileChanged;
                a_ops.SetError(kTextBaseFileMissing);
                return false;
            }
            // A new file: the lookup's "not found" is expected and must not show up later.
            IsoEngineAccess::Engine(a_ops)->ClearLastError();
            continue;
        }
        uint32_t uCrc = 0;
        if (!ImageFileCrc(*IsoEngineAccess::Engine(a_ops), rec, uCrc))
            return false;
        if (uCrc != block.m_uOldFileCrc32)
        {
            a_ops.m_patchFailure = IsoPatchFailure::BaseFileChanged;
            a_ops.SetMessageError(kOpsMsgCrcMismatch,
                                  {block.m_szDir, block.m_szName, uCrc, block.m_uOldFileCrc32});
            return false;
        }
    }
    return true;
}
} // namespace

int32_t CIsoOperations::ApplyPatchStep(CZUNA_IFile* a_pPatch, int32_t* a_pImageModified)
{
    int32_t* pModified = FlagOrDummy(a_pImageModified);
    *pModified = 0;
    SetError(u"");

    // A check that fails says which kind of failure it is; any other is Other.
    m_patchFailure = IsoPatchFailure::Other;
    FilePackHead head;
    PatchFolderPlan plan;
    if (!CheckPatch(*this, a_pPatch, head, plan))
        return 0;
    m_patchFailure = IsoPatchFailure::Other;
    if ((head.m_uFlags & kPatchFlagBaseCrc) != 0 && !CheckTargetFiles(*this, a_pPatch, head, plan))
        return 0;
    m_patchFailure = IsoPatchFailure::Other;

    // Pass 3: writing. The new folders first, parents before their children, then the files;
    // each block is one complete write of one file.
    for (const std::string& strPath : plan.m_create)
    {
        const size_t nSlash = strPath.rfind('/');
        int32_t nWriteStarted = 0;
        if (!CreateDir(&nWriteStarted, strPath.substr(0, nSlash).c_str(),
                       strPath.c_str() + nSlash + 1))
        {
            if (nWriteStarted != 0)
                *pModified = 1;
            PrefixWritePatchFailed(*this);
            return 0;
        }
        *pModified = 1;
    }
    FilePackBlockInfo block;
    for (int64_t nOffset = plan.m_nBlocksStart; nOffset < head.m_nSize;
         nOffset = NextBlockOffset(nOffset, block))
    {
        if (!ReadBlockAt(*this, a_pPatch, nOffset, block))
            return 0;
        // The block's data, read straight from the patch; it may end exactly at its end.
        CZUNA_TempMapFile data;
        if (!data.OpenWindow(a_pPatch, nOffset + kPatchBlockInfoSize, block.m_uDataSize))
        {
            SetMessageError(kOpsMsgTempFile);
            return 0;
        }
        const std::u16string strDisplay = BlockDisplayPath(block);
        int32_t nWriteStarted = 0;
        if (!WriteFileToImage(&nWriteStarted, strDisplay.c_str(), &data, block.m_szName,
                              block.m_szDir, 0, 1, block.m_Date))
        {
            if (nWriteStarted != 0)
                *pModified = 1;
            PrefixWritePatchFailed(*this);
            return 0;
        }
        // Stays 1 for the rest of the run: any later failure leaves the image half patched.
        *pModified = 1;
    }
    m_patchFailure = IsoPatchFailure::None;
    return 1;
}
