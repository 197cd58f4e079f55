// The game the image holds: its lines in the information box, and the command that changes its
// title (a job, like every command that writes).
#include "storage/zuna_text.h"
#include "ui/core/failure_split.h"
#include "ui/core/ui_texts.h"
#include "ui/core/window_core.h"

namespace
{
// Run writes the title and reads the folder listing again into members, and Apply hands the kept
// outcome and listing to the window core.
class CChangeTitleJob : public CWindowJob
{
public:
    CChangeTitleJob(std::string a_strDir, std::string a_strTitle)
        : m_strDir(std::move(a_strDir)), m_strTitle(std::move(a_strTitle))
    {
    }
    void Run(CIsoOperations& a_iso, CJobProgress& a_progress) override
    {
        int32_t nModified = 0;
        const int32_t nOk = a_iso.SetSfoValues(&nModified, {{"TITLE", m_strTitle}});
        EndOperation(m_outcome, nOk, nModified, a_iso, a_progress);
        // Read even when the write failed, because Apply refreshes the list whenever the image is
        // still open.
        m_listing = ReadListing(a_iso, m_strDir, &a_progress);
    }
    void Apply(CWindowCore& a_core) override
    {
        a_core.ReportOutcome(m_outcome, CoreBoxKind::Error, kUiTextChangeTitleFailed);
        // With no image open there is nothing to list, so the listing is dropped.
        if (a_core.Iso().IsImageOpen())
            a_core.ApplyListing(std::move(m_listing));
    }
    // A table of a few hundred bytes: nothing to count or stop.
    bool Cancellable() const override { return false; }

private:
    std::string m_strDir;
    std::string m_strTitle;
    CoreOutcome m_outcome;
    CoreListing m_listing;
};

std::u16string OrDash(const std::string& a_str)
{
    return a_str.empty() ? std::u16string(u"-") : ZunaUtf8ToU16(a_str);
}

std::u16string NumberOrDash(bool a_bHas, uint32_t a_uValue)
{
    // The flag decides, not the value: a region of 0 shows as "0" when the flag is set and as "-"
    // when it is not.
    return a_bHas ? ZunaUtf8ToU16(std::to_string(a_uValue)) : std::u16string(u"-");
}
} // namespace

std::u16string CoreGameLines(const IsoGameInfo& a_game, const ZunaMsgTableRef& a_texts)
{
    // An empty result adds no line at all. A disc ID alone is enough to go on, and the title then
    // shows as "-".
    if (!a_game.m_bHasSfo && a_game.m_strDiscId.empty())
        return {};
    std::u16string strLines =
        u"\r\n" + ZunaFormat(GetMessageText(a_texts, kUiTextGameTitle),
                             {OrDash(a_game.m_strTitle), OrDash(a_game.m_strDiscId)});
    // The problem text takes the place of the details line, while the title line above it stays.
    if (!a_game.m_strSfoProblem.empty())
        return strLines + u"\r\n" + SplitFailure(a_game.m_strSfoProblem).m_strText;
    if (a_game.m_bHasSfo)
        strLines += u"\r\n" + ZunaFormat(GetMessageText(a_texts, kUiTextGameDetails),
                                         {OrDash(a_game.m_strDiscVersion),
                                          OrDash(a_game.m_strSystemVersion),
                                          NumberOrDash(a_game.m_bHasRegion, a_game.m_uRegion),
                                          OrDash(a_game.m_strCategory),
                                          NumberOrDash(a_game.m_bHasParentalLevel,
                                                       a_game.m_uParentalLevel)});
    return strLines;
}

void CWindowCore::CmdChangeTitle()
{
    if (RefuseWhenBusy() || !IsEnabled(CoreCommand::ChangeTitle))
        return;
    const std::optional<std::u16string> title =
        Query().AskText(Text(kUiTextChangeTitle), Text(kUiTextChangeTitlePrompt),
                        ZunaUtf8ToU16(m_game.m_strTitle));
    // No value means the question was given up. An empty string is still an answer and goes on to
    // the comparison.
    if (!title)
        return;
    const std::string strTitle = ZunaU16ToUtf8(*title);
    // An unchanged title starts no job, so the image is not written for nothing.
    if (strTitle == m_game.m_strTitle)
        return;
    StartJob(std::make_unique<CChangeTitleJob>(m_strCurDir, strTitle));
}
