// Recovery of a rollback journal: what an open does with a journal it finds beside the image,
// what RollBack does after a failed operation, and what `zuna-iso recover` shows.
#include "Common/iso/engine_messages.h"
#include "Common/iso/journal_io.h"
#include "Common/iso/zuna_journal.h"
#include "storage/crc32.h"
#include "storage/zuna_disk_path.h"
#include "storage/zuna_fs.h"
#include "storage/zuna_sync.h"

#include <algorithm>
#include <cstring>

using namespace journal_io;

namespace
{
// Writes runs of consecutive blocks into the image in one write each.
class CRunWriter
{
public:
    CRunWriter(CZUNA_File& a_image, int32_t a_nFrame) : m_image(a_image), m_nFrame(a_nFrame) {}
    bool Add(int64_t a_nBlock, const uint8_t* a_pFrame)
    {
        if (!m_run.empty() && (a_nBlock != m_nFirst + Count() || m_run.size() >= kRunBytes) &&
            !Flush())
            return false;
        if (m_run.empty())
            m_nFirst = a_nBlock;
        m_run.insert(m_run.end(), a_pFrame, a_pFrame + m_nFrame);
        return true;
    }
    bool Flush()
    {
        if (m_run.empty())
            return true;
        const bool bOk =
            m_image.Seek(m_nFirst * m_nFrame) &&
            m_image.Write(m_run.data(), static_cast<uint32_t>(m_run.size())) == m_run.size();
        m_run.clear();
        return bOk;
    }

private:
    int64_t Count() const { return static_cast<int64_t>(m_run.size() / m_nFrame); }
    static constexpr size_t kRunBytes = 1u << 20;
    CZUNA_File& m_image;
    int32_t m_nFrame;
    int64_t m_nFirst = 0;
    std::vector<uint8_t> m_run;
};

enum class WalkResult
{
    Ok,
    Damaged,
    Failed,
};

// What the checking walk gathers from the complete batches.
struct WalkFindings
{
    FrameMap m_prints;              // old frames of the fingerprint's blocks
    std::vector<uint32_t> m_blocks; // every block, in the journal's order
    bool m_bCut = false;            // the journal ends with a whole cut record
    JournalCut m_cut;
};

// A walk through the complete batches after the header, one batch at a time: each is checked
// whole (head mark, every block's number and CRC, tail mark) before anything of it is used.
class CBatchWalk
{
public:
    CBatchWalk(CZUNA_File& a_journal, const JournalHeader& a_h)
        : m_journal(a_journal), m_h(a_h), m_reader(a_journal, kHeaderSize),
          m_entry(kEntryHead + static_cast<size_t>(a_h.m_nSectorSize))
    {
    }
    // With a_pImage, writes every complete batch's blocks back into it; with a_pFind, gathers
    // what the batches hold. a_nErrno on Failed.
    WalkResult Run(CZUNA_File* a_pImage, WalkFindings* a_pFind, int& a_nErrno);

private:
    enum class Batch
    {
        Complete,
        End, // the journal ends before the batch or cuts it short
        Cut, // the journal ends with a whole cut record (m_cut)
        Damaged,
        Failed,
    };
    Batch ReadBatch(uint32_t a_uSequence, uint32_t& a_uCount, WalkFindings* a_pBatch);
    // After the batches: the rest of a cut record whose first bytes a_mark holds; it must end
    // the journal. One cut short was being written (the cut had not been made): End.
    Batch ReadCut(const JournalMarkRecord& a_mark, uint32_t a_uSequence);
    // A batch that the end of the file cuts short was being written when the process
    // stopped: none of its blocks had been overwritten yet.
    Batch Ended() const { return m_reader.m_bShort ? Batch::End : Batch::Failed; }
    bool WriteBatchBack(int64_t a_nEntries, uint32_t a_uCount, CZUNA_File& a_image, int& a_nErrno);

