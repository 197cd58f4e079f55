// Making a file-pack patch: the modified image (this object) is walked from the root and
// compared, directory by directory and file by file, with the base image (another object).
// Files are compared and checksummed in pieces, so images of any size take bounded memory.
#include "operations/iso_engine_access.h"
#include "operations/iso_operations.h"

#include "Common/iso/zuna_iso_interface.h"
#include "operations/ops_messages.h"
#include "operations/patch_format.h"
#include "storage/crc32.h"
#include "storage/zuna_memfile.h"
#include "storage/zuna_text.h"

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Files of one directory by lower-cased name, in byte order of the keys.
using PatchFileMap = std::map<std::string, IsoEntryInfo>;

// A failure found through the base image's object becomes this object's text, which is the
// one the caller shows. With a_bEnginePending the base engine's detail is collected first.
void CarryBaseError(CIsoOperations& a_self, CIsoOperations& a_base, bool a_bEnginePending)
{
    if (a_bEnginePending)
        a_base.SetError(u"");
    a_self.m_strError = a_base.m_strError;
}

// A read buffer sized for one piece, so reading a piece never has to grow it.
bool PreparePieceBuffer(CZUNA_memFile& a_buffer)
{
    return a_buffer.SetSize(kPatchPieceSize) && a_buffer.Seek(0);
}

void CopyText(char (&a_field)[kPatchTextSize], const char* a_psz)
{
    std::memset(a_field, 0, sizeof(a_field));
    std::memcpy(a_field, a_psz, std::strlen(a_psz));
}

// The patch stream as the blocks are written into it, one after the other: every byte
// written passes on and into the CRC-32 the trailer records.
class CPatchBlocksStream : public CZUNA_IFile
{
public:
    explicit CPatchBlocksStream(CZUNA_IFile& a_inner) : m_inner(a_inner) {}
    uint32_t Read(void* a_pBuffer, uint32_t a_uCount) override
    {
        return m_inner.Read(a_pBuffer, a_uCount);
    }
    uint32_t Write(const void* a_pBuffer, uint32_t a_uCount) override
    {
        const uint32_t uDone = m_inner.Write(a_pBuffer, a_uCount);
        m_uCrc = m_crc.Update(a_pBuffer, uDone);
        return uDone;
    }
    void Close() override {}
    int64_t GetSize() override { return m_inner.GetSize(); }
    bool SetSize(int64_t) override { return false; }
    int64_t Tell() override { return m_inner.Tell(); }
    // Moving would leave bytes out of the checksum or count them twice.
    bool Seek(int64_t a_nOffset) override { return a_nOffset == m_inner.Tell(); }
    uint32_t GetCrc32() override { return m_uCrc; }
    bool IsOpen() override { return m_inner.IsOpen(); }
    bool CanRead() override { return false; }
    bool CanWrite() override { return m_inner.CanWrite(); }

private:
    CZUNA_IFile& m_inner;
    CCrc32 m_crc;
    uint32_t m_uCrc = CCrc32().Update(nullptr, 0);
};
} // namespace

