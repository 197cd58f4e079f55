// Compressed images as a whole: writing the open image as a new CSO or ZSO file, writing the
// plain image a compressed one holds, and checking every block of a compressed image. The
// image is only read; the output is all or nothing (COutputFile).
#include "operations/iso_operations.h"

#include "Common/iso/engine_messages.h"
#include "Common/iso/zuna_iso_interface.h"
#include "operations/ops_messages.h"
#include "operations/ops_output_file.h"
#include "storage/zuna_cso_writer.h"
#include "storage/zuna_disk_path.h"
#include "storage/zuna_fs.h"
#include "storage/zuna_stop.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace
{
constexpr uint64_t kChunkBytes = 16u << 20; // image bytes read, compressed or written at once
constexpr uint64_t kCountUnit = 2048;       // the progress counts 2048-byte blocks

// Whole container blocks of at most kChunkBytes (at least one).
uint64_t ChunkFor(uint64_t a_uBlockSize)
{
    return std::max<uint64_t>(a_uBlockSize, kChunkBytes / a_uBlockSize * a_uBlockSize);
}

// A cancel request of the progress counter, or the user stopping the program.
bool StopAsked(const CZUNA_ISO_Interface& a_engine)
{
    return (a_engine.Counter() != nullptr &&
            a_engine.Counter()->m_bCancel.load(std::memory_order_acquire)) ||
           ZunaStopRequested();
}

void Count(CZUNA_ISO_Interface& a_engine, uint64_t a_uBytes)
{
    if (a_engine.Counter() != nullptr)
        a_engine.Counter()->m_uRead.fetch_add((a_uBytes + kCountUnit - 1) / kCountUnit,
                                              std::memory_order_relaxed);
}
} // namespace

bool CIsoOperations::ParseContainerName(const char* a_pszName, IsoContainer& a_format)
{
    std::string strName = a_pszName != nullptr ? a_pszName : "";
    for (char& c : strName)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (strName == "cso")
        a_format = IsoContainer::Cso1;
    else if (strName == "zso")
        a_format = IsoContainer::Zso;
    else
    {
        SetMessageError(kOpsMsgContainerName, {a_pszName != nullptr ? a_pszName : ""});
        return false;
    }
    return true;
}

bool CIsoOperations::CheckCompressSettings(const IsoCompressSettings& a_settings)
{
    if (a_settings.m_format != IsoContainer::Cso1 && a_settings.m_format != IsoContainer::Zso)
    {
        SetMessageError(kOpsMsgContainerName,
                        {a_settings.m_format == IsoContainer::Cso2 ? "cso2" : ""});
        return false;
    }
    // Larger blocks are read here but not by every other reader.
    if (a_settings.m_nBlockSize < 0 || a_settings.m_nBlockSize > kIsoMaxContainerBlock ||
        !ZunaCsoBlockSizeValid(static_cast<uint64_t>(a_settings.m_nBlockSize)))
    {
        SetMessageError(kOpsMsgContainerBlock, {static_cast<long long>(a_settings.m_nBlockSize)});
        return false;
    }
    if (a_settings.m_nLevel < kIsoMinLevel || a_settings.m_nLevel > kIsoMaxLevel)
    {
        SetMessageError(kOpsMsgContainerLevel, {static_cast<long long>(a_settings.m_nLevel)});
        return false;
    }
    return true;
}

