// The game's identity: reading PSP_GAME/PARAM.SFO, UMD_DATA.BIN and ICON0.PNG, and changing
// values of the table.
#include "operations/iso_operations.h"

#include "Common/iso/zuna_iso_interface.h"
#include "operations/iso_engine_access.h"
#include "operations/ops_image_path.h"
#include "operations/ops_messages.h"
#include "operations/sfo_format.h"
#include "storage/zuna_buffile.h"
#include "storage/zuna_memfile.h"
#include "storage/zuna_text.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Goes to WriteFileToImage as the display name of the source in SetSfoValues; lookups of the table
// use kGameInfoDir and kGameSfoName instead.
const char kSfoDisplayPath[] = "/PSP_GAME/PARAM.SFO";

// The reason of a decoding fault, in the current language.
std::u16string SfoFaultText(const CIsoOperations& a_ops, const SfoDecodeResult& a_result,
                            uint32_t a_uEntryCount)
{
    // Goes into the message only for faults that belong to one entry; the faults of the whole file
    // leave it unused.
    const unsigned uEntry = a_result.m_uEntry;
    switch (a_result.m_fault)
    {
    case SfoFault::None:
        break;
    case SfoFault::Short:
        return a_ops.GetMessageText(kOpsMsgSfoShort);
    case SfoFault::Magic:
        return a_ops.GetMessageText(kOpsMsgSfoMagic);
    case SfoFault::TablesOutside:
        return a_ops.GetMessageText(kOpsMsgSfoTables);
    case SfoFault::EntryCount:
        return ZunaFormat(a_ops.GetMessageText(kOpsMsgSfoEntryCount), {unsigned(a_uEntryCount)});
    case SfoFault::KeyOutside:
        return ZunaFormat(a_ops.GetMessageText(kOpsMsgSfoKeyOutside), {uEntry});
    case SfoFault::KeyUnterminated:
        return ZunaFormat(a_ops.GetMessageText(kOpsMsgSfoKeyUnterminated), {uEntry});
    case SfoFault::LengthOverMax:
        return ZunaFormat(a_ops.GetMessageText(kOpsMsgSfoLengthOverMax), {uEntry});
    case SfoFault::DataOutside:
        return ZunaFormat(a_ops.GetMessageText(kOpsMsgSfoDataOutside), {uEntry});
    case SfoFault::Format:
        return ZunaFormat(a_ops.GetMessageText(kOpsMsgSfoFormat), {uEntry});
    }
    // Reached for None, so a result without a fault gives an empty text.
    return std::u16string();
}

// The entry count a header declares, for the message about it.
uint32_t DeclaredEntryCount(const std::vector<uint8_t>& a_bytes)
{
    SfoHeader head;
    // A file too short for a header declares nothing, and copying from it would read past its end.
    if (a_bytes.size() < sizeof(head))
        return 0;
    std::memcpy(&head, a_bytes.data(), sizeof(head));
    return head.m_uEntryCount;
}

// What LoadSfo found. Missing and Damaged are kept apart because ReadGameInfo reports a damaged
// table with its reason, but treats a missing one as an ordinary case.
enum class SfoState
{
    // The lookup failed, or the name belongs to a directory.
    Missing,
    Damaged, // a_strProblem says why
    Sound,
};