    CZUNA_File& m_journal;
    const JournalHeader& m_h;
    CJournalReader m_reader;
    std::vector<uint8_t> m_entry; // one block's entry: its head and its frame
    JournalCut m_cut;
};

WalkResult CBatchWalk::Run(CZUNA_File* a_pImage, WalkFindings* a_pFind, int& a_nErrno)
{
    WalkFindings batch;
    for (uint32_t uSequence = 0;; ++uSequence)
    {
        const int64_t nStart = m_reader.Pos();
        uint32_t uCount = 0;
        batch.m_prints.clear();
        batch.m_blocks.clear();
        switch (ReadBatch(uSequence, uCount, a_pFind != nullptr ? &batch : nullptr))
        {
        case Batch::End:
            return WalkResult::Ok;
        case Batch::Cut:
            if (a_pFind != nullptr)
            {
                a_pFind->m_bCut = true;
                a_pFind->m_cut = m_cut;
            }
            return WalkResult::Ok;
        case Batch::Damaged:
            return WalkResult::Damaged;
        case Batch::Failed:
            a_nErrno = m_reader.m_nErrno;
            return WalkResult::Failed;
        case Batch::Complete:
            break;
        }
        if (a_pFind != nullptr)
        {
            a_pFind->m_blocks.insert(a_pFind->m_blocks.end(), batch.m_blocks.begin(),
                                     batch.m_blocks.end());
            // A block is journaled once: its first frame is its old one.
            for (auto& print : batch.m_prints)
                a_pFind->m_prints.emplace(print.first, std::move(print.second));
        }
        if (a_pImage != nullptr &&
            !WriteBatchBack(nStart + static_cast<int64_t>(kMarkSize), uCount, *a_pImage, a_nErrno))
            return WalkResult::Failed;
    }
}

CBatchWalk::Batch CBatchWalk::ReadBatch(uint32_t a_uSequence, uint32_t& a_uCount,
                                        WalkFindings* a_pBatch)
{
    JournalMarkRecord mark;
    if (!m_reader.Next(reinterpret_cast<uint8_t*>(&mark), kMarkSize))
        return Ended();
    const JournalMark head = DecodeJournalMark(mark);
    if (head.m_uTag == kJournalCutTag)
        return ReadCut(mark, a_uSequence);
    if (head.m_uTag != kJournalHeadTag || head.m_uSequence != a_uSequence ||
        head.m_uCrc != Crc(&mark, kJournalMarkBody))
        return Batch::Damaged;
    a_uCount = head.m_uCount;
    const JournalMarkRecord expect = MakeMark(kJournalTailTag, a_uSequence, a_uCount);
    uint32_t uTailReg = Crc32Feed(0xFFFFFFFFu, &expect, kJournalMarkBody);
    const size_t nFrame = m_entry.size() - kEntryHead;
    for (uint32_t i = 0; i < a_uCount; ++i)
    {
        if (!m_reader.Next(m_entry.data(), m_entry.size()))
            return Ended();
        const uint32_t uBlock = JournalEntryBlock(EntryHead(m_entry.data()));
        if (static_cast<int64_t>(uBlock) >= OldBlocksOf(m_h) ||
            JournalEntryCrc(EntryHead(m_entry.data())) != EntryCrc(m_entry.data(), nFrame))
            return Batch::Damaged;
        uTailReg = FeedEntryCrc(uTailReg, m_entry.data());
        if (a_pBatch == nullptr)
            continue;
        a_pBatch->m_blocks.push_back(uBlock);
        if (IsPrintBlock(m_h, uBlock))
            a_pBatch->m_prints.emplace(
                uBlock, std::vector<uint8_t>(m_entry.begin() + kEntryHead, m_entry.end()));
    }
    if (!m_reader.Next(reinterpret_cast<uint8_t*>(&mark), kMarkSize))
        return Ended();
    if (std::memcmp(&mark, &expect, kJournalMarkBody) != 0 ||
        DecodeJournalMark(mark).m_uCrc != (uTailReg ^ 0xFFFFFFFFu))
        return Batch::Damaged;
    return Batch::Complete;
}

CBatchWalk::Batch CBatchWalk::ReadCut(const JournalMarkRecord& a_mark, uint32_t a_uSequence)
{
    JournalCutRecord rec;
    static_assert(sizeof(JournalMarkRecord) < sizeof(JournalCutRecord));
    std::memcpy(&rec, &a_mark, sizeof(a_mark));
    if (!m_reader.Next(reinterpret_cast<uint8_t*>(&rec) + sizeof(a_mark),
                       sizeof(rec) - sizeof(a_mark)))
        return Ended();
    uint8_t uAfter = 0;
    if (!DecodeJournalCut(rec, m_cut) || m_cut.m_uSequence != a_uSequence ||
        m_cut.m_nNewSize < 0 || m_reader.Next(&uAfter, 1))
        return Batch::Damaged;
    return m_reader.m_bShort ? Batch::Cut : Batch::Failed;
}

bool CBatchWalk::WriteBatchBack(int64_t a_nEntries, uint32_t a_uCount, CZUNA_File& a_image,
                                int& a_nErrno)
{
    CJournalReader again(m_journal, a_nEntries);
    CRunWriter writer(a_image, m_h.m_nSectorSize);
    for (uint32_t i = 0; i < a_uCount; ++i)
    {
        if (!again.Next(m_entry.data(), m_entry.size()))
        {
            a_nErrno = again.m_bShort ? kZunaErrIo : again.m_nErrno;
            return false;
        }
        if (!writer.Add(JournalEntryBlock(EntryHead(m_entry.data())),
                        m_entry.data() + kEntryHead) ||
            (i + 1 == a_uCount && !writer.Flush()))
        {
            a_nErrno = LastErrnoOr(a_image, kZunaErrIo);
            return false;
        }
    }
    return true;
}

// Whether a file cut inside the header holds nothing but the start of one: what is left when
// the process stopped while making the journal.
bool IsHeaderStart(const uint8_t* a_p, size_t a_n)
{
    JournalHeaderRecord header;
    EncodeJournalHeaderStart(kJournalVersion, header);
    JournalHeaderRecord old;
    EncodeJournalHeaderStart(kJournalOldVersion, old);
    const size_t nFixed = std::min<size_t>(a_n, kJournalHeaderFixed);
    return std::memcmp(a_p, &header, nFixed) == 0 || std::memcmp(a_p, &old, nFixed) == 0;
}

// Merges block numbers, in their order, into runs of consecutive blocks.
void AddRuns(const std::vector<uint32_t>& a_blocks, JournalReport& a_report)
{
    a_report.m_nBlocks = static_cast<int64_t>(a_blocks.size());
    for (const uint32_t uBlock : a_blocks)
    {
        auto& runs = a_report.m_runs;
        if (!runs.empty() && runs.back().first + runs.back().second == uBlock)
            ++runs.back().second;
        else
            runs.emplace_back(uBlock, 1);
    }
}

// One recovery of the journal beside an image, in steps. Finding out what it holds: the
// journal opened and its trust checked; its header read (a journal cut inside its header, or
// one marked committed, ends the recovery there); its complete batches checked (a journal
// whose cut record finds the cut made ends there too, the change rolled forward); the image
// recognised as its own and its fingerprint compared. Then the rollback itself:
// the old blocks written back, the image cut to its old size and flushed, the journal removed.
// Each step either hands on to the next or ends the recovery with m_result.
class CRecovery
{
public:
    CRecovery(CZUNA_File& a_image, const JournalRecoverOptions& a_options, JournalReport& a_report,
              int& a_nErrno)
        : m_image(a_image), m_options(a_options), m_report(a_report), m_nErrno(a_nErrno)
    {
    }
    JournalRecovery Run();

private:
    bool OpenTrusted();
    bool ReadHeader();
    bool EndCutHeader();
    bool EndCommitted();
    bool ReadBatches();
    bool EndCutMade();
    bool CheckItsImage();
    bool CheckPrint();
    bool WriteOldBlocksBack();
    bool CutToOldSize();
    bool RemoveJournal(bool a_bFlushFolder);

