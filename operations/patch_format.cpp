/*
 * Builds and checks the records of a patch file: the head, folder records, block headers and the
 * trailer after the declared size. Each record carries a CRC-32 of itself, computed by one
 * template for writing and checking alike. The head and block checks return 0 or the number of the
 * message to raise, while a folder gives a bool and a trailer a kind. Nothing here keeps state:
 * the caller reads the records and passes them in, except the trailer, which is sought and read
 * here.
 */
#include "operations/patch_format.h"

#include "Common/iso/iso_pvd.h"
#include "operations/ops_messages.h"
#include "storage/crc32.h"
#include "storage/zuna_ifile.h"

#include <cstring>
#include <string_view>

namespace
{

bool EndsInField(const char (&a_field)[kPatchTextSize])
{
    return std::memchr(a_field, 0, sizeof(a_field)) != nullptr;
}

// The CRC-32 of a record whose own checksum field counts as zero.
template <class TRecord> uint32_t CrcWithOwnFieldZero(const TRecord& a_record)
{
    TRecord copy;
    // Works on a copy because the stored checksum must survive for the comparison. Bytes after a
    // text's terminator count too, so a writer has to fill them before taking the checksum.
    std::memcpy(&copy, &a_record, sizeof(copy));
    copy.m_uCrc32 = 0;
    CCrc32 crc;
    return crc.Update(&copy, sizeof(copy));
}
} // namespace

uint32_t PatchHeadCrc(const FilePackHead& a_head)
{
    return CrcWithOwnFieldZero(a_head);
}

uint32_t PatchBlockCrc(const FilePackBlockInfo& a_block)
{
    return CrcWithOwnFieldZero(a_block);
}

uint32_t PatchTrailerCrc(const FilePackTrailer& a_trailer)
{
    return CrcWithOwnFieldZero(a_trailer);
}

uint32_t PatchFolderCrc(const FilePackFolderInfo& a_folder)
{
    return CrcWithOwnFieldZero(a_folder);
}

FilePackFolderInfo PatchMakeFolder(const char* a_pszPath)
{
    FilePackFolderInfo folder;
    // Zeroing first gives the path its terminator and known bytes behind it; a path too long for
    // the field is cut. The checksum comes last because it covers the other fields.
    std::memset(&folder, 0, sizeof(folder));
    folder.m_uSize = kPatchFolderInfoSize;
    std::memcpy(folder.m_szPath, a_pszPath, strnlen(a_pszPath, sizeof(folder.m_szPath) - 1));
    folder.m_uCrc32 = PatchFolderCrc(folder);
    return folder;
}

bool PatchHasFolders(const FilePackHead& a_head)
{
    return std::memcmp(a_head.m_Version, kPatchVersionFolders, sizeof(kPatchVersionFolders)) == 0;
}

bool PatchFolderSound(const FilePackFolderInfo& a_folder)
{
    if (a_folder.m_uSize != kPatchFolderInfoSize || PatchFolderCrc(a_folder) != a_folder.m_uCrc32 ||
        !EndsInField(a_folder.m_szPath))
        return false;
    const std::string_view path(a_folder.m_szPath);
    if (path.size() < 2 || path[0] != '/')
        return false;
    // Walks the parts between slashes: /a/b gives a (1 to 2), b (3 to 4), and nStart 5 ends the
    // loop. The <= gives /a/ one more round at 3, where the empty part is refused.
    for (size_t nStart = 1; nStart <= path.size();)
    {
        size_t nEnd = path.find('/', nStart);
        if (nEnd == std::string_view::npos)
            nEnd = path.size();
        const std::string_view name = path.substr(nStart, nEnd - nStart);
        if (name.empty() || name == "." || name == "..")
            return false;
        nStart = nEnd + 1;
    }
    return true;
}

FilePackTrailer PatchMakeTrailer(int64_t a_nSize, uint32_t a_uBlocksCrc)
{
    FilePackTrailer trailer;
    std::memcpy(trailer.m_Tag, kPatchTrailerTag, sizeof(trailer.m_Tag));
    trailer.m_nSize = a_nSize;
    trailer.m_uBlocksCrc = a_uBlocksCrc;
    trailer.m_uCrc32 = 0;
    trailer.m_uCrc32 = PatchTrailerCrc(trailer);
    return trailer;
}