int32_t CIsoOperations::MakePatch(CIsoOperations* a_pBase, CZUNA_IFile* a_pPatch,
                                  int32_t a_bCheckBaseCrc)
{
    m_patchFailure = IsoPatchFailure::ImageNotOpen;
    if (a_pBase == nullptr || !a_pBase->IsImageOpen())
    {
        SetMessageError(kOpsMsgBaseNotOpen);
        return 0;
    }
    if (!IsImageOpen())
    {
        SetMessageError(kOpsMsgImageNotOpen);
        return 0;
    }
    m_patchFailure = IsoPatchFailure::NotSameGame;
    if (m_pEngine->Type() != a_pBase->m_pEngine->Type())
    {
        SetMessageError(kOpsMsgDifferentKinds);
        return 0;
    }
    if (!PatchSameGame(m_pEngine->PvdBytes(), a_pBase->m_pEngine->PvdBytes()))
    {
        SetMessageError(kOpsMsgDifferentGames);
        return 0;
    }
    // Until the walk says otherwise.
    m_patchFailure = IsoPatchFailure::Other;

    // Folders the base image lacks are named first, so that applying the patch can create
    // them before it writes their files. Without any the patch is a "1.0" patch.
    std::vector<std::string> newFolders;
    m_strError.Clear();
    if (!CollectNewPatchFolders(*a_pBase, "", false, newFolders))
        return 0;

    // The header is written last; a placeholder of zeros holds its place meanwhile.
    FilePackHead head;
    std::memset(&head, 0, sizeof(head));
    const int64_t nStart = a_pPatch != nullptr ? a_pPatch->Tell() : -1;
    if (nStart < 0 || a_pPatch->Write(&head, sizeof(head)) != sizeof(head))
    {
        SetMessageError(kOpsMsgWritePatchHead);
        return 0;
    }
    std::memcpy(head.m_Magic, kPatchMagic, sizeof(head.m_Magic));
    std::memcpy(head.m_Version, newFolders.empty() ? kPatchVersion : kPatchVersionFolders,
                sizeof(head.m_Version));
    head.m_uFlags = a_bCheckBaseCrc ? kPatchFlagBaseCrc : 0;
    std::memcpy(head.m_VolumeDescriptor, m_pEngine->PvdBytes(), sizeof(head.m_VolumeDescriptor));

    // The walk's failures either set a text or leave the engine's detail pending; the latter
    // get a text here, so the detail is shown with this failure and not with a later one.
    m_strError.Clear();
    CPatchBlocksStream blocks(*a_pPatch);
    for (const std::string& strFolder : newFolders)
    {
        const FilePackFolderInfo folder = PatchMakeFolder(strFolder.c_str());
        if (blocks.Write(&folder, sizeof(folder)) != sizeof(folder))
        {
            SetMessageError(kOpsMsgWritePatchFile);
            return 0;
        }
    }
    if (!ComparePatchDir(*a_pBase, &blocks, "", a_bCheckBaseCrc, head))
    {
        if (m_strError.GetLength() == 0)
            SetMessageError(kOpsMsgMakePatchFailed);
        return 0;
    }

    const int64_t nEnd = a_pPatch->Tell();
    head.m_nSize = nEnd - nStart;
    head.m_uCrc32 = PatchHeadCrc(head);
    if (nEnd < nStart || !a_pPatch->Seek(nStart) ||
        a_pPatch->Write(&head, sizeof(head)) != sizeof(head))
    {
        SetMessageError(kOpsMsgUpdatePatchHead);
        return 0;
    }
    // The checksum of the blocks follows the declared size, where readers that do not know
    // it ignore it.
    const FilePackTrailer trailer = PatchMakeTrailer(head.m_nSize, blocks.GetCrc32());
    if (!a_pPatch->Seek(nEnd) || a_pPatch->Write(&trailer, sizeof(trailer)) != sizeof(trailer))
    {
        SetMessageError(kOpsMsgWritePatchFile);
        return 0;
    }
    SetError(kOpsTextListingEnd);
    m_patchFailure = IsoPatchFailure::None;
    return 1;
}