// Reads and decodes the image's table. Leaves m_strError as it found it unless a read of the
// image failed (Damaged with the text of that failure).
SfoState LoadSfo(CIsoOperations& a_ops, std::vector<uint8_t>& a_bytes, SfoTable& a_table,
                 std::u16string& a_strProblem)
{
    IsoEntryInfo info;
    if (!a_ops.GetEntryInfo(info, kGameInfoDir, kGameSfoName) || info.m_bDir)
    {
        // A missing table is a state and not yet an error: LoadSoundSfo sets its own message for
        // it, and ReadGameInfo needs none.
        a_ops.m_strError.Clear();
        return SfoState::Missing;
    }
    uint32_t uFullSize = 0;
    if (!a_ops.ReadImageFile(kGameInfoDir, kGameSfoName, kGameSfoMaxBytes, a_bytes, &uFullSize))
    {
        // The text is taken before the clear, which would lose it. It stands as the whole problem,
        // without the wrapping that decoding faults get below.
        a_strProblem = a_ops.m_strError.ToU16();
        a_ops.m_strError.Clear();
        return SfoState::Damaged;
    }
    std::u16string strWhy;
    // ReadImageFile succeeds on a larger file too but delivers only its first kGameSfoMaxBytes
    // bytes. The full size shows the cut, so a truncated table is never decoded. A file of exactly
    // the limit is accepted.
    if (uFullSize > kGameSfoMaxBytes)
        strWhy = ZunaFormat(a_ops.GetMessageText(kOpsMsgSfoTooLarge), {unsigned(kGameSfoMaxBytes)});
    else
    {
        const SfoDecodeResult result = SfoDecode(a_bytes.data(), a_bytes.size(), a_table);
        if (result.m_fault == SfoFault::None)
            return SfoState::Sound;
        strWhy = SfoFaultText(a_ops, result, DeclaredEntryCount(a_bytes));
    }
    a_strProblem = ZunaFormat(a_ops.GetMessageText(kOpsMsgSfoDamaged), {strWhy});
    return SfoState::Damaged;
}

// The sound table of an open image for listing or changing it; a missing or damaged one is
// the failure. A damaged table is never rewritten: what its other keys hold is a guess.
bool LoadSoundSfo(CIsoOperations& a_ops, std::vector<uint8_t>& a_bytes, SfoTable& a_table)
{
    // Asked first, so that a closed image is reported as such and not as an image without a table.
    if (!a_ops.IsImageOpen())
    {
        a_ops.SetMessageError(kOpsMsgImageNotOpen);
        return false;
    }
    std::u16string strProblem;
    switch (LoadSfo(a_ops, a_bytes, a_table, strProblem))
    {
    case SfoState::Missing:
        a_ops.SetMessageError(kOpsMsgSfoMissing);
        return false;
    case SfoState::Damaged:
        // The problem is passed as an argument, not as the format, so a percent sign in it stays
        // plain text.
        a_ops.SetError(u"%ls", {strProblem});
        return false;
    case SfoState::Sound:
        break;
    }
    return true;
}

// The disc ID at the start of UMD_DATA.BIN ("ULUS-10041|..."); empty without one.
std::string UmdDataDiscId(CIsoOperations& a_ops)
{
    IsoEntryInfo info;
    std::vector<uint8_t> data;
    // Only the first 256 bytes are looked at: a "|" further in counts as none. An empty file reads
    // successfully and ends the same way, with an empty ID.
    if (!a_ops.GetEntryInfo(info, "", kGameUmdDataName) || info.m_bDir ||
        !a_ops.ReadImageFile("", kGameUmdDataName, 256, data))
    {
        a_ops.m_strError.Clear();
        return std::string();
    }
    const std::string strText(data.begin(), data.end());
    const size_t nBar = strText.find('|');
    if (nBar == std::string::npos)
        return std::string();
    // Up to a zero byte, should the file hold one before its "|".
    const std::string strId = strText.substr(0, nBar);
    // Without a zero byte find gives npos and the whole text stays; "AB", a zero byte and "CD"
    // before the bar would give "AB".
    return strId.substr(0, strId.find('\0'));
}

// Empty for an absent key, for an integer entry and for an empty text alike; the caller can't tell
// them apart.
std::string TextOf(const SfoTable& a_table, const char* a_pszKey)
{
    const SfoEntry* pEntry = a_table.Find(a_pszKey);
    return pEntry != nullptr && !pEntry->IsInteger() ? pEntry->Text() : std::string();
}