namespace
{
// Whether the disk path names the file the image was opened from (under any name).
bool IsImageFile(CZUNA_ImageFile& a_image, const char16_t* a_pszPath)
{
    uint64_t uDevice = 0, uInode = 0;
    if (!a_image.GetIdentity(uDevice, uInode))
        return false;
    CZUNA_File other;
    if (!other.OpenFile(a_pszPath, OpenMode::Read))
        return false;
    uint64_t uOtherDevice = 0, uOtherInode = 0;
    const bool bSame = other.GetIdentity(uOtherDevice, uOtherInode) && uOtherDevice == uDevice &&
                       uOtherInode == uInode;
    other.Close();
    return bSame;
}

// The checks both conversions make before anything is written; false with m_strError set.
bool CheckConversion(CIsoOperations& a_ops, CZUNA_ISO_Interface* a_pEngine,
                     const char16_t* a_pszOut)
{
    if (a_pEngine == nullptr || !a_pEngine->IsImageOpen())
    {
        a_ops.SetMessageError(kOpsMsgImageNotOpen);
        return false;
    }
    if (a_pszOut == nullptr || *a_pszOut == 0)
    {
        a_ops.SetMessageError(kOpsMsgWriteOutput, {u"", ZunaSystemErrorText(kZunaErrNotFound)});
        return false;
    }
    if (IsImageFile(a_pEngine->ImageFile(), a_pszOut))
    {
        a_ops.SetMessageError(kOpsMsgOutputIsImage, {a_pszOut});
        return false;
    }
    return true;
}

// The read of the image failed at a_uOffset: the compressed image's damaged block or index
// entry (the index is checked piece by piece as it is read), or the system's reason.
void SetReadError(CIsoOperations& a_ops, CZUNA_ISO_Interface& a_engine, uint64_t a_uOffset)
{
    CZUNA_ImageFile& file = a_engine.ImageFile();
    const ZunaCsoFault fault = file.IsCompressed() ? file.Compressed()->GetFault() : ZunaCsoFault::None;
    if (fault == ZunaCsoFault::Block || fault == ZunaCsoFault::IndexOrder)
    {
        const uint64_t uBlock = file.Compressed()->GetFaultBlock();
        const long long nBlock = static_cast<long long>(uBlock);
        const uint32_t uText = fault == ZunaCsoFault::Block ? kEngMsgCsoBlock : kEngMsgCsoIndexOrder;
        a_ops.SetMessageError(
            kOpsMsgReadImageAt,
            {static_cast<long long>(uBlock * file.Compressed()->GetInfo().m_uBlockSize),
             ZunaFormat(a_ops.GetEngineText(uText), {nBlock})});
        return;
    }
    const std::u16string strReason = file.GetLastErrorText();
    a_ops.SetMessageError(kOpsMsgReadImageAt,
                          {static_cast<long long>(a_uOffset),
                           strReason.empty() ? ZunaSystemErrorText(kZunaErrIo) : strReason});
}

// Reads a_uCount bytes of the image from a_uOffset on.
bool ReadImage(CZUNA_ImageFile& a_file, uint64_t a_uOffset, uint8_t* a_pDest, size_t a_uCount)
{
    return a_file.Seek(static_cast<int64_t>(a_uOffset)) &&
           a_file.Read(a_pDest, static_cast<uint32_t>(a_uCount)) == a_uCount;
}

// How a pass over the image's bytes ended.
enum class PassEnd
{
    Done,
    Cancelled,
    ReadFailed, // the read error is set already
    PutFailed,
};

// Reads the image's a_uTotal bytes in chunks of a_uChunk and hands each to a_put (a
// bool(const uint8_t*, size_t)), counting progress and stopping at a Cancel.
template <class Put>
PassEnd PassOverImage(CIsoOperations& a_ops, CZUNA_ISO_Interface& a_engine, CZUNA_ImageFile& a_in,
                      uint64_t a_uTotal, uint64_t a_uChunk, Put a_put)
{
    std::vector<uint8_t> data(
        static_cast<size_t>(std::min(a_uChunk, std::max<uint64_t>(a_uTotal, 1))));
    for (uint64_t uDone = 0; uDone < a_uTotal;)
    {
        if (StopAsked(a_engine))
            return PassEnd::Cancelled;
        const size_t uCount = static_cast<size_t>(std::min(a_uChunk, a_uTotal - uDone));
        if (!ReadImage(a_in, uDone, data.data(), uCount))
        {
            SetReadError(a_ops, a_engine, uDone);
            return PassEnd::ReadFailed;
        }
        if (!a_put(data.data(), uCount))
            return PassEnd::PutFailed;
        uDone += uCount;
        Count(a_engine, uCount);
    }
    return StopAsked(a_engine) ? PassEnd::Cancelled : PassEnd::Done;
}
} // namespace

int32_t CIsoOperations::CompressImage(const char16_t* a_pszOut,
                                      const IsoCompressSettings& a_settings)
{
    if (!CheckConversion(*this, m_pEngine, a_pszOut) || !CheckCompressSettings(a_settings))
        return 0;
    if (m_pEngine->Mode() != 0)
    {
        SetMessageError(kOpsMsgCompressRaw);
        return 0;
    }
    CZUNA_ImageFile& in = m_pEngine->ImageFile();
    const int64_t nTotal = in.GetSize();
    if (nTotal < 0)
    {
        SetReadError(*this, *m_pEngine, 0);
        return 0;
    }
    const uint64_t uTotal = static_cast<uint64_t>(nTotal);
    const uint64_t uBlock = static_cast<uint64_t>(a_settings.m_nBlockSize);
    COutputFile out;
    auto fail = [&](uint32_t a_nMessage, std::initializer_list<ZunaFmtArg> a_args)
    {
        out.Discard();
        SetMessageError(a_nMessage, a_args);
        return 0;
    };
    if (!out.Create(ZunaU16ToDiskPath(a_pszOut)))
        return fail(kOpsMsgWriteOutput, {a_pszOut, out.GetLastErrorText()});
    CZunaCsoWriter writer;
    const ZunaCsoFormat format =
        a_settings.m_format == IsoContainer::Zso ? ZunaCsoFormat::Zso : ZunaCsoFormat::Cso1;
    // A block is kept compressed only when that is shorter: the blocks take at most the image.
    if (!writer.Begin(out.File(), format, static_cast<uint32_t>(uBlock), uTotal,
                      static_cast<int>(a_settings.m_nLevel), uTotal))
        return fail(kOpsMsgWriteOutput, {a_pszOut, writer.GetLastErrorText()});
    const PassEnd end = PassOverImage(*this, *m_pEngine, in, uTotal, ChunkFor(uBlock),
                                      [&](const uint8_t* a_pData, size_t a_uCount)
                                      { return writer.AddPlain(a_pData, a_uCount); });
    if (end == PassEnd::ReadFailed)
    {
        out.Discard();
        return 0;
    }
    if (end == PassEnd::Cancelled)
        return fail(kOpsMsgCancelled, {});
    if (end == PassEnd::PutFailed)
        return fail(kOpsMsgWriteOutput, {a_pszOut, writer.GetLastErrorText()});
    if (!writer.Finish())
        return fail(kOpsMsgWriteOutput, {a_pszOut, writer.GetLastErrorText()});
    if (!out.Commit())
        return fail(kOpsMsgWriteOutput, {a_pszOut, out.GetLastErrorText()});
    return 1;
}