int32_t CIsoOperations::CollectNewPatchFolders(CIsoOperations& a_base,
                                               const std::string& a_strDirPath, bool a_bNewInBase,
                                               std::vector<std::string>& a_folders)
{
    IsoFindHandle* pFind = FindFirstEntry(a_strDirPath.c_str());
    if (pFind == nullptr)
        return 0;
    // The subfolders first, in the order the directory lists them; then each one's own.
    std::vector<std::pair<std::string, bool>> subs;
    IsoEntryInfo info;
    for (;;)
    {
        std::memset(&info, 0, sizeof(info));
        const int32_t nRead = ReadNextEntry(pFind, info);
        if (nRead == 0)
            break;
        if (nRead < 0)
        {
            SetMessageError(kOpsMsgListingFailed, {a_strDirPath});
            CloseFind(pFind);
            return 0;
        }
        if (!info.m_bDir)
            continue;
        const std::string strSub = a_strDirPath + "/" + info.m_szName;
        bool bNew = a_bNewInBase;
        if (!bNew)
        {
            IsoDirRecord baseEnt;
            if (!a_base.LocateEntry(baseEnt, a_strDirPath.c_str(), info.m_szName))
            {
                a_base.m_strError.Clear();
                bNew = true;
            }
            else if (!DirEntIsDir(baseEnt))
            {
                // Applying would meet the base image's file where the folder goes.
                m_patchFailure = IsoPatchFailure::Refused;
                SetMessageError(kOpsMsgPatchFolderIsFile, {strSub});
                CloseFind(pFind);
                return 0;
            }
        }
        if (bNew)
        {
            if (!IsValidName(info.m_szName))
            {
                SetMessageError(kOpsMsgBadDirName, {info.m_szName});
                CloseFind(pFind);
                return 0;
            }
            if (strSub.size() >= kPatchTextSize)
            {
                SetMessageError(kOpsMsgBadImagePath, {strSub});
                CloseFind(pFind);
                return 0;
            }
            a_folders.push_back(strSub);
        }
        subs.emplace_back(strSub, bNew);
    }
    CloseFind(pFind);
    for (const auto& [strSub, bNew] : subs)
        if (!CollectNewPatchFolders(a_base, strSub, bNew, a_folders))
            return 0;
    return 1;
}