    bool Stop(JournalRecovery a_result)
    {
        m_result = a_result;
        return false;
    }
    bool Fail(int a_nErrno)
    {
        m_nErrno = a_nErrno;
        return Stop(JournalRecovery::Failed);
    }

    CZUNA_File& m_image;
    const JournalRecoverOptions& m_options;
    JournalReport& m_report;
    int& m_nErrno;
    CZUNA_File m_journal;
    JournalHeader m_h;
    WalkFindings m_findings;
    JournalRecovery m_result = JournalRecovery::None;
};

JournalRecovery CRecovery::Run()
{
    if (!OpenTrusted() || !ReadHeader() || !EndCommitted() || !ReadBatches() || !EndCutMade() ||
        !CheckItsImage() || !CheckPrint())
        return m_result;
    if (m_options.m_bLookOnly)
        return JournalRecovery::Found;
    if (!WriteOldBlocksBack() || !CutToOldSize())
        return m_result;
    // As after a commit: a journal that comes back undoes nothing new.
    if (!RemoveJournal(true))
        return m_result;
    return JournalRecovery::RolledBack;
}

bool CRecovery::OpenTrusted()
{
    const std::string& strPath = m_report.m_strPath;
    if (!m_journal.OpenFile(ZunaDiskPathToU16(strPath), OpenMode::Read))
    {
        if (ZunaErrorIsNotFound(m_journal.GetLastErrno()))
            return Stop(JournalRecovery::None);
        return Fail(m_journal.GetLastErrno());
    }
    // A journal anyone else could have planted or changed says nothing about the image.
    m_report.m_trust = ZunaCheckCompanionTrust(strPath, m_journal, m_image, m_report.m_strOwner);
    if (m_report.m_trust != ZunaTrust::Trusted && !m_options.m_bIgnoreTrust &&
        !m_options.m_bLookOnly)
        return Stop(JournalRecovery::Untrusted);
    m_report.m_nImageSize = m_image.GetSize();
    return true;
}

bool CRecovery::ReadHeader()
{
    JournalHeaderRecord header;
    CJournalReader reader(m_journal, 0);
    if (!reader.Next(reinterpret_cast<uint8_t*>(&header), sizeof(header)))
        return reader.m_bShort ? EndCutHeader() : Fail(reader.m_nErrno);
    if (!ParseHeader(header, m_h))
        return Stop(JournalRecovery::Damaged);
    m_report.m_uVersion = m_h.m_uVersion;
    m_report.m_bCommitted = m_h.m_bCommitted;
    m_report.m_nSectorSize = m_h.m_nSectorSize;
    m_report.m_nOldSize = m_h.m_nOldSize;
    return true;
}

// Cut inside its header: the process stopped while making the journal, before its flush, and
// so before the image's first write. There is nothing to undo, but only what holds the start
// of a header is one of ours.
bool CRecovery::EndCutHeader()
{
    JournalHeaderRecord header;
    const int64_t nHave = m_journal.GetSize();
    if (nHave < 0 || nHave >= static_cast<int64_t>(kHeaderSize) || !m_journal.Seek(0) ||
        m_journal.Read(&header, static_cast<uint32_t>(nHave)) != static_cast<uint32_t>(nHave))
        return Fail(LastErrnoOr(m_journal, kZunaErrIo));
    if (!IsHeaderStart(reinterpret_cast<const uint8_t*>(&header), static_cast<size_t>(nHave)))
        return Stop(JournalRecovery::Damaged);
    m_report.m_bCutHeader = true;
    if (m_options.m_bLookOnly)
        return Stop(JournalRecovery::Found);
    if (!RemoveJournal(true))
        return false;
    return Stop(JournalRecovery::RolledBack);
}

// A journal marked committed: the operation finished, only the removal of its journal did
// not last. It is removed, nothing undone (unless the options ask to undo it anyway).
bool CRecovery::EndCommitted()
{
    if (!m_h.m_bCommitted || m_options.m_bUndoCommitted)
        return true;
    if (m_options.m_bLookOnly)
        return Stop(JournalRecovery::Found);
    if (!RemoveJournal(false))
        return false;
    return Stop(JournalRecovery::None);
}

// The image must not be shorter than its old size; a journal of the old format also names the
// image's device and inode. (The fingerprint is compared once the batches are read.)
bool CRecovery::CheckItsImage()
{
    if (m_report.m_nImageSize < m_h.m_nOldSize)
        return Stop(JournalRecovery::Foreign);
    if (m_h.m_uVersion != kJournalOldVersion)
        return true;
    uint64_t uDevice = 0, uInode = 0;
    if (!m_image.GetIdentity(uDevice, uInode))
        return Fail(kZunaErrBadHandle);
    if (uDevice != m_h.m_uDevice || uInode != m_h.m_uInode)
        return Stop(JournalRecovery::Foreign);
    return true;
}

// Every complete batch checked (and a cut record after them read), nothing written yet.
bool CRecovery::ReadBatches()
{
    switch (CBatchWalk(m_journal, m_h).Run(nullptr, &m_findings, m_nErrno))
    {
    case WalkResult::Damaged:
        return Stop(JournalRecovery::Damaged);
    case WalkResult::Failed:
        return Stop(JournalRecovery::Failed);
    case WalkResult::Ok:
        break;
    }
    AddRuns(m_findings.m_blocks, m_report);
    if (m_findings.m_bCut)
        m_report.m_nCutSize = m_findings.m_cut.m_nNewSize;
    return true;
}

// The cut is the commit of a change that makes the image shorter: once it is made (the image
// has the new size and the fingerprint the cut record gives), the change stands, and only the
// journal is left to remove, as a committed one. Before it, the change is undone as any other.
bool CRecovery::EndCutMade()
{
    const int64_t nSize = m_report.m_nImageSize;
    if (!m_findings.m_bCut || nSize != m_findings.m_cut.m_nNewSize || nSize >= m_h.m_nOldSize)
        return true;
    JournalHeader cut = m_h;
    cut.m_nOldSize = nSize;
    cut.m_uPrintBlocks =
        static_cast<uint32_t>(std::min<int64_t>(kJournalPrintBlocks, OldBlocksOf(cut)));
    uint32_t uPrint = 0;
    if (!ImagePrint(m_image, cut, nullptr, uPrint))
        return Fail(LastErrnoOr(m_image, kZunaErrIo));
    if (uPrint != m_findings.m_cut.m_uPrint)
        return Stop(JournalRecovery::Foreign);
    m_report.m_bCommitted = true;
    if (m_options.m_bLookOnly)
        return Stop(JournalRecovery::Found);
    if (!RemoveJournal(false))
        return false;
    return Stop(JournalRecovery::None);
}

// The image as the journal would leave it must give the header's fingerprint.
bool CRecovery::CheckPrint()
{
    if (m_h.m_uVersion == kJournalOldVersion)
        return true;
    uint32_t uPrint = 0;
    if (!ImagePrint(m_image, m_h, &m_findings.m_prints, uPrint))
        return Fail(LastErrnoOr(m_image, kZunaErrIo));
    if (uPrint != m_h.m_uPrint)
        return Stop(JournalRecovery::Foreign);
    return true;
}

bool CRecovery::WriteOldBlocksBack()
{
    if (CBatchWalk(m_journal, m_h).Run(&m_image, nullptr, m_nErrno) != WalkResult::Ok)
        return Stop(JournalRecovery::Failed);
    return true;
}

// What the image grew by goes; the image is flushed before the journal may go.
bool CRecovery::CutToOldSize()
{
    if ((m_report.m_nImageSize != m_h.m_nOldSize && !m_image.SetSize(m_h.m_nOldSize)) ||
        !m_image.Flush())
        return Fail(LastErrnoOr(m_image, kZunaErrIo));
    return true;
}

bool CRecovery::RemoveJournal(bool a_bFlushFolder)
{
    if (const int nError = RemoveOpen(m_journal, m_report.m_strPath))
        return Fail(nError);
    if (a_bFlushFolder)
        ZunaSyncFolderOf(m_report.m_strPath);
    return true;
}
} // namespace

