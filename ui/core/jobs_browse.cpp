// Browsing jobs: listing a folder, opening an image.
#include "ui/core/core_jobs.h"
#include "ui/core/ui_texts.h"
#include "ui/core/window_core.h"

namespace
{
class CListJob : public CWindowJob
{
public:
    explicit CListJob(std::string a_strDir) : m_strDir(std::move(a_strDir)) {}
    void Run(CIsoOperations& a_iso, CJobProgress& a_progress) override
    {
        m_listing = ReadListing(a_iso, m_strDir, &a_progress);
    }
    void Apply(CWindowCore& a_core) override { a_core.ApplyListing(std::move(m_listing)); }
    bool Cancellable() const override { return false; }

private:
    std::string m_strDir;
    CoreListing m_listing;
};

// The image's figures (blocks in all, free space), counted after an open has shown the root.
class CSpaceJob : public CWindowJob
{
public:
    void Run(CIsoOperations& a_iso, CJobProgress&) override
    {
        m_bCounted = a_iso.GetSpaceStats(m_space);
        a_iso.m_strError.Clear();
    }
    void Apply(CWindowCore& a_core) override { a_core.ApplySpace(m_bCounted, m_space); }
    bool Cancellable() const override { return false; }

private:
    IsoSpaceStats m_space;
    bool m_bCounted = false;
};

// The texts of the window's operations object, for another one.
void CopyTexts(const CIsoOperations& a_from, CIsoOperations& a_to)
{
    a_to.m_pMsgOverride = a_from.m_pMsgOverride;
    a_to.m_nMsgOverrideCount = a_from.m_nMsgOverrideCount;
    a_to.m_pEngineMsgOverride = a_from.m_pEngineMsgOverride;
    a_to.m_nEngineMsgOverrideCount = a_from.m_nEngineMsgOverrideCount;
    a_to.m_bUseJournal = a_from.m_bUseJournal;
}

class COpenJob : public CWindowJob
{
public:
    COpenJob(const CIsoOperations& a_window, std::u16string a_strPath, bool a_bWrite)
        : m_strPath(std::move(a_strPath)), m_bWrite(a_bWrite)
    {
        CopyTexts(a_window, m_iso);
    }
    void Run(CIsoOperations&, CJobProgress& a_progress) override
    {
        // The window's image is not touched here: it stays open until this one has opened.
        if (!m_iso.OpenImage(m_strPath.c_str(), m_bWrite ? 1 : 0, kIsoKindUmd))
        {
            m_strError = m_iso.m_strError.ToU16();
            m_iso.m_strError.Clear();
            // The first open may have rolled back an interrupted change: the user hears of it
            // even when the image opens as another kind.
            const IsoOpenJournal found = m_iso.m_openJournal;
            std::u16string strNotice = m_iso.m_strOpenNotice;
            // Not a UMD image: a generic CD image opens by its content.
            if (!m_iso.OpenImage(m_strPath.c_str(), m_bWrite ? 1 : 0, kIsoKindGeneric))
            {
                m_iso.CloseImage();
                m_iso.m_strError.Clear();
                m_openJournal = found;
                m_strOpenNotice = std::move(strNotice);
                return;
            }
            if (m_iso.m_openJournal == IsoOpenJournal::None)
            {
                m_iso.m_openJournal = found;
                m_iso.m_strOpenNotice = std::move(strNotice);
            }
        }
        m_bOpened = true;
        // The root is shown first; the free space is counted by the job that follows.
        m_listing = ReadListing(m_iso, "", &a_progress, false);
    }
    void Apply(CWindowCore& a_core) override
    {
        if (!m_bOpened)
        {
            if (m_openJournal != IsoOpenJournal::None)
                a_core.Show(CoreBoxKind::Hint, m_strOpenNotice);
            a_core.ShowFailure(CoreBoxKind::Error, m_strError, {}, {}, {},
                               {kUiTextOpenIso, m_strPath, {}});
            // An image of the recent list that no longer opens leaves it.
            a_core.ForgetRecent(m_strPath);
            return;
        }
        a_core.Iso().TakeImageFrom(m_iso);
        a_core.SetImage(m_strPath);
        a_core.ApplyOpenListing(std::move(m_listing));
        // What the open found beside the image: an interrupted change undone, or a journal
        // left alone that keeps the image from being written until it is dealt with.
        const CIsoOperations& iso = a_core.Iso();
        if (iso.m_openJournal != IsoOpenJournal::None)
            a_core.Show(iso.m_openJournal == IsoOpenJournal::Untrusted ? CoreBoxKind::Error
                                                                        : CoreBoxKind::Hint,
                        iso.m_strOpenNotice);
    }
    bool Cancellable() const override { return false; }

private:
    CIsoOperations m_iso;
    std::u16string m_strPath;
    bool m_bWrite;
    bool m_bOpened = false;
    std::u16string m_strError;
    IsoOpenJournal m_openJournal = IsoOpenJournal::None; // with a failed open: what it found
    std::u16string m_strOpenNotice;
    CoreListing m_listing;
};
} // namespace

std::unique_ptr<CWindowJob> MakeListJob(const std::string& a_strDir)
{
    return std::make_unique<CListJob>(a_strDir);
}

std::unique_ptr<CWindowJob> MakeSpaceJob()
{
    return std::make_unique<CSpaceJob>();
}

std::unique_ptr<CWindowJob> MakeOpenJob(const CIsoOperations& a_window,
                                        const std::u16string& a_strPath, bool a_bWrite)
{
    return std::make_unique<COpenJob>(a_window, a_strPath, a_bWrite);
}