int32_t CIsoOperations::ComparePatchDir(CIsoOperations& a_base, CZUNA_IFile* a_pPatch,
                                        const char* a_pszDirPath, int32_t a_bCheckBaseCrc,
                                        FilePackHead& a_head, bool a_bNewInBase)
{
    const std::string strDir = a_pszDirPath != nullptr ? a_pszDirPath : "";
    IsoDirRecord modDir;
    IsoDirRecord baseDir;
    if (!FindDir(strDir.c_str(), modDir))
        return 0;
    if (!a_bNewInBase && !a_base.FindDir(strDir.c_str(), baseDir))
    {
        CarryBaseError(*this, a_base, false);
        return 0;
    }
    IsoFindHandle* pModFind = FindFirstEntry(strDir.c_str());
    if (pModFind == nullptr)
        return 0;
    // A folder the base image lacks has no listing there: every file in it is new.
    IsoFindHandle* pBaseFind = nullptr;
    if (!a_bNewInBase)
    {
        pBaseFind = a_base.FindFirstEntry(strDir.c_str());
        if (pBaseFind == nullptr)
        {
            CloseFind(pModFind);
            CarryBaseError(*this, a_base, false);
            return 0;
        }
    }
    auto closeBoth = [&]
    {
        CloseFind(pModFind);
        if (pBaseFind != nullptr)
            a_base.CloseFind(pBaseFind);
        pBaseFind = nullptr;
    };

    PatchFileMap modFiles;
    PatchFileMap baseFiles;
    IsoEntryInfo info;
    for (;;)
    {
        std::memset(&info, 0, sizeof(info));
        const int32_t nRead = ReadNextEntry(pModFind, info);
        if (nRead == 0)
            break;
        if (nRead < 0)
        {
            // A directory that cannot be read to its end would leave files out of the patch.
            SetMessageError(kOpsMsgListingFailed, {strDir});
            closeBoth();
            return 0;
        }
        if (info.m_bDir)
        {
            const std::string strSub = strDir + "/" + info.m_szName;
            bool bSubNew = a_bNewInBase;
            if (!bSubNew)
            {
                IsoDirRecord baseSub;
                bSubNew = !a_base.LocateEntry(baseSub, strDir.c_str(), info.m_szName) ||
                          !DirEntIsDir(baseSub);
                a_base.m_strError.Clear();
            }
            if (!ComparePatchDir(a_base, a_pPatch, strSub.c_str(), a_bCheckBaseCrc, a_head,
                                 bSubNew))
            {
                closeBoth();
                return 0;
            }
        }
        else
            modFiles[ZunaAsciiLowerCopy(info.m_szName)] = info;
    }
    while (pBaseFind != nullptr)
    {
        std::memset(&info, 0, sizeof(info));
        const int32_t nRead = a_base.ReadNextEntry(pBaseFind, info);
        if (nRead == 0)
            break;
        if (nRead < 0)
        {
            a_base.SetMessageError(kOpsMsgListingFailed, {strDir});
            CarryBaseError(*this, a_base, false);
            closeBoth();
            return 0;
        }
        if (!info.m_bDir)
            baseFiles[ZunaAsciiLowerCopy(info.m_szName)] = info;
    }
    closeBoth();

    // Both read buffers live only while this directory's files are compared: the
    // subdirectories were handled above, so one pair exists at a time however deep the tree.
    CZUNA_memFile modPiece(2048);
    CZUNA_memFile basePiece(2048);
    for (const auto& [strKey, modInfo] : modFiles)
    {
        IsoDirRecord modRec;
        if (m_pEngine->FindEntry(modDir, modInfo.m_szName, modRec) < 0)
            return 0;
        const auto itBase = baseFiles.find(strKey);
        CCrc32 crc;
        if (itBase == baseFiles.end())
        {
            if (!WritePatchBlock(a_base, a_pPatch, strDir.c_str(), a_bCheckBaseCrc, modRec, nullptr,
                                 0, 0, crc, modInfo))
                return 0;
            ++a_head.m_nFileCount;
            continue;
        }
        const IsoEntryInfo& baseInfo = itBase->second;
        IsoDirRecord baseRec;
        if (a_base.m_pEngine->FindEntry(baseDir, modInfo.m_szName, baseRec) < 0)
        {
            CarryBaseError(*this, a_base, true);
            return 0;
        }
        if (modInfo.m_uDataLen != baseInfo.m_uDataLen)
        {
            if (!WritePatchBlock(a_base, a_pPatch, strDir.c_str(), a_bCheckBaseCrc, modRec,
                                 &baseRec, baseInfo.m_uDataLen, 0, crc, modInfo))
                return 0;
            ++a_head.m_nFileCount;
            continue;
        }
        if (modInfo.m_uDataLen > 0 &&
            (modPiece.GetCapacity() == 0 || basePiece.GetCapacity() == 0) &&
            (!PreparePieceBuffer(modPiece) || !PreparePieceBuffer(basePiece)))
            return 0;
        uint32_t uOffset = 0;
        uint32_t uRemaining = modInfo.m_uDataLen;
        while (uRemaining > 0)
        {
            const uint32_t uPiece = uRemaining < kPatchPieceSize ? uRemaining : kPatchPieceSize;
            // Offsets past 2 GiB turn negative here, which the engine refuses.
            if (!m_pEngine->ReadFileData(modRec, static_cast<int32_t>(uPiece),
                                         static_cast<int32_t>(uOffset), &modPiece))
                return 0;
            if (!a_base.m_pEngine->ReadFileData(baseRec, static_cast<int32_t>(uPiece),
                                                static_cast<int32_t>(uOffset), &basePiece))
            {
                CarryBaseError(*this, a_base, true);
                return 0;
            }
            uOffset += uPiece;
            uRemaining -= uPiece;
            modPiece.Seek(0);
            basePiece.Seek(0);
            if (std::memcmp(modPiece.GetData(), basePiece.GetData(), uPiece) != 0)
            {
                // Only a file that goes into the patch needs its base CRC: it is computed
                // then, over the whole base file, rather than for every file compared.
                if (!WritePatchBlock(a_base, a_pPatch, strDir.c_str(), a_bCheckBaseCrc, modRec,
                                     &baseRec, baseInfo.m_uDataLen, 0, crc, modInfo))
                    return 0;
                ++a_head.m_nFileCount;
                break;
            }
        }
    }
    return 1;
}