uint32_t JournalTrustMessage(ZunaTrust a_trust)
{
    switch (a_trust)
    {
    case ZunaTrust::SymbolicLink:
        return kEngMsgTrustSymbolicLink;
    case ZunaTrust::NotRegular:
        return kEngMsgTrustNotRegular;
    case ZunaTrust::Links:
        return kEngMsgTrustLinks;
    case ZunaTrust::OthersWrite:
        return kEngMsgTrustOthersWrite;
    case ZunaTrust::Owner:
        return kEngMsgTrustOwner;
    case ZunaTrust::Trusted:
    case ZunaTrust::Unknown:
        break;
    }
    return kEngMsgTrustUnknown;
}

JournalRecovery CZUNA_Journal::Recover(CZUNA_File& a_image, const std::string& a_strImagePath,
                                       int& a_nErrno, const JournalRecoverOptions& a_options,
                                       JournalReport* a_pReport)
{
    JournalReport localReport;
    JournalReport& report = a_pReport != nullptr ? *a_pReport : localReport;
    report = JournalReport();
    report.m_strPath = PathFor(a_strImagePath);
    return CRecovery(a_image, a_options, report, a_nErrno).Run();
}

ZunaTrust CZUNA_Journal::CheckTrust(CZUNA_File& a_image, const std::string& a_strImagePath,
                                    std::string& a_strOwner)
{
    a_strOwner.clear();
    const std::string strPath = PathFor(a_strImagePath);
    ZunaPathInfo own, target;
    if (ZunaGetPathInfo(strPath, own, true) != 0)
        return ZunaTrust::Trusted;
    // Whatever else holds the name is no journal this program made.
    if (own.m_kind == ZunaPathKind::Folder)
        return ZunaTrust::NotRegular;
    if (own.m_kind == ZunaPathKind::Other)
        return ZunaGetPathInfo(strPath, target) != 0 || !target.SameFile(own)
                   ? ZunaTrust::SymbolicLink
                   : ZunaTrust::NotRegular;
    CZUNA_File journal;
    if (!journal.OpenFile(ZunaDiskPathToU16(strPath), OpenMode::Read))
        return ZunaTrust::Trusted;
    return ZunaCheckCompanionTrust(strPath, journal, a_image, a_strOwner);
}

int CZUNA_Journal::Discard(const std::string& a_strImagePath)
{
    const std::string strPath = PathFor(a_strImagePath);
    if (const int nError = ZunaRemoveFile(strPath))
        return nError;
    ZunaSyncFolderOf(strPath);
    return 0;
}