// The result tells an absent value from a stored 0. On false a_uValue is left alone, so
// ReadGameInfo keeps the default of its fresh record.
bool IntegerOf(const SfoTable& a_table, const char* a_pszKey, uint32_t& a_uValue)
{
    const SfoEntry* pEntry = a_table.Find(a_pszKey);
    if (pEntry == nullptr || !pEntry->IsInteger())
        return false;
    a_uValue = pEntry->Integer();
    return true;
}
} // namespace

// Reads from the start of the file, at most a_uMaxBytes. A longer file is still a success: with a
// limit of 256, a file of 300 bytes gives 256 bytes in a_data and 300 in *a_pnFullSize. Callers
// that must not accept a cut file compare the two. The full size isn't written when the entry
// isn't found or is a directory, so callers set it to 0 first.
int32_t CIsoOperations::ReadImageFile(const char* a_pszDirPath, const char* a_pszName,
                                      uint32_t a_uMaxBytes, std::vector<uint8_t>& a_data,
                                      uint32_t* a_pnFullSize)
{
    a_data.clear();
    IsoDirRecord ent;
    if (!LocateEntry(ent, a_pszDirPath, a_pszName))
        return 0;
    if (DirEntIsDir(ent))
    {
        SetMessageError(kOpsMsgEntryNotFound, {ImagePathForMessage(a_pszDirPath, a_pszName)});
        return 0;
    }
    const uint32_t uSize = DirEntSizeU(ent);
    if (a_pnFullSize != nullptr)
        *a_pnFullSize = uSize;
    const uint32_t uRead = uSize < a_uMaxBytes ? uSize : a_uMaxBytes;
    // An empty file, or a limit of 0, is a success with empty a_data; the engine isn't asked.
    if (uRead == 0)
        return 1;
    a_data.resize(uRead);
    // The engine's output lands in a_data's own storage, so the vector has its size before this
    // and must not be resized while the read runs.
    CZUNA_bufFile out(a_data.data(), uRead, true);
    if (!m_pEngine->ReadFileData(ent, static_cast<int32_t>(uRead), 0, &out))
    {
        // A read that failed midway leaves no partial bytes to the caller.
        a_data.clear();
        SetMessageError(kOpsMsgReadImageAt,
                        {static_cast<long long>(0), ImagePathForMessage(a_pszDirPath, a_pszName)});
        return 0;
    }
    return 1;
}

// Fails only without an open image. A missing or damaged table, disc file or icon leaves its
// fields empty or at their defaults, and the call still returns 1.
int32_t CIsoOperations::ReadGameInfo(IsoGameInfo& a_info, bool a_bWithIcon)
{
    a_info = IsoGameInfo();
    if (!IsImageOpen())
    {
        SetMessageError(kOpsMsgImageNotOpen);
        return 0;
    }
    std::vector<uint8_t> bytes;
    SfoTable table;
    const SfoState state = LoadSfo(*this, bytes, table, a_info.m_strSfoProblem);
    // True for a damaged table as well; m_strSfoProblem then holds the reason.
    a_info.m_bHasSfo = state != SfoState::Missing;
    if (state == SfoState::Sound)
    {
        a_info.m_strTitle = TextOf(table, "TITLE");
        a_info.m_strDiscId = TextOf(table, "DISC_ID");
        a_info.m_strDiscVersion = TextOf(table, "DISC_VERSION");
        a_info.m_strSystemVersion = TextOf(table, "PSP_SYSTEM_VER");
        a_info.m_strCategory = TextOf(table, "CATEGORY");
        a_info.m_bHasRegion = IntegerOf(table, "REGION", a_info.m_uRegion);
        a_info.m_bHasParentalLevel = IntegerOf(table, "PARENTAL_LEVEL", a_info.m_uParentalLevel);
    }
    // The disc's own file names the disc; the table's copy stands in without it.
    const std::string strUmdId = UmdDataDiscId(*this);
    if (!strUmdId.empty())
        a_info.m_strDiscId = strUmdId;
    if (a_bWithIcon)
    {
        IsoEntryInfo icon;
        uint32_t uFullSize = 0;
        // The size is compared last, since only a successful read fills uFullSize. An icon over
        // the limit was cut, so it is dropped whole.
        if (!GetEntryInfo(icon, kGameInfoDir, kGameIconName) || icon.m_bDir ||
            !ReadImageFile(kGameInfoDir, kGameIconName, kGameIconMaxBytes, a_info.m_icon,
                           &uFullSize) ||
            uFullSize > kGameIconMaxBytes)
            a_info.m_icon.clear();
    }
    // What the optional parts left as error text must not outlive a call that succeeds.
    m_strError.Clear();
    return 1;
}