int32_t CIsoOperations::WritePatchBlock(CIsoOperations& a_base, CZUNA_IFile* a_pPatch,
                                        const char* a_pszDirPath, int32_t a_bCheckBaseCrc,
                                        const IsoDirRecord& a_ModDirEnt,
                                        const IsoDirRecord* a_pBaseDirEnt,
                                        uint32_t a_uBaseRemaining, uint32_t a_uBaseDone,
                                        CCrc32& a_crc, const IsoEntryInfo& a_info)
{
    const char* pszDir = a_pszDirPath != nullptr ? a_pszDirPath : "";
    // A name that applying the patch would refuse is refused here, rather than making a
    // patch that no image takes.
    if (!IsValidName(a_info.m_szName))
    {
        SetMessageError(kOpsMsgBadFileName, {std::string(pszDir) + "/" + a_info.m_szName});
        return 0;
    }
    if (strnlen(a_info.m_szName, sizeof(a_info.m_szName)) > kPatchMaxNameLength)
    {
        SetMessageError(kOpsMsgNameTooLong, {std::string(pszDir) + "/" + a_info.m_szName});
        return 0;
    }
    // A path or name the fixed fields cannot hold is refused rather than cut short.
    if (std::strlen(pszDir) >= kPatchTextSize ||
        strnlen(a_info.m_szName, sizeof(a_info.m_szName)) >= kPatchTextSize)
    {
        SetMessageError(kOpsMsgBadImagePath, {std::string(pszDir) + "/" + a_info.m_szName});
        return 0;
    }
    FilePackBlockInfo block;
    std::memset(&block, 0, sizeof(block));
    block.m_uSize = kPatchBlockInfoSize;
    CopyText(block.m_szDir, pszDir);
    CopyText(block.m_szName, a_info.m_szName);
    block.m_uDataSize = a_info.m_uDataLen;
    std::memcpy(block.m_Date, a_info.m_Date, sizeof(block.m_Date));

    if (a_bCheckBaseCrc && a_pBaseDirEnt != nullptr)
    {
        // The caller fed the CRC the base bytes before a_uBaseDone; the rest follows here.
        uint32_t uCrc = a_crc.Update(nullptr, 0);
        if (a_uBaseRemaining > 0)
        {
            CZUNA_memFile piece(2048);
            if (!PreparePieceBuffer(piece))
                return 0;
            uint32_t uOffset = a_uBaseDone;
            uint32_t uRemaining = a_uBaseRemaining;
            while (uRemaining > 0)
            {
                const uint32_t uPiece = uRemaining < kPatchPieceSize ? uRemaining : kPatchPieceSize;
                if (!a_base.m_pEngine->ReadFileData(*a_pBaseDirEnt, static_cast<int32_t>(uPiece),
                                                    static_cast<int32_t>(uOffset), &piece))
                {
                    CarryBaseError(*this, a_base, true);
                    return 0;
                }
                uCrc = a_crc.Update(piece.GetData(), uPiece);
                piece.Seek(0);
                uOffset += uPiece;
                uRemaining -= uPiece;
            }
        }
        block.m_uOldFileCrc32 = uCrc;
    }

    a_crc.Reset();
    block.m_uCrc32 = a_crc.Update(&block, sizeof(block));
    if (a_pPatch->Write(&block, sizeof(block)) != sizeof(block))
    {
        SetMessageError(kOpsMsgWritePatchFile);
        return 0;
    }
    if (!m_pEngine->ReadFileData(a_ModDirEnt, static_cast<int32_t>(block.m_uDataSize), 0, a_pPatch))
        return 0;
    return 1;
}