int32_t CIsoOperations::DecompressImage(const char16_t* a_pszOut)
{
    if (!CheckConversion(*this, m_pEngine, a_pszOut))
        return 0;
    CZUNA_ImageFile& in = m_pEngine->ImageFile();
    if (!in.IsCompressed())
    {
        SetMessageError(kOpsMsgNotCompressed);
        return 0;
    }
    const uint64_t uTotal = in.Compressed()->GetInfo().m_uTotalBytes;
    const uint64_t uChunk = ChunkFor(in.Compressed()->GetInfo().m_uBlockSize);
    COutputFile out;
    auto fail = [&](uint32_t a_nMessage, std::initializer_list<ZunaFmtArg> a_args)
    {
        out.Discard();
        SetMessageError(a_nMessage, a_args);
        return 0;
    };
    if (!out.Create(ZunaU16ToDiskPath(a_pszOut)))
        return fail(kOpsMsgWriteOutput, {a_pszOut, out.GetLastErrorText()});
    const PassEnd end = PassOverImage(
        *this, *m_pEngine, in, uTotal, uChunk,
        [&](const uint8_t* a_pData, size_t a_uCount)
        { return out.File().Write(a_pData, static_cast<uint32_t>(a_uCount)) == a_uCount; });
    if (end == PassEnd::ReadFailed)
    {
        out.Discard();
        return 0;
    }
    if (end == PassEnd::Cancelled)
        return fail(kOpsMsgCancelled, {});
    if (end == PassEnd::PutFailed)
    {
        const std::u16string strReason = out.File().GetLastErrorText();
        return fail(
            kOpsMsgWriteOutput,
            {a_pszOut, strReason.empty() ? ZunaSystemErrorText(kZunaErrNoSpace) : strReason});
    }
    if (!out.Commit())
        return fail(kOpsMsgWriteOutput, {a_pszOut, out.GetLastErrorText()});
    return 1;
}

int32_t CIsoOperations::VerifyContainerBlocks(IsoBlockReport& a_report, size_t a_nKeep)
{
    a_report = IsoBlockReport();
    if (!IsImageOpen())
    {
        SetMessageError(kOpsMsgImageNotOpen);
        return 0;
    }
    if (!m_pEngine->ImageFile().IsCompressed())
    {
        SetMessageError(kOpsMsgNotCompressed);
        return 0;
    }
    CZUNA_CsoFile& cso = *m_pEngine->ImageFile().Compressed();
    const ZunaCsoInfo& info = cso.GetInfo();
    a_report.m_nBlocks = static_cast<int64_t>(info.m_uBlocks);
    const uint64_t uRun = ChunkFor(info.m_uBlockSize) / info.m_uBlockSize;
    std::vector<uint8_t> data(static_cast<size_t>(uRun * info.m_uBlockSize));
    auto damaged = [&](uint64_t a_uBlock)
    {
        if (a_report.m_first.size() < a_nKeep)
            a_report.m_first.push_back(static_cast<int64_t>(a_uBlock));
        ++a_report.m_nDamaged;
    };
    for (uint64_t uFirst = 0; uFirst < info.m_uBlocks; uFirst += uRun)
    {
        if (StopAsked(*m_pEngine))
        {
            SetMessageError(kOpsMsgCancelled);
            return 0;
        }
        const size_t uCount = static_cast<size_t>(std::min(uRun, info.m_uBlocks - uFirst));
        if (!cso.ReadStoredBlocks(uFirst, uCount, data.data()))
        {
            // Which blocks of the run are damaged: one at a time.
            for (size_t n = 0; n < uCount; ++n)
            {
                if (cso.ReadStoredBlocks(uFirst + n, 1, data.data()))
                    continue;
                if (cso.GetFault() != ZunaCsoFault::Block)
                {
                    SetReadError(*this, *m_pEngine, (uFirst + n) * info.m_uBlockSize);
                    return 0;
                }
                damaged(uFirst + n);
            }
        }
        Count(*m_pEngine, std::min<uint64_t>(uCount * info.m_uBlockSize,
                                             info.m_uTotalBytes - uFirst * info.m_uBlockSize));
    }
    return 1;
}