// Lists the entries in the table's own order; a_values is empty after a failure.
int32_t CIsoOperations::ReadSfo(std::vector<IsoSfoValue>& a_values)
{
    a_values.clear();
    std::vector<uint8_t> bytes;
    SfoTable table;
    if (!LoadSoundSfo(*this, bytes, table))
        return 0;
    for (const SfoEntry& entry : table.m_entries)
    {
        IsoSfoValue value;
        value.m_strKey = entry.m_strKey;
        value.m_uFormat = entry.m_uFormat;
        value.m_bInteger = entry.IsInteger();
        // Only one of the two value fields is filled, and m_bInteger says which.
        if (value.m_bInteger)
            value.m_uInteger = entry.Integer();
        else
            value.m_strText = entry.Text();
        value.m_uLength = entry.m_uLength;
        value.m_uMaxLength = entry.m_uMaxLength;
        a_values.push_back(std::move(value));
    }
    return 1;
}

// Works in three steps: load a sound table, apply every setting in memory, then write the whole
// file back through WriteFileToImage, whose result is returned. Only existing keys can be changed.
// Empty settings still write the file, with its bytes as they were read.
int32_t CIsoOperations::SetSfoValues(int32_t* a_pImageModified, const IsoSfoSettings& a_settings)
{
    int32_t nDummy = 0;
    // Lets the rest work with one valid pointer when the caller doesn't want the flag.
    int32_t* pFlag = a_pImageModified != nullptr ? a_pImageModified : &nDummy;
    *pFlag = 0;
    std::vector<uint8_t> bytes;
    SfoTable table;
    if (!LoadSoundSfo(*this, bytes, table))
        return 0;

    // Every setting is applied to the table in memory first; a refusal writes nothing.
    bool bRebuild = false;
    std::vector<size_t> changed;
    for (const auto& [strKey, strValue] : a_settings)
    {
        SfoEntry* pEntry = table.Find(strKey);
        if (pEntry == nullptr)
        {
            SetMessageError(kOpsMsgSfoNoKey, {strKey});
            return 0;
        }
        bool bGrew = false;
        switch (SfoSetValue(*pEntry, strValue, bGrew))
        {
        case SfoSetResult::Done:
            break;
        case SfoSetResult::NotInteger:
            SetMessageError(kOpsMsgSfoNotInteger, {strKey, strValue});
            return 0;
        case SfoSetResult::NotText:
            SetMessageError(kOpsMsgSfoNotText, {strKey});
            return 0;
        }
        // One grown value is enough to rebuild the file, whatever the settings after it do.
        bRebuild = bRebuild || bGrew;
        // Find returned a pointer into m_entries, so the distance from its start is the index
        // SfoPatchInPlace takes.
        changed.push_back(static_cast<size_t>(pEntry - table.m_entries.data()));
    }
    // SfoEncode writes from the table, which already holds all new values, so the list of changed
    // entries matters only for patching.
    if (bRebuild)
        bytes = SfoEncode(table);
    else
        // The file keeps its size and layout: only the changed values and lengths differ.
        for (const size_t nEntry : changed)
            SfoPatchInPlace(bytes, table, nEntry);

    CZUNA_bufFile source(bytes.data(), static_cast<uint32_t>(bytes.size()));
    const std::u16string strDisplay = ZunaUtf8ToU16(kSfoDisplayPath);
    return WriteFileToImage(pFlag, strDisplay.c_str(), &source, kGameSfoName, kGameInfoDir, 0, 0,
                            nullptr);
}