PatchTrailerKind PatchReadTrailer(CZUNA_IFile* a_pPatch, const FilePackHead& a_head,
                                  FilePackTrailer& a_trailer)
{
    const int64_t nFileSize = a_pPatch->GetSize();
    // Without a full record bearing the tag right after the declared size there is no trailer,
    // which CheckTrailer accepts; once the tag matches, a bad checksum or a different size counts
    // as damage.
    if (a_head.m_nSize < kPatchHeadSize ||
        nFileSize - a_head.m_nSize < static_cast<int64_t>(sizeof(a_trailer)) ||
        !a_pPatch->Seek(a_head.m_nSize) ||
        PatchReadFull(a_pPatch, &a_trailer, sizeof(a_trailer)) != sizeof(a_trailer) ||
        std::memcmp(a_trailer.m_Tag, kPatchTrailerTag, sizeof(kPatchTrailerTag)) != 0)
        return PatchTrailerKind::None;
    if (PatchTrailerCrc(a_trailer) != a_trailer.m_uCrc32 || a_trailer.m_nSize != a_head.m_nSize)
        return PatchTrailerKind::Damaged;
    return PatchTrailerKind::Sound;
}

uint32_t PatchCheckHead(const FilePackHead& a_head, int64_t a_nFileSize)
{
    // Magic and version come before the checksum, so a foreign file or unknown version is reported
    // as such and not as damage.
    if (std::memcmp(a_head.m_Magic, kPatchMagic, sizeof(kPatchMagic)) != 0)
        return kOpsMsgPatchMagic;
    if (std::memcmp(a_head.m_Version, kPatchVersion, sizeof(kPatchVersion)) != 0 &&
        !PatchHasFolders(a_head))
        return kOpsMsgPatchVersion;
    if (PatchHeadCrc(a_head) != a_head.m_uCrc32)
        return kOpsMsgPatchHeadCrc;
    const int64_t nSize = a_head.m_nSize;
    if (nSize < kPatchHeadSize)
        return kOpsMsgPatchHeadSize;
    // A longer file passes, since a trailer may follow the declared size.
    if (a_nFileSize < nSize)
        return kOpsMsgPatchFileShort;
    return 0;
}

uint32_t PatchCheckBlock(const FilePackBlockInfo& a_block)
{
    if (a_block.m_uSize != kPatchBlockInfoSize)
        return kOpsMsgPatchBlockSize;
    if (PatchBlockCrc(a_block) != a_block.m_uCrc32)
        return kOpsMsgPatchBlockCrc;
    // A text without its terminator is never read past its field.
    if (!EndsInField(a_block.m_szDir) || !EndsInField(a_block.m_szName))
        return kOpsMsgPatchBlockCrc;
    // No image lists a file without a name or named "." or ".."; only a forged patch could
    // bring one, and other readers of the image would take it for a path.
    const std::string_view name(a_block.m_szName);
    if (name.empty() || name == "." || name == "..")
        return kOpsMsgPatchBlockCrc;
    return 0;
}

bool PatchFitsImage(const FilePackHead& a_head, const uint8_t* a_pPvd)
{
    return std::memcmp(PvdView(a_head.m_VolumeDescriptor).m_SystemId, PvdView(a_pPvd).m_SystemId,
                       sizeof(ISO_PrimaryDescriptor::m_SystemId)) == 0 &&
           PatchSameGame(a_head.m_VolumeDescriptor, a_pPvd);
}

bool PatchSameGame(const uint8_t* a_pPvdA, const uint8_t* a_pPvdB)
{
    return std::memcmp(PvdView(a_pPvdA).m_ApplicationUse, PvdView(a_pPvdB).m_ApplicationUse,
                       sizeof(ISO_PrimaryDescriptor::m_ApplicationUse)) == 0;
}

uint32_t PatchReadFull(CZUNA_IFile* a_pFile, void* a_pBuffer, uint32_t a_uCount)
{
    auto* p = static_cast<unsigned char*>(a_pBuffer);
    uint32_t uDone = 0;
    // One Read may deliver less than asked: for 10 bytes, 6 and then 4. A read of zero ends the
    // loop, so callers compare the returned count with the one they wanted.
    while (uDone < a_uCount)
    {
        const uint32_t uGot = a_pFile->Read(p + uDone, a_uCount - uDone);
        if (uGot == 0)
            break;
        uDone += uGot;
    }
    return uDone;
}
